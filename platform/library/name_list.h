#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A name list holds several lengths of one name, longest first, separated by "\n"
// ("Veltran Audio Technologies\nVeltran"). Empty variants, such as the one a trailing "\n"
// would make, are not names: they are skipped.

// The name of at most maxLength characters: the first variant that fits, else the last variant
// cut to maxLength. A negative maximum counts as 0.
std::string SelectName(std::string_view nameList, std::int32_t maxLength);

// The first (longest) variant: the name that page tables and settings paths use.
std::string_view LongName(std::string_view nameList);

// Writes a text as a length-prefixed text into a buffer of 256 bytes, cut to 255 characters.
void WriteLengthPrefixed(std::string_view text, unsigned char* destination);
