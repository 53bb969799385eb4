#!/usr/bin/env bash
# Builds the project, then renders recorded voices through every ORMA plug-in module that exists
# into orma-out/<plug-in>/ and says where they are.
# The voices are the speech recordings of Debian's alsa-utils, installed when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
voices_dir=/usr/share/sounds/alsa
if [ ! -f "$voices_dir/Front_Center.wav" ]; then
  bash scripts/deps.sh alsa-utils
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

orma=build/apps/orma/orma
modules=build/modules
out=orma-out

# Every recording of a spoken channel name; Noise.wav is no voice.
voices=()
for f in "$voices_dir"/*.wav; do
  [ "$(basename "$f")" = Noise.wav ] || voices+=("$f")
done
if ((${#voices[@]} == 0)); then
  echo "error: no recorded voices in $voices_dir" >&2
  exit 1
fi

plugins=()
for name in laryne biv sorva lispa korde; do
  [ -f "$modules/$name.dpm" ] && plugins+=("$name")
done
if ((${#plugins[@]} == 0)); then
  echo "None of the five plug-ins (laryne, biv, sorva, lispa, korde) is built yet;"
  echo "rendering through the tests' own module (test_module: a gain, the identity at 0 dB) instead."
  plugins=(test_module)
  # The tests' modules are kept apart from the plug-ins users load.
  export ORMA_MODULE_PATH=build/test-modules
fi

# The effect type a plug-in renders the mono voices with, where it is not the mono one: BIV and
# SORVA turn them into stereo (BIV: the dry voice left, the double right).
type_biv=(--type MSRT)
type_sorva=(--type MSRT)

# Besides the defaults, a setting per plug-in that makes its effect plain to hear.
showcase_laryne=(--set "Laryne Length=1.35" --set "Laryne Width=0.8" --set "Model Voice Type=loud"
                 --set "Breath Mix=15")
showcase_biv=(--set "Pitch variation=100" --set "Timing variation=40" --set "Vibrato variation=0.5"
              --set "Vocal Timbre=0.2")
showcase_lispa=(--set "Threshold=-50" --set "Compression=99" --set "HighPass Freq=7000" --set "Release=40")
# A ceiling of -4 dB keeps the saturator's curve (ceiling x pi/2) just under full scale.
showcase_korde=(--set "Gain=12" --set "Impact=75" --set "Ceiling=-4")
showcase_sorva=(--set "# of Voices=32 voices")

mkdir -p "$out"
failed=0
outputs=()
render() { # folder plug-in [--set ...]
  local folder=$1 plugin=$2
  shift 2
  mkdir -p "$out/$folder"
  echo "== $folder: ${#voices[@]} voices"
  # --force: the folder holds this job's own earlier outputs.
  "$orma" render "$plugin" "${voices[@]}" -o "$out/$folder" --force "$@" || failed=1
  outputs+=("$folder")
}
for plugin in "${plugins[@]}"; do
  type=()
  if declare -p "type_$plugin" >/dev/null 2>&1; then
    declare -n chosen="type_$plugin"
    type=("${chosen[@]}")
    unset -n chosen
  fi
  render "$plugin" "$plugin" "${type[@]}"
  if declare -p "showcase_$plugin" >/dev/null 2>&1; then
    declare -n extra="showcase_$plugin"
    render "$plugin-showcase" "$plugin" "${type[@]}" "${extra[@]}"
    unset -n extra
  fi
done

echo
echo "Rendered voices are in $(pwd)/$out/:"
for folder in "${outputs[@]}"; do
  echo "  $out/$folder/  ($(find "$out/$folder" -maxdepth 1 -name '*.wav' | wc -l) files)"
done
echo "Originals: $voices_dir"
exit "$failed"
