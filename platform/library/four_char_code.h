#pragma once

#include <cstdint>
#include <string>

// A 32-bit identifier written as four characters, the first one most significant:
// FourCharCode("Vltr") == 0x566c7472.
constexpr std::uint32_t FourCharCode(const char (&text)[5])
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

// The four characters of a code, most significant first.
inline std::string FourCharText(std::uint32_t code)
{
    return {static_cast<char>(code >> 24), static_cast<char>((code >> 16) & 0xff),
            static_cast<char>((code >> 8) & 0xff), static_cast<char>(code & 0xff)};
}
