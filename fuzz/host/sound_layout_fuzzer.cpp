// The first bytes of a WAV, AIFF or AU are outside input: whatever they hold, the layout read from
// them lies where they say, and judging what follows it reads nothing past what it is given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/sound_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const SoundLayout layout = ReadSoundLayout([&](std::int64_t offset, std::int64_t count) {
        if (offset < 0 || count < 0)
            __builtin_trap();
        return offset < static_cast<std::int64_t>(size)
                   ? bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count))
                   : std::string();
    });
    if (layout.Found() && (layout.chunk < 0 || layout.size < 0 || layout.start < layout.chunk))
        __builtin_trap();
    layout.BlockCodedFrames();
    if (layout.SizeLibsndfileTakes() > layout.size)
        __builtin_trap();
    const std::string after = bytes.substr(0, std::min<std::size_t>(size, kFollowingBytesSeen));
    WhatFollows(layout, after, static_cast<std::int64_t>(size));
    WhatFollows(layout, after, INT64_MAX);
    return 0;
}
