#!/usr/bin/env bash
# The Database Utilities menu's repairs on a catalogue of 300 records made by
# zelnor-db: "Create New Index file" mends an index file cut in half, "N" at
# the rebuild warning leaves both files as they were, and "Rebuild Data file"
# keeps every record; each ends with ALL DONE! in the progress box beside the
# notice not to interrupt, and leaves a catalogue the checker accepts.
source "$ZELNOR_E2E/lib.sh"

tool="$ZELNOR_BUILD/tools/zelnor-db"
[ -x "$tool" ] || { echo "zelnor-db not built: skipped"; exit 0; }
db() { (cd "$E2E_WORK" && "$tool" "$@"); }

# 75 diskettes: 300 records.
e2e_catalogue_tsv 75 "$E2E_WORK/cat.tsv"
db create zelnor >/dev/null || e2e_fail "zelnor-db create"
db load zelnor 'C:\cat.tsv' >/dev/null || e2e_fail "zelnor-db load"
db dump zelnor > "$E2E_WORK/before.tsv" || e2e_fail "zelnor-db dump"
[ "$(wc -l < "$E2E_WORK/before.tsv")" -ge 300 ] || e2e_fail "the catalogue was not loaded"
size=$(stat -c %s "$E2E_WORK/ZELNOR.IDX")
head -c $((size / 2)) "$E2E_WORK/ZELNOR.IDX" > "$E2E_WORK/half" && mv "$E2E_WORK/half" "$E2E_WORK/ZELNOR.IDX"
db check zelnor >/dev/null 2>&1 && e2e_fail "the checker accepts an index file cut in half"

same_records() {
  db dump zelnor > "$E2E_WORK/after.tsv" || e2e_fail "zelnor-db dump after $1"
  cmp -s "$E2E_WORK/before.tsv" "$E2E_WORK/after.tsv" || e2e_fail "records differ after $1"
  db check zelnor || e2e_fail "zelnor-db check refused the catalogue after $1"
}

e2e_start 80 25 "$ZELNOR_BUILD/shell/zelnor"
e2e_wait "Ver 3.02"
e2e_keys x
e2e_wait "Zelnor Main"
e2e_keys d
e2e_wait "Database Utilities Zelnor"

# Create New Index file.
e2e_keys c
e2e_wait "-Press any key-"
e2e_screen | grep -q "ALL DONE!" || e2e_fail "no ALL DONE! after the new index file"
e2e_screen | grep -q "IMPORTANT!" || e2e_fail "no notice box"
e2e_screen | grep -q "Do NOT Interrupt!" || e2e_fail "no notice box"
e2e_keys Space
e2e_wait_gone "-Press any key-"
e2e_wait_gone "Do NOT Interrupt!"
same_records "Create New Index file"

# Rebuild Data file, refused at the warning.
cp "$E2E_WORK/ZELNOR.DB" "$E2E_WORK/keep.db"
cp "$E2E_WORK/ZELNOR.IDX" "$E2E_WORK/keep.idx"
e2e_keys b
e2e_wait "Knowing this, do you STILL want to REBUILD?"
e2e_wait "<Y>es/<N>o"
e2e_keys n
e2e_wait_gone "Knowing this, do you STILL want to REBUILD?"
cmp -s "$E2E_WORK/ZELNOR.DB" "$E2E_WORK/keep.db" || e2e_fail "N changed the data file"
cmp -s "$E2E_WORK/ZELNOR.IDX" "$E2E_WORK/keep.idx" || e2e_fail "N changed the index file"
e2e_screen | grep -q "Rebuild Data file" || e2e_fail "the utilities' menu is not on the screen after N"

# Rebuild Data file, accepted.
e2e_keys b
e2e_wait "Knowing this, do you STILL want to REBUILD?"
e2e_keys y
e2e_wait "-Press any key-"
e2e_screen | grep -q "ALL DONE!" || e2e_fail "no ALL DONE! after the rebuild"
e2e_screen | grep -q "Do NOT Interrupt!" || e2e_fail "no notice box during the rebuild"
e2e_keys Space
e2e_wait_gone "-Press any key-"
same_records "Rebuild Data file"
for f in ZELNOR1.DB ZELNOR1.IDX ZELNOR2.DB ZELNOR2.IDX; do
  [ -e "$E2E_WORK/$f" ] && e2e_fail "$f left behind"
done

e2e_keys r q
e2e_wait "[exit 0]"
echo "ok"
