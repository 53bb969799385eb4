#!/usr/bin/env bash
# Streams past the 2 and 4 GiB that 32-bit size fields count, through `orma render` and pipes. Long
# (some 60 GB through pipes, some 20 minutes on 8 cores, and a 4.8 GB output in $TMPDIR, else
# /tmp: see `df -h`): not part of scripts/test.sh.
#
# in: streams into orma from a pipe, as writers that cannot seek back send them (forged headers
#     followed by silence, and what follows a stated size); prints the frames sent and the frames orma read for each, with the
#     wall time.
# out: orma's output through a pipe into ffmpeg, sox and libsndfile (each decoding to 16-bit
#     samples), past 2 and past 4 GiB, as WAV, AU and FLAC, of a length unknown (from standard
#     input) or known (from a file); prints each reader's bytes and md5 beside the samples sent (the
#     Master Bypass gives them back bit for bit), and orma's exit code and error where a reader
#     stops early. Installs ffmpeg, sox and flac where they are missing.
#
#   scripts/long-streams.sh [BUILD_DIR [in|out|all]]      (default: build all)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
part=${2:-all}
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$part" = in ] || [ "$part" = all ]; then
    run "WAV whose sizes say 0xFFFFFFFF (ffmpeg into a pipe)" 1200000000 $((1200000000 * 4)) /dev/null \
        wav_header $((0xFFFFFFFF)) $((0xFFFFFFFF))
    run "WAV whose sizes say 0x7FFFF000 (espeak-ng into a pipe)" 600000000 $((600000000 * 4)) /dev/null \
        wav_header $((0x7FFFF000 + 36)) $((0x7FFFF000))
    # The sizes 0x7FFFF000 of a stream that may be that long: what follows them decides. The header
    # and 0x7FFFF000 bytes of silence, then what the command given prints.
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
    run "WAV whose sizes say 0xFFFFFFFF, into a file" 1200000000 $((1200000000 * 4)) "$work/out.wav" \
        wav_header $((0xFFFFFFFF)) $((0xFFFFFFFF))
    if [ -f "$work/out.wav" ]; then
        printf '  out.wav: %s, %d bytes\n' "$(head -c 4 "$work/out.wav")" "$(stat -c %s "$work/out.wav")"
    fi
    rm -f "$work/out.wav"
fi

[ "$part" = out ] || [ "$part" = all ] || exit 0
bash scripts/deps.sh ffmpeg sox flac >/dev/null

# A 64-bit field, little-endian.
le64() {
    le32 $(($1 & 0xFFFFFFFF))
    le32 $(($1 >> 32))
}

# The header of a 16-bit stereo RF64 at 44100 Hz holding BYTES bytes of samples.
rf64_header() {
    printf 'RF64'; le32 $((0xFFFFFFFF)); printf 'WAVEds64'; le32 28
    le64 $(($1 + 72)); le64 "$1"; le64 $(($1 / 4)); le32 0
    printf 'fmt '; le32 16
    printf '\x01\x00\x02\x00'; le32 44100; le32 $((44100 * 4)); printf '\x04\x00\x10\x00'
    printf 'data'; le32 $((0xFFFFFFFF))
}

# Noise that repeats every MiB (so that a reader's samples out of place change its md5), and a
# libsndfile reader that decodes standard input to 16-bit little-endian samples.
cc -O2 -x c -o "$work/noise" - <<'C'
#include <stdio.h>
#include <stdlib.h>
int main(int argc, char** argv) {
    static unsigned char block[1 << 20];
    unsigned x = 12345;
    for (size_t i = 0; i < sizeof block; ++i) {
        x ^= x << 13; x ^= x >> 17; x ^= x << 5;
        block[i] = (unsigned char)x;
    }
    for (long long left = argc > 1 ? atoll(argv[1]) : 0; left > 0;) {
        size_t n = left < (long long)sizeof block ? (size_t)left : sizeof block;
        if (fwrite(block, 1, n, stdout) != n) return 1;
        left -= (long long)n;
    }
    return 0;
}
C
cc -O2 -x c -o "$work/sndfile-read" - -lsndfile <<'C'
#include <sndfile.h>
#include <stdio.h>
int main(void) {
    SF_INFO info = {0};
    SNDFILE* file = sf_open_fd(0, SFM_READ, &info, 0);
    if (!file) { fprintf(stderr, "libsndfile: %s\n", sf_strerror(NULL)); return 1; }
    static short samples[1 << 16];
    for (sf_count_t got; (got = sf_readf_short(file, samples, (1 << 16) / info.channels)) > 0;)
        fwrite(samples, sizeof(short) * (size_t)info.channels, (size_t)got, stdout);
    sf_close(file);
    return 0;
}
C

