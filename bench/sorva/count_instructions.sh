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
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Prints "instructions samples" for one run of the program under callgrind.
count() {
    local out="$scratch/callgrind.out"
    local samples
    samples=$(valgrind --tool=callgrind --toggle-collect='*Measured*' --callgrind-out-file="$out" \
        "$program" "$@" 2>/dev/null | awk '{print $1}')
    local instructions
    instructions=$(awk '/^summary:/ {print $2}' "$out")
    echo "$instructions $samples"
}

read -r biquadInstructions biquadSteps < <(count biquad "$blocks")
biquad=$(awk -v i="$biquadInstructions" -v n="$biquadSteps" 'BEGIN {printf "%.2f", i / n}')
echo "biquad yardstick: $biquad instructions per step"
for voices in 4 8 16 32; do
    read -r instructions samples < <(count engine "$voices" "$blocks")
    awk -v v="$voices" -v i="$instructions" -v n="$samples" \
        'BEGIN {printf "engine, %2d voices: %7.1f instructions per host sample\n", v, i / n}'
done
