#!/usr/bin/env bash
# Streams longer than a WAV's 32-bit size fields through `orma render` from a pipe, as writers that
# cannot seek back send them: forged headers followed by silence (and what follows a stated size).
# Prints the frames sent and the frames orma read for each, with the wall time. Long (some 27 GB
# through pipes, a few minutes, and
# a 4.8 GB output in $TMPDIR, else /tmp: see `df -h`): not part of scripts/test.sh.
#
#   scripts/long-streams.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
orma=$build/apps/orma/orma
[ -x "$orma" ] || { echo "no $orma: build first" >&2; exit 2; }
export ORMA_MODULE_PATH=$build/modules

# A 32-bit field, little-endian.
le32() {
    printf '%b' "$(printf '\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"
}

# The 44-byte header of a 16-bit stereo WAV at 44100 Hz with the given RIFF and data sizes.
wav_header() {
    printf 'RIFF'; le32 "$1"; printf 'WAVEfmt '; le32 16
    printf '\x01\x00\x02\x00'; le32 44100; le32 $((44100 * 4)); printf '\x04\x00\x10\x00'
    printf 'data'; le32 "$2"
}

# The header of a mono IMA ADPCM WAV at 22050 Hz in blocks of 1024 bytes (2041 frames), as ffmpeg
# writes it into a pipe: sizes 0xFFFFFFFF, a fact chunk of 0 frames.
ima_header() {
    printf 'RIFF'; le32 $((0xFFFFFFFF)); printf 'WAVEfmt '; le32 20
    printf '\x11\x00\x01\x00'; le32 22050; le32 11062; printf '\x00\x04\x04\x00\x02\x00\xf9\x07'
    printf 'fact'; le32 4; le32 0
    printf 'data'; le32 $((0xFFFFFFFF))
}

# WHAT FRAMES BYTES OUTPUT HEADER...: the header and BYTES bytes of silence (FRAMES frames) through a
# pipe into orma; prints what orma read.
run() {
    local what=$1 frames=$2 bytes=$3 output=$4 start end statuses log
    shift 4
    log=$(mktemp)
    start=$(date +%s%N)
    set +e
    { "$@"; head -c "$bytes" /dev/zero; } |
        "$orma" render korde - -o "$output" --set "Master Bypass=on" -f 2>"$log"
    statuses=("${PIPESTATUS[@]}")
    set -e
    end=$(date +%s%N)
    # A writer that orma stopped reading ends on SIGPIPE (141).
    printf '%s\n  sent %d frames; read: %s (orma exit %d, writer exit %d, %d.%d s)\n' "$what" "$frames" \
        "$(grep -o '[0-9]* frames, peak' "$log" | grep -o '^[0-9]*' || echo none)" "${statuses[1]}" \
        "${statuses[0]}" $(((end - start) / 1000000000)) $(((end - start) / 100000000 % 10))
    grep -v '^note: .*frames, peak' "$log" | sed 's/^/  /' || true
    rm -f "$log"
}

run "WAV whose sizes say 0xFFFFFFFF (ffmpeg into a pipe)" 1200000000 $((1200000000 * 4)) /dev/null \
    wav_header $((0xFFFFFFFF)) $((0xFFFFFFFF))
run "WAV whose sizes say 0x7FFFF000 (espeak-ng, orma into a pipe)" 600000000 $((600000000 * 4)) /dev/null \
    wav_header $((0x7FFFF000 + 36)) $((0x7FFFF000))
# The sizes 0x7FFFF000 of a stream that may be that long: what follows them decides. The header and
# 0x7FFFF000 bytes of silence, then what the command given prints.
sized_stream() {
    wav_header $((0x7FFFF000 + 36)) $((0x7FFFF000)); head -c $((0x7FFFF000)) /dev/zero; "$@"
}
junk_of_16() { printf 'JUNK'; le32 16; }
list_chunk() { printf 'LIST'; le32 4; printf 'INFO'; }
chunk_of_5_mib() { printf 'JUNK'; le32 $((5 << 20)); }
run "WAV whose sizes say 0x7FFFF000, its samples there reading JUNK and a size of 16" 574369888 \
    $((150000000 - 8)) /dev/null sized_stream junk_of_16
run "WAV whose sizes say 0x7FFFF000, true: a LIST chunk follows" 536869888 0 /dev/null sized_stream list_chunk
run "WAV whose sizes say 0x7FFFF000, true: a chunk of 5 MiB follows, more than orma holds back" 536869888 \
    $((5 << 20)) /dev/null sized_stream chunk_of_5_mib
# A writer that knew the length in advance and counted it in 32 bits: 4.4 GB wrap to 105 MB.
run "WAV whose 32-bit sizes wrapped past 4 GiB (sox into a pipe)" 1100000000 $((1100000000 * 4)) /dev/null \
    wav_header $(((1100000000 * 4 + 36) & 0xFFFFFFFF)) $(((1100000000 * 4) & 0xFFFFFFFF))
# What remains limited: libsndfile counts IMA ADPCM's frames in 32 bits. Blocks of zeros are silence.
run "IMA ADPCM WAV whose sizes say 0xFFFFFFFF (ffmpeg into a pipe)" $((1100000 * 2041)) $((1100000 * 1024)) \
    /dev/null ima_header
# Into a file, where the output's length matters: past 4 GiB a WAV becomes RF64.
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
run "WAV whose sizes say 0xFFFFFFFF, into a file" 1200000000 $((1200000000 * 4)) "$folder/out.wav" \
    wav_header $((0xFFFFFFFF)) $((0xFFFFFFFF))
if [ -f "$folder/out.wav" ]; then
    printf '  out.wav: %s, %d bytes\n' "$(head -c 4 "$folder/out.wav")" "$(stat -c %s "$folder/out.wav")"
fi
