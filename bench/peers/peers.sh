#!/usr/bin/env bash
# Speed side by side with the open-source LV2 plug-ins a user would pick instead, and the peak
# memory of `orma render` on a 10-minute file against a one-minute file.
# Installs the peers and lilv (only here: neither the tests nor the main job need them), builds the
# project, makes the inputs by repeating one recorded voice of the main job, and runs every pair.
# Extra arguments go to peers_bench (--block N, --rounds N, --pair TEXT, ...).
# Usage: bash bench/peers/peers.sh [peers_bench options]
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/deps.sh calf-plugins x42-plugins zam-plugins lsp-plugins-lv2 liblilv-dev lv2-dev sox alsa-utils time
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

bench=build/bench/peers/peers_bench
orma=build/apps/orma/orma
if [ ! -x "$bench" ]; then
  echo "error: $bench was not built (lilv-0 and lv2 not found by pkg-config?)" >&2
  exit 1
fi

# The main job's recorded voices are 48000 Hz mono; one of them, repeated.
voice=/usr/share/sounds/alsa/Front_Center.wav
work=build/peers
mkdir -p "$work"
long=$work/voice-10min.wav
short=$work/voice-1min.wav
[ -f "$long" ] || sox "$voice" "$long" repeat 420 trim 0 600
[ -f "$short" ] || sox "$voice" "$short" repeat 42 trim 0 60

echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
echo "command: bash bench/peers/peers.sh $*"
"$bench" "$long" "$@"

echo
# Seven runs each: the peak resident set varies by some 300 kB from run to run, whatever the
# length, so one run of each proves nothing either way.
runs=7
echo "Peak memory of orma render (maximum resident set in kB, /usr/bin/time -f %M; median of $runs runs, range):"
echo
echo "| plug-in | 1-minute file | 10-minute file | 10 min no higher than 1 min |"
echo "|---|---|---|---|"
peaks() { # plug-in input: the lowest, median and highest peak of the runs
  for _ in $(seq "$runs"); do
    /usr/bin/time -f %M -o "$work/peak.txt" "$orma" render "$1" "$2" -o "$work/out.wav" --force -q
    cat "$work/peak.txt"
  done | sort -n | awk '{ v[NR] = $1 } END { print v[1], v[int((NR + 1) / 2)], v[NR] }'
}
# The build's plug-ins: the first field of each line of build/plugins.txt.
cut -f1 build/plugins.txt | while read -r name; do
  read -r one_low one_mid one_high <<<"$(peaks "$name" "$short")"
  read -r ten_low ten_mid ten_high <<<"$(peaks "$name" "$long")"
  # No higher: the 10-minute median within the 1-minute runs' range or below it.
  verdict=yes
  ((ten_mid <= one_high)) || verdict="no (+$((ten_mid - one_mid)) kB)"
  echo "| $name | $one_mid ($one_low..$one_high) | $ten_mid ($ten_low..$ten_high) | $verdict |"
done
rm -f "$work/out.wav" "$work/peak.txt"
