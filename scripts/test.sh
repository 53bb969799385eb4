#!/usr/bin/env bash
# Builds everything and runs every test: a plain build, then an AddressSanitizer and
# UndefinedBehaviorSanitizer build, a ThreadSanitizer build of the module and engine tests, then
# the fuzzers' smoke runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMA_WERROR=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORMA_SANITIZE=ON -DORMA_BENCH=OFF -DORMA_WERROR=ON
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE slow

# The programs whose threads meet the engines (the module tests, the engines' own tests, the
# stress test of every module), as the build lists them (orma_thread_tests): target, tab, file.
# The build has no vector clones either, so the digest test there checks the plain paths.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMA_TSAN=ON -DORMA_BENCH=OFF -DORMA_WERROR=ON
tsan_targets=()
tsan_tests=()
while IFS=$'\t' read -r target program; do
  tsan_targets+=("$target")
  tsan_tests+=("$program")
done <build-tsan/thread_tests.txt
cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
for program in "${tsan_tests[@]}"; do
  echo "ThreadSanitizer: $program"
  # Shards on every core: the slowest programs would otherwise take minutes one after the other.
  pids=()
  for ((shard = 0; shard < jobs; shard++)); do
    GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
      ORMA_MODULE_DIR="$PWD/build-tsan/modules" "$program" --gtest_brief=1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid"
  done
done

if [ -d fuzz ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORMA_FUZZ=ON -DORMA_BENCH=OFF
  cmake --build build-fuzz -j "$jobs"
  ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
fi
echo "all tests passed"
