# Sourced by the engines' count_instructions.sh: callgrind counts of an instruction-count program
# (bench/*/instruction_count.cpp), which prints the samples it ran and marks the measured work
# with a function whose name holds "Measured".
#
# Needs $program set; prints the biquad yardstick's instructions per step on being sourced.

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

read -r biquadInstructions biquadSteps < <(count biquad "${blocks:?}")
biquad=$(awk -v i="$biquadInstructions" -v n="$biquadSteps" 'BEGIN {printf "%.2f", i / n}')
echo "biquad yardstick: $biquad instructions per step"
