#pragma once

// Four-character codes as the user reads and types them: 'tmAS' is 0x746d4153, first character most
// significant.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The four characters; a byte outside printable ASCII shows as '?'.
std::string FourCharText(std::uint32_t code);

// Exactly four printable characters (optionally between single quotes); nothing otherwise.
std::optional<std::uint32_t> ParseFourChar(std::string_view text);
