// An RF64's, Wave64's, CAF's or Ogg stream's bytes are outside input: whatever they hold, reading
// what they state about their length asks for no bytes before the input, and what it shows
// libsndfile lies within it.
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
    FlacDecoderStop(bytes);
    return 0;
}
