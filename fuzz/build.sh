#!/bin/sh
# Builds the libFuzzer targets with clang (fuzzer + ASan + UBSan) in
# $ZELNOR_FUZZ_BUILD (default build/fuzz): the whole tree's libraries with
# -fsanitize=fuzzer-no-link, the targets of fuzz/CMakeLists.txt added to it.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELNOR_FUZZ_BUILD:-$root/build/fuzz}
gen=""
command -v ninja >/dev/null 2>&1 && gen="-G Ninja"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1"
cmake -S "$root" -B "$build" $gen -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DZELNOR_TESTS=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_PROJECT_zelnor_INCLUDE="$root/fuzz/inject.cmake" >/dev/null
cmake --build "$build" --target fuzz_db fuzz_settings fuzz_fat fuzz_kbd fuzz_db_seeds
