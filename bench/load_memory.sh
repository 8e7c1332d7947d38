#!/usr/bin/env bash
# Memory and time of `zelnor-db load` at scale: COUNT (default 595338)
# generated records (per disk a disk record and 40 file records) loaded into
# a new catalogue under /usr/bin/time -v. Prints the file size, the maximum
# resident set and the time; exits 1 when the resident set passes LIMIT_MB
# (default 64): load reads its input a line at a time, twice (check, then
# store), so memory must not grow with the file.
#   bench/load_memory.sh [COUNT] [WORK_DIR]      (needs python3 and GNU time)
# zelnor-db is taken from build/release (make build) unless ZDB names another.
set -euo pipefail
count=${1:-595338}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$root/build/load-bench}
zdb=${ZDB:-$root/build/release/tools/zelnor-db}
limit_mb=${LIMIT_MB:-64}
[ -x "$zdb" ] || { echo "no zelnor-db at $zdb (make build)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "no /usr/bin/time (apt-get install time)" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"
cd "$work"

python3 - "$count" <<'PY'
import random, sys
count = int(sys.argv[1])
random.seed(7)
with open("records.tsv", "w") as f:
    n = disk = 0
    while n < count:
        disk += 1
        tray, dn = str(disk // 999 + 1), str(disk % 999 + 1)
        f.write("\t".join([dn, tray, "Disk %d" % disk, "Games", "Arcade", "12", "25", "94",
                           "VOL%05d" % disk, "40", "2", "700000", "756000"] + [""] * 9 +
                          ["12/25/94", "Attic box", "", "H", "D"]) + "\n")
        n += 1
        for k in range(40):
            if n >= count:
                break
            f.write("\t".join([dn, tray] + [""] * 11 +
                              ["FILE%04d.EXE" % k, "EXE", "12-25-94", "10:00a",
                               str(random.randint(100, 99999)), "", "", "", "Y", "", "", "",
                               "", "R"]) + "\n")
            n += 1
PY
echo "records.tsv: $count records, $(stat -c %s records.tsv) bytes"
"$zdb" create bench
/usr/bin/time -v "$zdb" load bench records.tsv 2>time.txt || { cat time.txt; exit 1; }
rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
echo "load: max resident set $rss_kb KB, $elapsed"
"$zdb" stats bench | grep -F "$count records" >/dev/null || { echo "not every record stored"; exit 1; }
[ "$rss_kb" -le $((limit_mb * 1024)) ] || { echo "over $limit_mb MB"; exit 1; }
