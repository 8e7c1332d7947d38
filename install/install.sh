#!/bin/sh
# Installs Zelnor from a build tree (the one list of what goes where; `make
# install` and the Debian package both use it):
#   install/install.sh BUILD_DIR
# PREFIX (default /usr/local) and DESTDIR (default empty, for staging a
# package) come from the environment, as `make install` passes them:
#   $DESTDIR$PREFIX/bin/zelnor, zelnor-db                 (stripped)
#   $DESTDIR$PREFIX/share/man/man1/zelnor.1, zelnor-db.1
#   $DESTDIR$PREFIX/share/zelnor/sample.img
#   $DESTDIR$PREFIX/share/bash-completion/completions/zelnor-db
#   $DESTDIR$PREFIX/share/zsh/site-functions/_zelnor-db   (vendor-completions under /usr)
#   $DESTDIR$PREFIX/share/fish/vendor_completions.d/zelnor-db.fish
#   $DESTDIR$PREFIX/share/doc/zelnor/LICENSE
# With PACKAGE=deb the layout is Debian's: the manual pages gzipped, the
# licence as share/doc/zelnor/copyright beside a gzipped changelog.
set -eu

usage() {
    echo "usage: [PREFIX=/usr/local] [DESTDIR=] [PACKAGE=deb] $0 BUILD_DIR" >&2
    exit 2
}

[ $# -eq 1 ] || usage
build=$1
src=$(cd "$(dirname "$0")/.." && pwd)
prefix=${PREFIX:-/usr/local}
destdir=${DESTDIR:-}
package=${PACKAGE:-}
case $prefix in
    /*) ;;
    *) echo "install.sh: PREFIX must be an absolute path: $prefix" >&2; exit 2 ;;
esac

for f in "$build/shell/zelnor" "$build/tools/zelnor-db"; do
    [ -f "$f" ] && [ -x "$f" ] || { echo "install.sh: not built: $f" >&2; exit 1; }
done
for f in man/zelnor.1 man/zelnor-db.1 sample/sample.img LICENSE completion/zelnor-db.bash \
         completion/_zelnor-db completion/zelnor-db.fish; do
    [ -f "$src/$f" ] || { echo "install.sh: missing: $src/$f" >&2; exit 1; }
done

root=$destdir$prefix
zsh_dir=share/zsh/site-functions
[ "$prefix" = /usr ] && zsh_dir=share/zsh/vendor-completions
man=$root/share/man/man1
doc=$root/share/doc/zelnor
install -d "$root/bin" "$man" "$root/share/zelnor" "$doc" \
    "$root/share/bash-completion/completions" "$root/$zsh_dir" \
    "$root/share/fish/vendor_completions.d"
install -m 755 -s "$build/shell/zelnor" "$build/tools/zelnor-db" "$root/bin/"
install -m 644 "$src/man/zelnor.1" "$src/man/zelnor-db.1" "$man/"
install -m 644 "$src/sample/sample.img" "$root/share/zelnor/"
install -m 644 "$src/completion/zelnor-db.bash" "$root/share/bash-completion/completions/zelnor-db"
install -m 644 "$src/completion/_zelnor-db" "$root/$zsh_dir/_zelnor-db"
install -m 644 "$src/completion/zelnor-db.fish" "$root/share/fish/vendor_completions.d/zelnor-db.fish"
if [ "$package" = deb ]; then
    gzip -9nf "$man/zelnor.1" "$man/zelnor-db.1"
    install -m 644 "$src/LICENSE" "$doc/copyright"
    [ -f "$build/generated/changelog" ] ||
        { echo "install.sh: not configured: $build/generated/changelog" >&2; exit 1; }
    install -m 644 "$build/generated/changelog" "$doc/changelog"
    gzip -9nf "$doc/changelog"
else
    install -m 644 "$src/LICENSE" "$doc/LICENSE"
fi
echo "installed zelnor and zelnor-db in $root/bin"
