#!/usr/bin/env bash
# The repairs show their progress while they run: on a catalogue of 8,000
# records (made with zelnor-db) "Create New Index file" and "Rebuild Data
# file" each take seconds, and the running counter is on the terminal before
# they end (they wait for no key meanwhile). Keys typed while a repair runs
# do not answer the "ALL DONE!" that follows: it stays until a key is pressed
# once it is there, and the menu under it gets none of them.
source "$ZELNOR_E2E/lib.sh"

tool="$ZELNOR_BUILD/tools/zelnor-db"
[ -x "$tool" ] || { echo "zelnor-db not built: skipped"; exit 0; }
db() { (cd "$E2E_WORK" && "$tool" "$@"); }

# 2,000 diskettes: 8,000 records.
e2e_catalogue_tsv 2000 "$E2E_WORK/cat.tsv"
db create zelnor >/dev/null || e2e_fail "zelnor-db create"
db --buffers 4000 load zelnor 'C:\cat.tsv' >/dev/null 2>&1 || e2e_fail "zelnor-db load"
db dump zelnor > "$E2E_WORK/before.tsv" || e2e_fail "zelnor-db dump"
[ "$(wc -l < "$E2E_WORK/before.tsv")" -ge 8000 ] || e2e_fail "the catalogue was not loaded"

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02"
e2e_keys x
e2e_wait "Zelnor Main"
e2e_keys d
e2e_wait "Database Utilities Zelnor"

# repair NAME KEYS...: starts a repair with KEYS, sees its counter while it
# runs, types "r r" meanwhile (a key for "-Press any key-" and "Return" for
# the menu, were they taken), and answers ALL DONE! once it is there.
repair() {
  local name=$1; shift
  e2e_keys "$@"
  e2e_wait "Processing Record" || e2e_fail "no counter while $name runs"
  e2e_wait "Making Index 2" || e2e_fail "no index counter while $name runs"
  e2e_screen | grep -q "Do NOT Interrupt!" || e2e_fail "no notice while $name runs"
  e2e_keys r r
  e2e_wait "ALL DONE!" || e2e_fail "no ALL DONE! after $name"
  e2e_wait "-Press any key-" || e2e_fail "no -Press any key- after $name"
  e2e_keys Space
  e2e_wait_gone "-Press any key-" || e2e_fail "ALL DONE! stayed after a key"
  e2e_screen | grep -q "Database Utilities Zelnor" || e2e_fail "keys typed during $name reached the menu"
  e2e_wait_gone "Do NOT Interrupt!"
  db dump zelnor > "$E2E_WORK/after.tsv" || e2e_fail "zelnor-db dump after $name"
  cmp -s "$E2E_WORK/before.tsv" "$E2E_WORK/after.tsv" || e2e_fail "records differ after $name"
  db check zelnor >/dev/null || e2e_fail "zelnor-db check refused the catalogue after $name"
}

repair "Create New Index file" c
e2e_keys b
e2e_wait "Knowing this, do you STILL want to REBUILD?"
repair "Rebuild Data file" y

e2e_keys r q
e2e_wait "[exit 0]"
echo "ok"
