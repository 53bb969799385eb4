#!/usr/bin/env bash
# Builds the project, then renders recorded voices through every ORMA plug-in module that exists
# into orma-out/<plug-in>/ and says where they are.
# The voices are the speech recordings of Debian's alsa-utils, installed when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
voices_dir=/usr/share/sounds/alsa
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

# The build's plug-ins (build/plugins.txt, written by orma_add_plugin): a line per plug-in, its
# name, then tab-separated fields type=<code> (the effect type to render the mono voices with,
# where it is not the one orma picks) and set=<control>=<value> (a setting that makes its effect
# plain to hear, rendered besides the defaults).
plugins=()
while IFS= read -r line; do
  [ -f "$modules/${line%%$'\t'*}.dpm" ] && plugins+=("$line")
done <build/plugins.txt
if ((${#plugins[@]} == 0)); then
  echo "No plug-in is built yet;"
  echo "rendering through the tests' own module (test_module: a gain, the identity at 0 dB) instead."
  plugins=(test_module)
fi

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
for line in "${plugins[@]}"; do
  IFS=$'\t' read -r -a fields <<<"$line"
  plugin=${fields[0]}
  type=()
  showcase=()
  for field in "${fields[@]:1}"; do
    case $field in
      type=*) type=(--type "${field#type=}") ;;
      set=*) showcase+=(--set "${field#set=}") ;;
    esac
  done
  render "$plugin" "$plugin" "${type[@]}"
  if ((${#showcase[@]} > 0)); then
    render "$plugin-showcase" "$plugin" "${type[@]}" "${showcase[@]}"
  fi
done

echo
echo "Rendered voices are in $(pwd)/$out/:"
for folder in "${outputs[@]}"; do
  echo "  $out/$folder/  ($(find "$out/$folder" -maxdepth 1 -name '*.wav' | wc -l) files)"
done
echo "Originals: $voices_dir"
exit "$failed"
