#!/usr/bin/env bash
# Builds the project and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ -x build/bench/dsp/rate_adapter_demo ]; then
  build/bench/dsp/rate_adapter_demo
else
  echo "nothing to run yet: the toolkit's demo has not been built"
fi