# "BYTES MD5" of standard input.
measure() {
    local fifo
    fifo=$(mktemp -u -p "$work")
    mkfifo "$fifo"
    md5sum <"$fifo" >"$fifo.md5" &
    local bytes
    bytes=$(tee "$fifo" | wc -c)
    wait $!
    printf '%s %s\n' "$bytes" "$(cut -d' ' -f1 "$fifo.md5")"
    rm -f "$fifo" "$fifo.md5"
}

# WHAT FORMAT EXPECTED INPUT [SOURCE...]: orma renders INPUT (SOURCE's output on standard input where
# INPUT is -) with the Master Bypass on into standard output as FORMAT, through tee into ffmpeg, sox
# and libsndfile at once (a reader that stops leaves the others reading); prints each reader's
# "BYTES MD5" beside EXPECTED, the samples' own.
readers() {
    local what=$1 format=$2 expected=$3 input=$4 start end reader
    shift 4
    local dir
    dir=$(mktemp -d -p "$work")
    mkfifo "$dir/ffmpeg" "$dir/sox" "$dir/libsndfile"
    ffmpeg -v error -i - -f s16le - <"$dir/ffmpeg" 2>"$dir/ffmpeg.log" | measure >"$dir/ffmpeg.out" &
    sox -V1 -t "$format" - -t s16 -L - <"$dir/sox" 2>"$dir/sox.log" | measure >"$dir/sox.out" &
    "$work/sndfile-read" <"$dir/libsndfile" 2>"$dir/libsndfile.log" | measure >"$dir/libsndfile.out" &
    start=$(date +%s)
    { if [ "$input" = - ]; then "$@"; fi; } |
        { "$orma" -q render korde "$input" -o - --format "$format" --set "Master Bypass=on" 2>"$dir/orma.log"
          echo $? >"$dir/orma.status"; } |
        tee -p "$dir/ffmpeg" "$dir/sox" >"$dir/libsndfile"
    wait
    end=$(date +%s)
    printf '%s (%d s; orma exit %s)\n  %-10s %s\n' "$what" $((end - start)) "$(cat "$dir/orma.status")" \
        samples "$expected"
    for reader in ffmpeg sox libsndfile; do
        printf '  %-10s %s %s\n' "$reader" "$(cat "$dir/$reader.out")" \
            "$([ "$(cat "$dir/$reader.out")" = "$expected" ] && echo whole || echo DIFFERS)"
        sed 's/^/    /' "$dir/$reader.log" | head -3
    done
    sed 's/^/  /' "$dir/orma.log"
    rm -rf "$dir"
}

# BYTES of noise in a WAV of unknown length, as ffmpeg sends it into a pipe.
noise_stream() {
    wav_header $((0xFFFFFFFF)) $((0xFFFFFFFF))
    "$work/noise" "$1"
}

for bytes in 2300000000 4800000000; do
    expected=$("$work/noise" $bytes | measure)
    for format in wav au flac; do
        readers "$bytes bytes from standard input, written as $format" $format "$expected" - noise_stream $bytes
    done
done

# Of a length known before the render: a file (sparse, of silence) whose header states it, a WAV
# below 4 GiB, an RF64 above.
expected=$(head -c 2300000000 /dev/zero | measure)
{ wav_header $((2300000000 + 36)) 2300000000; } >"$work/known.wav"
truncate -s $((44 + 2300000000)) "$work/known.wav"
readers "2300000000 bytes from a WAV file, written as wav" wav "$expected" "$work/known.wav"
rm -f "$work/known.wav"
expected=$(head -c 4800000000 /dev/zero | measure)
rf64_header 4800000000 >"$work/known.rf64"
truncate -s $((80 + 4800000000)) "$work/known.rf64"
readers "4800000000 bytes from an RF64 file, written as wav" wav "$expected" "$work/known.rf64"
rm -f "$work/known.rf64"

# A reader that stops early ends the render with an error: libsndfile at 4 GiB of a WAV stream.
log=$(mktemp -p "$work")
set +e
noise_stream 4800000000 |
    "$orma" -q render korde - -o - --set "Master Bypass=on" 2>"$log" | "$work/sndfile-read" | wc -c >"$log.read"
statuses=("${PIPESTATUS[@]}")
set -e
printf 'libsndfile reading a 4800000000-byte WAV stream directly: read %s bytes; orma exit %d\n' \
    "$(cat "$log.read")" "${statuses[1]}"
sed 's/^/  /' "$log"
