// The bytes of a WAV, AIFF or AU are outside input: whatever they hold, the layout read from them
// lies where they say, and the judge of what follows it (also an RF64's, Wave64's or CAF's chunks)
// reads nothing outside the bytes after it and tells the same fed at once, in pieces as a pipe
// gives them, or walked with seeks as a file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/sound_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto length = static_cast<std::int64_t>(size);
    const SoundLayout layout = ReadSoundLayout([&](std::int64_t offset, std::int64_t count) {
        if (offset < 0 || count < 0)
            __builtin_trap();
        return offset < length ? bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count))
                               : std::string();
    });
    if (layout.Found() && (layout.chunk < 0 || layout.size < 0 || layout.start < layout.chunk))
        __builtin_trap();
    layout.BlockCodedFrames();
    if (layout.SizeLibsndfileTakes() > layout.size)
        __builtin_trap();

    // What follows the sound data where the input states it, else the same bytes after sound data of
    // the size the first byte gives (odd or even), followed by the chunks of a kind it gives too.
    SoundLayout judged = layout;
    if (!layout.Found() || layout.End() > length) {
        using Kind = SoundLayout::Kind;
        constexpr Kind kKinds[] = {Kind::kAu, Kind::kIff, Kind::kIff, Kind::kWave64, Kind::kCaf};
        judged = {};
        judged.kind = size > 0 ? kKinds[data[0] % 5] : SoundLayout::Kind::kIff;
        judged.bigEndian = size > 0 && data[0] % 2 == 0;
        judged.chunk = judged.start = 0;
        judged.size = size > 0 ? std::min<std::int64_t>(data[0] % 4, length) : 0;
        judged.unclosed = size > 0 && data[0] == 0xFF;
    }
    const std::int64_t from = judged.End();
    const std::int64_t following = length - from;
    const AfterSound walked = WhatFollows(
        judged,
        [&](std::int64_t offset, std::int64_t count) {
            if (offset < from || count < 0 || offset + count > length)
                __builtin_trap();
            return bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
        },
        following);
    FollowingBytes whole(judged);
    whole.Feed(bytes.data() + from, following);
    // Pieces of 1 to 16 bytes, passing over what the judge need not see.
    FollowingBytes pieces(judged);
    for (std::int64_t at = from; at < length;) {
        if (const std::int64_t unseen = std::min(pieces.Unseen(), length - at); unseen > 0 && at % 2 == 0) {
            pieces.Pass(unseen);
            at += unseen;
            continue;
        }
        const auto first = static_cast<unsigned char>(bytes[static_cast<std::size_t>(at)]);
        const std::int64_t piece = std::min<std::int64_t>(1 + first % 16, length - at);
        pieces.Feed(bytes.data() + at, piece);
        at += piece;
    }
    if (whole.Verdict() != walked || pieces.Verdict() != walked || whole.Count() != following ||
        pieces.Count() != following)
        __builtin_trap();
    if (walked == AfterSound::kMetadata && !whole.MayBeMetadata())
        __builtin_trap();
    return 0;
}
