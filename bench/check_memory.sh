#!/usr/bin/env bash
# Memory and time of `zelnor-db check` at scale: the catalogue of
# bench/load_memory.sh (COUNT records, default 595338) checked under
# /usr/bin/time -v. Prints the maximum resident set and the time; exits 1
# when check finds a fault or its resident set passes LIMIT_MB (default 64):
# check keeps a few bytes a record (addresses, entry counts), never the keys.
#   bench/check_memory.sh [COUNT] [WORK_DIR]      (needs python3 and GNU time)
# zelnor-db is taken from build/release (make build) unless ZDB names another.
set -euo pipefail
count=${1:-595338}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$root/build/check-bench}
zdb=${ZDB:-$root/build/release/tools/zelnor-db}
limit_mb=${LIMIT_MB:-64}
ZDB="$zdb" "$root/bench/load_memory.sh" "$count" "$work"
cd "$work"
/usr/bin/time -v "$zdb" check bench >check.txt 2>time.txt || { cat check.txt time.txt; exit 1; }
rss_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
echo "check: max resident set $rss_kb KB, $elapsed"
[ "$rss_kb" -le $((limit_mb * 1024)) ] || { echo "over $limit_mb MB"; exit 1; }
