#!/usr/bin/env bash
# A collector's folder at scale: COUNT (default 1000) generated 1.44 MB FAT12
# images, each with a volume label, a sub-directory and 8 to 23 files of
# varied sizes and dates, catalogued into a new catalogue with one
# `zelnor-db catalogue` command, checked, then exported as CSV and JSON.
# Prints the time of each step.
#   bench/collection_bench.sh [COUNT] [WORK_DIR]    (needs mkfs.fat and mtools)
# zelnor-db is taken from build/release (make build) unless ZDB names another.
set -euo pipefail
count=${1:-1000}
root=$(cd "$(dirname "$0")/.." && pwd)
work=${2:-$root/build/collection-bench}
zdb=${ZDB:-$root/build/release/tools/zelnor-db}
[ -x "$zdb" ] || { echo "no zelnor-db at $zdb (make build)" >&2; exit 2; }
export MTOOLS_SKIP_CHECK=1
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
now() { date +%s.%N; }
rm -rf "$work"
mkdir -p "$work/images" "$work/files"
cd "$work"

# A pool of file contents to copy from.
for i in $(seq 0 23); do
  head -c $((i * i * 120 + 13)) /dev/urandom > "files/f$i"
done

echo "making $count images ..."
start=$(now)
for n in $(seq 1 "$count"); do
  img=$(printf 'images/disk%04d.img' "$n")
  mkfs.fat -C -f 2 -F 12 -n "$(printf 'COLL%04d' "$n")" "$img" 1440 >/dev/null
  mmd -i "$img" ::UTIL
  files=$((8 + n % 16))
  args=()
  for i in $(seq 1 "$files"); do
    cp "files/f$(( (n + i) % 24 ))" "files/$(printf 'N%03d_%02d.DAT' $((n % 1000)) "$i")"
    touch -d "@$((631152000 + n * 259200 + i * 3671))" "files/$(printf 'N%03d_%02d.DAT' $((n % 1000)) "$i")"
    args+=("files/$(printf 'N%03d_%02d.DAT' $((n % 1000)) "$i")")
  done
  mcopy -m -i "$img" "${args[@]}" ::
  mcopy -i "$img" files/f3 ::UTIL/README.TXT
  rm -f "${args[@]}"
done
made=$(now)
printf "images made in %s s\n" "$(secs "$start" "$made")"

"$zdb" create zelnor
t0=$(now)
"$zdb" catalogue zelnor images/*.img --tray 1 --category Archive 2>catalogue.log
t1=$(now)
"$zdb" check zelnor
t2=$(now)
"$zdb" export zelnor --format csv > catalogue.csv
t3=$(now)
"$zdb" export zelnor --format json --index Idex4 > catalogue.jsonl
t4=$(now)
tail -1 catalogue.log
per=$(awk -v a="$t0" -v b="$t1" -v n="$count" 'BEGIN { printf "%.1f", (b - a) * 1000 / n }')
echo "catalogue of $count images: $(secs "$t0" "$t1") s ($per ms an image)"
echo "check: $(secs "$t1" "$t2") s"
echo "export csv: $(secs "$t2" "$t3") s ($(wc -l < catalogue.csv) lines)," \
  "json by file name: $(secs "$t3" "$t4") s ($(wc -l < catalogue.jsonl) lines)"
ls -l ZELNOR.DB ZELNOR.IDX
