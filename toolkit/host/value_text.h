#pragma once

// Value texts as every plug-in's process hands them to the host. Header only, so that a
// plug-in needs nothing beyond the library it already links.
//
// Threads: the host's user-interface thread.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/toolbox/toolbox.h"

// Puts a formatted value text into the host's buffer of `length` bytes as a length-prefixed
// text, cut to length - 1 characters when it has length characters or more. A length of 0 or
// less leaves the buffer untouched: it has no room even for the length byte.
inline void WriteValueText(const char* shown, unsigned char* text, std::int32_t length)
{
    if (text == nullptr || length <= 0)
        return;
    char cut[256];
    const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(length) - 1, sizeof cut - 1);
    const std::size_t n = std::min(std::strlen(shown), room);
    std::memcpy(cut, shown, n);
    cut[n] = '\0';
    TbCToPascal(text, cut);
}

// Typed entry: the number at the start of the text (after blanks) as scanf's "%f" reads it, or
// nothing when there is none. strtof rather than sscanf, whose behaviour on a number beyond the
// float range is undefined: such a number reads as an infinity.
inline std::optional<float> ReadEnteredReal(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    char* end = nullptr;
    const float number = std::strtof(text, &end);
    return end != text ? std::optional<float>(number) : std::nullopt;
}

// Typed entry: the whole number at the start of the text as scanf's "%d" reads it ("12.7" reads
// 12), or nothing when there is none. A number beyond the 32-bit range reads as its nearest end.
inline std::optional<std::int32_t> ReadEnteredWhole(const char* text)
{
    if (text == nullptr)
        return std::nullopt;
    char* end = nullptr;
    const long long number = std::strtoll(text, &end, 10);
    if (end == text)
        return std::nullopt;
    return static_cast<std::int32_t>(std::clamp<long long>(number, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}
