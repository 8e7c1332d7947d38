#!/usr/bin/env bash
# Two copies of Zelnor on one catalogue: while the second browses it, the
# first's "Destroy EXISTING database" says the catalogue is in use and what to
# do, and removes nothing; zelnor-db says so too (exit 3). Once the second is
# back at its main menu, the same Destroy works.
source "$ZELNOR_E2E/lib.sh"

tool="$ZELNOR_BUILD/tools/zelnor-db"
[ -x "$tool" ] || { echo "zelnor-db not built: skipped"; exit 0; }
row() { local f=(); for i in $(seq 27); do f+=(""); done; f[0]=$1; f[1]=$2; f[2]=$3; f[25]=H; f[26]=S
        (IFS=$'\t'; echo "${f[*]}"); }
(cd "$E2E_WORK" && "$tool" create zelnor && row 7 2 "Held Disk" >in.tsv && "$tool" load zelnor in.tsv) \
  || e2e_fail "could not make the catalogue"
cp "$E2E_WORK/ZELNOR.DB" "$E2E_WORK/before.db"
cp "$E2E_WORK/ZELNOR.IDX" "$E2E_WORK/before.idx"

# The second copy in a window of its own, browsing disk 7/2.
e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
second=$(printf '%q ' env -i PATH="$PATH" HOME="$E2E_WORK" TERM="${E2E_TERM:-xterm-256color}" \
         LANG="${E2E_LANG:-C.UTF-8}" "$ZELNOR_BUILD/shell/zelnor")
e2e_tmux new-window -d -t e2e:1 -c "$E2E_WORK" "$second; echo \"[exit \$?]\"; sleep 600"
on_second() { e2e_tmux send-keys -t e2e:1 "$@"; }
wait_second() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    e2e_tmux capture-pane -p -t e2e:1 | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  echo "second copy: timed out waiting for: $1"; e2e_tmux capture-pane -p -t e2e:1; return 1
}
wait_second_gone() {
  local deadline=$((SECONDS + E2E_TIMEOUT))
  while [ $SECONDS -lt $deadline ]; do
    e2e_tmux capture-pane -p -t e2e:1 | grep -qF -- "$1" || return 0
    sleep 0.05
  done
  echo "second copy: timed out waiting for the end of: $1"; e2e_tmux capture-pane -p -t e2e:1; return 1
}
wait_second "Ver 3.02"
on_second x
wait_second "Zelnor Main"
on_second t
wait_second "Item Selection Criteria"
on_second d
wait_second "Enter 'DISK NUMBER'"
on_second 7 Enter
wait_second "Enter 'TRAY NUMBER'"
on_second 2 Enter
wait_second "Held Disk"
wait_second "<E>dit"

e2e_wait "Ver 3.02"
e2e_keys x
e2e_wait "Zelnor Main"
e2e_keys d
e2e_wait "Database Utilities Zelnor"
e2e_keys d
e2e_wait "This selection will DESTROY the"
e2e_keys C-d
e2e_wait "Database in use by another program .."
e2e_wait "Try again once it is back at its main menu"
cmp "$E2E_WORK/ZELNOR.DB" "$E2E_WORK/before.db" || e2e_fail "the data file changed under the other copy"
cmp "$E2E_WORK/ZELNOR.IDX" "$E2E_WORK/before.idx" || e2e_fail "the index file changed under the other copy"
set +e
(cd "$E2E_WORK" && "$tool" dump zelnor >dump.out 2>dump.err)
code=$?
set -e
[ "$code" = 3 ] || e2e_fail "zelnor-db dump beside the browser exited $code, not 3"
grep -q "in use by another program" "$E2E_WORK/dump.err" || e2e_fail "zelnor-db said: $(cat "$E2E_WORK/dump.err")"
e2e_keys Space
e2e_wait_gone "Database in use by another program .."

# Back at its main menu the second copy has let go: Destroy now works.
on_second Escape
wait_second_gone "<E>dit"
wait_second "Item Selection Criteria"
on_second r
wait_second "Zelnor Main"
e2e_keys d
e2e_wait "This selection will DESTROY the"
e2e_keys C-d
e2e_wait_gone "This selection will DESTROY the"
[ -e "$E2E_WORK/ZELNOR.DB" ] && e2e_fail "destroy left the data file"
[ -e "$E2E_WORK/ZELNOR.IDX" ] && e2e_fail "destroy left the index file"
e2e_keys r q
e2e_wait "[exit 0]"
on_second q
wait_second "[exit 0]"
echo "ok"
