#!/bin/bash
# Instructions per host sample of the SORVA engine (48000 Hz, mono in, stereo out) for 4 to 32
# voices, and per step of the biquad yardstick, counted by callgrind: steady figures on a busy
# machine, where times swing.
#
# usage: bench/sorva/count_instructions.sh BUILD_DIR [BLOCKS]
# (BLOCKS of 1024 host samples per voice count, 50 by default.)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [BLOCKS]}
blocks=${2:-50}
program="$build/bench/sorva/sorva_instruction_count"
source "$(dirname "$0")/../common/callgrind_count.sh"
for voices in 4 8 16 32; do
    read -r instructions samples < <(count engine "$voices" "$blocks")
    awk -v v="$voices" -v i="$instructions" -v n="$samples" \
        'BEGIN {printf "engine, %2d voices: %7.1f instructions per host sample\n", v, i / n}'
done
