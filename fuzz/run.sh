#!/bin/sh
# Runs every fuzz target for SECONDS each (default 60):  fuzz/run.sh 60
# Builds first (fuzz/build.sh). Seeds come from the engine (databases it
# writes), settings texts, small FAT images made with mkfs.fat/mtools and
# terminal key sequences; corpora grow in $build/corpus/<target> between
# runs. A crash leaves its input in $build/artifacts/ and makes the exit
# code 1 (turn it into a regression test in tests/reliability/).
set -u
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELNOR_FUZZ_BUILD:-$root/build/fuzz}
"$root/fuzz/build.sh" || exit 2
bin="$build"
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/fuzz_db" "$seeds/fuzz_settings" "$seeds/fuzz_fat" "$seeds/fuzz_kbd" \
         "$build/artifacts" "$build/work"

# Databases written by the engine.
(cd "$seeds/fuzz_db" && "$bin/fuzz_db_seeds" && rm -f ./*.DB ./*.IDX)

# Settings texts as the program writes and reads them, and damaged ones.
i=0
for t in 'C:\ZELNOR 0 0' 'A:\DATA\CAT 2 1' 'C: 3 2' 'D:\X\Y\Z 1 0
' 'C:\ZELNOR' '  B:\A   9 9  ' 'Q:\TOO\MANY\PARTS\IN\THIS\PATH\X 0 0' 'C:\a b 0 0'; do
  printf '%s' "$t" > "$seeds/fuzz_settings/s$i"; i=$((i + 1))
done

# Terminal key sequences.
i=0
for t in 'a' '\033[A' '\033[1;5C' '\033OP' '\033[15~' '\033[2;3~' '\033a' '\177' '\033[M !!' '\033[<0;1;1M' '\033O' '\033[1;2' '\033\033[B'; do
  printf "$t" > "$seeds/fuzz_kbd/k$i"; i=$((i + 1))
done

# Small FAT images: an empty one, one with files and a sub-directory.
if command -v mkfs.fat >/dev/null 2>&1; then
  mkfs.fat -C -n EMPTY "$seeds/fuzz_fat/empty.img" 64 >/dev/null 2>&1
  mkfs.fat -C -n FILES "$seeds/fuzz_fat/files.img" 64 >/dev/null 2>&1
  if command -v mcopy >/dev/null 2>&1; then
    printf 'hello\r\n' > "$build/work/A.TXT"
    head -c 3000 /dev/zero | tr '\0' 'z' > "$build/work/LONG.DAT"
    MTOOLS_SKIP_CHECK=1 mmd -i "$seeds/fuzz_fat/files.img" ::SUB >/dev/null 2>&1
    MTOOLS_SKIP_CHECK=1 mcopy -i "$seeds/fuzz_fat/files.img" "$build/work/A.TXT" ::A.TXT >/dev/null 2>&1
    MTOOLS_SKIP_CHECK=1 mcopy -i "$seeds/fuzz_fat/files.img" "$build/work/LONG.DAT" ::SUB/LONG.DAT >/dev/null 2>&1
  fi
fi

# The targets write their files (FZ.DB, FZ.IMG, ...) in a directory of
# their own, in memory when /dev/shm is there: host files are fsynced on
# close, create, rename and delete (and a FAT image when it is flushed),
# which on a disk makes fuzz_db about three times slower (47 against 145
# runs a second) and lets a busy disk push a run past -timeout.
scratch=$(mktemp -d /dev/shm/zelnor-fuzz.XXXXXX 2>/dev/null) || scratch="$build/work"
trap '[ "$scratch" != "$build/work" ] && rm -rf "$scratch"' EXIT

status=0
for t in fuzz_db fuzz_settings fuzz_fat fuzz_kbd; do
  mkdir -p "$build/corpus/$t" "$scratch/$t"
  max_len=""
  [ "$t" = fuzz_fat ] && max_len="-max_len=70000"
  [ "$t" = fuzz_db ] && max_len="-max_len=20000"
  echo "== $t ($seconds s)"
  (cd "$scratch/$t" && "$bin/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
     $max_len -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
     "$build/corpus/$t" "$seeds/$t" 2>"$build/work/$t.log")
  rc=$?
  grep -E "^Done|stat::number_of_executed_units|ERROR|SUMMARY" "$build/work/$t.log" | head -5
  if [ $rc -ne 0 ]; then
    echo "$t: FAILED (exit $rc), log $build/work/$t.log, inputs in $build/artifacts/"
    status=1
  fi
done
exit $status
