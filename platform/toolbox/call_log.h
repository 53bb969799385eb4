#pragma once

// Optional log of imported calls, for tests: ordinal and arguments (points and rectangles
// flattened in their field order, colours as three components, texts as their length). Off by
// default. The clock (521) and the text conversion (7186) are not logged.

#include <cstdint>
#include <vector>

struct TbLoggedCall {
    int ordinal;
    std::vector<std::int32_t> arguments;

    friend bool operator==(const TbLoggedCall&, const TbLoggedCall&) = default;
};

void TbEnableCallLog(bool on);
void TbClearCallLog();
const std::vector<TbLoggedCall>& TbCallLog();
