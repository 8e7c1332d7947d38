# install/install.sh with DESTDIR and PREFIX puts the two programs (stripped),
# both manual pages, the shell completions, the licence and the sample
# diskette in place, and man renders the pages.
. "$ZELNOR_E2E/lib.sh"
fail() { echo "FAIL: $*"; exit 1; }
dest=$E2E_WORK/stage

DESTDIR=$dest PREFIX=/usr "$ZELNOR_SRC/install/install.sh" "$ZELNOR_BUILD"
for f in bin/zelnor bin/zelnor-db; do
  [ -x "$dest/usr/$f" ] || fail "$f not installed as a program"
done
for f in share/man/man1/zelnor.1 share/man/man1/zelnor-db.1 share/zelnor/sample.img; do
  [ -f "$dest/usr/$f" ] || fail "$f not installed"
done
cmp "$dest/usr/share/zelnor/sample.img" "$ZELNOR_SRC/sample/sample.img" || fail "sample differs"
for f in share/bash-completion/completions/zelnor-db share/zsh/vendor-completions/_zelnor-db \
         share/fish/vendor_completions.d/zelnor-db.fish share/doc/zelnor/LICENSE; do
  [ -f "$dest/usr/$f" ] || fail "$f not installed"
done
for f in bin/zelnor bin/zelnor-db; do  # stripped: no symbol table, no debug information
  ! readelf -S "$dest/usr/$f" | grep -qE '\.symtab|\.debug_' || fail "$f not stripped"
done
DESTDIR=$dest/local "$ZELNOR_SRC/install/install.sh" "$ZELNOR_BUILD" >/dev/null
[ -f "$dest/local/usr/local/share/zsh/site-functions/_zelnor-db" ] || fail "zsh completion under /usr/local"
"$dest/usr/bin/zelnor-db" --help | grep -q create || fail "installed zelnor-db does not run"

# Without DESTDIR and with a relative PREFIX: refused.
set +e
PREFIX=relative "$ZELNOR_SRC/install/install.sh" "$ZELNOR_BUILD" 2>/dev/null
rc=$?
"$ZELNOR_SRC/install/install.sh" 2>/dev/null
rc2=$?
set -e
[ "$rc" = 2 ] && [ "$rc2" = 2 ] || fail "bad PREFIX or usage accepted ($rc, $rc2)"

# The pages render without warnings.
for page in zelnor zelnor-db; do
  file=$dest/usr/share/man/man1/$page.1
  if command -v man >/dev/null; then
    out=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$file" 2>"$E2E_WORK/warn.txt")
  else
    out=$(groff -man -Tutf8 "$file" 2>"$E2E_WORK/warn.txt")
  fi
  [ ! -s "$E2E_WORK/warn.txt" ] || fail "$page: $(cat "$E2E_WORK/warn.txt")"
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES EXAMPLES; do
    grep -q "^$section" <<<"$out" || fail "$page: no $section section"
  done
done
groff -man -ww -z "$dest/usr/share/man/man1/zelnor.1" "$dest/usr/share/man/man1/zelnor-db.1" ||
  fail "groff warnings"
echo "install ok"
