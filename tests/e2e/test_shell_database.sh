#!/usr/bin/env bash
# "Create NEW database" behind its warning: Esc leaves nothing, Ctrl-D makes
# the catalogue's two files in the data directory, and the engine's checker
# accepts them; "Destroy EXISTING database" removes them again.
source "$ZELNOR_E2E/lib.sh"

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02"
e2e_keys x
e2e_wait "Zelnor Main"

e2e_keys d
e2e_wait "Create NEW database"
e2e_keys n
e2e_wait "This selection will DESTROY the"
e2e_wait "Otherwise press <CTRL-D> to continue"
e2e_keys Escape
e2e_wait_gone "This selection will DESTROY the"
[ -e "$E2E_WORK/ZELNOR.DB" ] && e2e_fail "Esc created the catalogue"

e2e_keys n
e2e_wait "This selection will DESTROY the"
e2e_keys C-d
e2e_wait_gone "This selection will DESTROY the"
for f in ZELNOR.DB ZELNOR.IDX; do
  [ -s "$E2E_WORK/$f" ] || e2e_fail "$f not made"
done

tool="$ZELNOR_BUILD/tools/zelnor-db"
if [ -x "$tool" ]; then
  (cd "$E2E_WORK" && "$tool" check zelnor) || e2e_fail "zelnor-db check refused the catalogue"
  # The program and the tool make the catalogue the same way, byte for byte.
  mkdir "$E2E_WORK/ref"
  (cd "$E2E_WORK/ref" && "$tool" create zelnor) || e2e_fail "zelnor-db create failed"
  for f in ZELNOR.DB ZELNOR.IDX; do
    cmp "$E2E_WORK/$f" "$E2E_WORK/ref/$f" || e2e_fail "$f differs from zelnor-db create's"
  done
else
  echo "zelnor-db not built: check skipped"
fi

e2e_keys d
e2e_wait "This selection will DESTROY the"
e2e_keys C-d
e2e_wait_gone "This selection will DESTROY the"
[ -e "$E2E_WORK/ZELNOR.DB" ] && e2e_fail "destroy left the data file"
[ -e "$E2E_WORK/ZELNOR.IDX" ] && e2e_fail "destroy left the index file"

e2e_keys r q
e2e_wait "[exit 0]"
echo "ok"
