// An RF64's, Wave64's, CAF's or Ogg stream's bytes are outside input: whatever they hold, reading
// what they state about their length asks for no bytes before the input, what it shows libsndfile
// lies within it, and the judge of what follows the stated samples reads only the bytes after them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/stated_length.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const auto length = static_cast<std::int64_t>(size);
    const StatedLength stated = ReadStatedLength(
        [&](std::int64_t offset, std::int64_t count) {
            if (offset < 0 || count < 0)
                __builtin_trap();
            return offset < length ? bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count))
                                   : std::string();
        },
        length);
    if (stated.Found() && stated.container != StatedLength::Container::kOgg && stated.start < 0)
        __builtin_trap();
    if (stated.MissingBytes() < 0 || (stated.size && *stated.size < 0))
        __builtin_trap();
    if (const auto shown = stated.CafSizeLibsndfileTakes();
        shown && (*shown < 0 || stated.sizeField + 8 + *shown > length))
        __builtin_trap();
    // The judge of what follows the stated samples reads only the bytes after them.
    if (const SoundLayout layout = stated.Layout(); layout.Found()) {
        if (layout.start != stated.start || layout.size < 0)
            __builtin_trap();
        if (layout.End() <= length)
            WhatFollows(
                layout,
                [&](std::int64_t offset, std::int64_t count) {
                    if (offset < layout.End() || count < 0 || offset + count > length)
                        __builtin_trap();
                    return bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
                },
                length - layout.End());
    }
    const auto amid = SamplesAmidHeaderCopies(
        [&](std::int64_t offset, std::int64_t count) {
            if (offset < 0 || count < 0)
                __builtin_trap();
            return offset < length ? bytes.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(count))
                                   : std::string();
        },
        stated);
    if (amid && (amid->start <= stated.start || amid->start > length ||
                 (amid->size && (*amid->size < 0 || amid->start + *amid->size > length))))
        __builtin_trap();
    FlacDecoderStop(bytes);
    return 0;
}
