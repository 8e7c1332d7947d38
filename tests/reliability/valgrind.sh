#!/bin/sh
# Runs the engine's test programs (tests/dbengine) and the reliability
# workload under valgrind's memcheck, on a plain Debug build (valgrind and
# ASan do not mix): uninitialised reads, invalid accesses and leaks fail the
# run. Run by `make valgrind` (about 7 minutes on two cores: too long for a
# step of `make test`).
#   tests/reliability/valgrind.sh [BUILD_DIR]   (default build/valgrind)
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/valgrind}
# Absolute, as each program runs in a directory of its own under it.
mkdir -p "$build" && build=$(cd "$build" && pwd) || exit 2
gen=""
command -v ninja >/dev/null 2>&1 && gen="-G Ninja"
cmake -S "$root" -B "$build" $gen -DCMAKE_BUILD_TYPE=Debug -DZELNOR_SANITIZE=OFF >/dev/null || exit 2
progs=$(cd "$root/tests/dbengine" && ls *_test.cpp | sed 's/\.cpp$//; s/^/dbengine_/')
progs="$progs reliability_fault_injection_test"
cmake --build "$build" --target $progs >/dev/null || exit 2
status=0
for p in $progs; do
  exe=$(find "$build/tests" -type f -name "$p" | head -1)
  work="$build/testwork/$p"
  mkdir -p "$work"
  filter=""
  # The fault runs fork a child per point; memcheck follows only the parent,
  # so one case is enough there (the workload and its check run in it).
  [ "$p" = reliability_fault_injection_test ] && filter="--gtest_filter=FaultInjectionWorkload.*"
  start=$(date +%s)
  (cd "$work" && valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
     --track-origins=yes "$exe" $filter >"$work/valgrind.log" 2>&1)
  rc=$?
  echo "$p: exit $rc ($(($(date +%s) - start)) s)"
  if [ $rc -ne 0 ]; then
    status=1
    grep -E "==[0-9]+==|FAILED" "$work/valgrind.log" | head -20
  fi
done
exit $status
