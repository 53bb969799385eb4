/*
 * Converts between a 32-bit code and its four characters, most significant byte first. Parsing
 * accepts an optional single-quoted form and rejects any byte outside printable ASCII.
 */
#include "host/four_char.h"

std::string FourCharText(std::uint32_t code)
{
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        // For i = 0 the shift is 24, so 0x746d4153 yields 't' in the first position.
        const auto c = static_cast<unsigned char>(code >> (24 - 8 * i));
        if (c >= 0x20 && c < 0x7f)
            text[static_cast<std::size_t>(i)] = static_cast<char>(c);
    }
    return text;
}

std::optional<std::uint32_t> ParseFourChar(std::string_view text)
{
    if (text.size() == 6 && text.front() == '\'' && text.back() == '\'')
        text = text.substr(1, 4);
    if (text.size() != 4)
        return std::nullopt;
    std::uint32_t code = 0;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x7f)
            return std::nullopt;
        code = (code << 8) | c;
    }
    return code;
}
