# zelnor-db catalogue through the installed command line: a batch of images
# made with mtools (one of them damaged, one missing) is catalogued in one
# command, the bad ones named on stderr and skipped, the exit code 1; the
# catalogue checks clean; a second run numbers on; --replace re-reads a disk.
. "$ZELNOR_E2E/lib.sh"
ZDB=$ZELNOR_BUILD/tools/zelnor-db
export MTOOLS_SKIP_CHECK=1
fail() { echo "FAIL: $*"; exit 1; }
cd "$E2E_WORK"

mkimage() {  # mkimage FILE LABEL FILE-COUNT
  mkfs.fat -C "$1" 1440 >/dev/null
  [ -n "$2" ] && mlabel -i "$1" "::$2"
  mmd -i "$1" ::DOCS
  for n in $(seq 1 "$3"); do
    head -c $((n * 100)) /dev/zero > part.bin
    touch -d '1994-07-08 15:20' part.bin
    mcopy -m -i "$1" part.bin "::PART$n.BIN"
  done
}
mkimage one.img ONE 2
mkimage two.img "" 3
mkimage three.img THREE 1
head -c 1474560 /dev/urandom > broken.img
mkdir -p folder && echo hi > folder/NOTE.TXT

"$ZDB" create zelnor
set +e
"$ZDB" catalogue zelnor one.img broken.img two.img gone.img three.img folder \
  --tray 4 --category "Games, old" 2> err.txt
rc=$?
set -e
cat err.txt | tr '\r' '\n'
[ "$rc" = 1 ] || fail "exit code $rc, want 1 (two images failed)"
grep -q 'broken.img: cannot be read' err.txt || fail "damaged image not named"
grep -q 'gone.img: cannot be read' err.txt || fail "missing image not named"
grep -q '\[##############################\] 6/6' err.txt || fail "no progress bar"
grep -q '6 image(s): 4 catalogued, 2 failed' err.txt || fail "no summary line"

"$ZDB" find zelnor Idex8 H > disks.tsv
cut -f1,2,3,4,9,10,11,27 disks.tsv > got.txt
printf '%s\n' \
  $'1\t4\tONE\tGames, old\tONE\t2\t1\tD' \
  $'3\t4\tTwo\tGames, old\tNO LABEL\t3\t1\tD' \
  $'5\t4\tTHREE\tGames, old\tTHREE\t1\t1\tD' \
  $'6\t4\tFolder\tGames, old\tNO LABEL\t1\t0\tD' > want.txt
sort got.txt | diff - <(sort want.txt) || fail "disk records differ"
"$ZDB" find zelnor Idex1a 3 4 R | cut -f14,15,16,17,18 > files.txt
grep -q $'^PART3.BIN\tFile\t07/08/94\t03:20 pm\t00000300$' files.txt || fail "file record: $(cat files.txt)"
grep -q $'^DOCS\tDirectory\t' files.txt || fail "directory record missing"
"$ZDB" check zelnor || fail "check found faults"

# Numbering goes on from the highest disk on file; a disk on file is kept
# unless --replace is given.
"$ZDB" catalogue zelnor three.img --tray 4 2>/dev/null
"$ZDB" find zelnor Idex1 7 4 H | grep -q THREE || fail "second run is not disk 7"
set +e
"$ZDB" catalogue zelnor two.img --disk 1 --tray 4 2> err.txt
rc=$?
set -e
[ "$rc" = 1 ] && grep -q 'is on file' err.txt || fail "disk on file not refused ($rc)"
"$ZDB" find zelnor Idex1 1 4 H | grep -q ONE || fail "refused run changed disk 1"
"$ZDB" catalogue zelnor two.img --disk 1 --tray 4 --replace --summary 2>/dev/null ||
  fail "replace failed"
"$ZDB" find zelnor Idex1 1 4 H | cut -f3,27 | grep -qx $'Two\tS' || fail "disk 1 not replaced"
set +e
"$ZDB" find zelnor Idex1a 1 4 R >/dev/null 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "old file records of disk 1 are left ($rc)"
"$ZDB" check zelnor || fail "check found faults after the replacement"

# Bad usage is exit code 2 and changes nothing.
before=$(sha256sum ZELNOR.DB ZELNOR.IDX)
for args in "zelnor" "zelnor one.img --disk x" "nothere one.img" "zelnor one.img --bogus 1"; do
  set +e
  # shellcheck disable=SC2086
  "$ZDB" catalogue $args 2>/dev/null
  rc=$?
  set -e
  [ "$rc" = 2 ] || fail "catalogue $args: exit $rc, want 2"
done
[ "$before" = "$(sha256sum ZELNOR.DB ZELNOR.IDX)" ] || fail "bad usage changed the catalogue"
echo "batch ok"
