#!/bin/bash
# Instructions per host sample of the LARYNE engine at each rate, and per step of the biquad
# yardstick, counted by callgrind: steady figures on a busy machine, where times swing.
#
# usage: bench/laryne/count_instructions.sh BUILD_DIR [BLOCKS]
# (BLOCKS of 1024 host samples per rate, 100 by default; callgrind runs some 50 times slower
# than the engine.)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [BLOCKS]}
blocks=${2:-100}
program="$build/bench/laryne/laryne_instruction_count"
source "$(dirname "$0")/../common/callgrind_count.sh"
for rate in 44100 48000 96000 192000; do
    read -r instructions samples < <(count engine "$rate" "$blocks")
    awk -v rate="$rate" -v i="$instructions" -v n="$samples" \
        'BEGIN {printf "engine at %6d Hz: %7.1f instructions per host sample\n", rate, i / n}'
done
