#!/usr/bin/env bash
# The long runs kept out of the test command: an hour of audio per real-time type of every module
# through the real-time form (random blocks, random controls, idle and meters between blocks;
# output finite and within the promise, no allocation after the first block, resident memory
# flat), and ten minutes of a full-scale 1 kHz sine through every effect type.
# ORMA_SOAK_SECONDS and ORMA_SINE_SECONDS change the lengths.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORMA_WERROR=ON
cmake --build build -j "$jobs" --target reliability_soak_tests reliability_tests

export ORMA_SOAK_SECONDS="${ORMA_SOAK_SECONDS:-3600}"
export ORMA_SINE_SECONDS="${ORMA_SINE_SECONDS:-600}"
log=build/soak.log
if ! ctest --test-dir build -V -j "$jobs" --timeout 14400 -R 'Modules/(Soak|FullScaleSine)\.' >"$log" 2>&1; then
  grep -E "Failure|Failed|FAILED|Expected|Which is|Actual" "$log" | head -50 || true
  echo "soak failed: $log"
  exit 1
fi
grep -E "s of audio in" "$log" | sed -E 's/^[0-9]+: //'
grep -E "% tests passed" "$log"
echo "soak passed"
