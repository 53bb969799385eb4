/*
 * Splits a "\n"-separated name list with ForEachVariant, which hands each non-empty variant to a
 * visitor until the visitor returns false; SelectName and LongName stop at their first match.
 */
#include "platform/library/name_list.h"

#include <algorithm>
#include <cstring>

#include "platform/toolbox/toolbox.h"

namespace {

template <typename Visit>
void ForEachVariant(std::string_view nameList, Visit visit)
{
    std::size_t start = 0;
    // Looping while start <= size also visits a final variant with no "\n" after it; for "ab\n"
    // the loop visits "ab", then finds an empty tail at 3 and ends at 4.
    while (start <= nameList.size()) {
        std::size_t end = nameList.find('\n', start);
        if (end == std::string_view::npos)
            end = nameList.size();
        if (end > start && !visit(nameList.substr(start, end - start)))
            return;
        start = end + 1;
    }
}

} // namespace

std::string SelectName(std::string_view nameList, std::int32_t maxLength)
{
    const std::size_t limit = static_cast<std::size_t>(std::max<std::int32_t>(maxLength, 0));
    std::string_view chosen;
    std::string_view last;
    ForEachVariant(nameList, [&](std::string_view variant) {
        last = variant;
        if (variant.size() <= limit) {
            chosen = variant;
            return false;
        }
        return true;
    });
    // A default view has null data, so this means no variant fit: "Long\nShort" with maxLength 3
    // gives "Sho".
    if (chosen.data() == nullptr)
        chosen = last.substr(0, std::min(limit, last.size()));
    return std::string(chosen);
}

std::string_view LongName(std::string_view nameList)
{
    std::string_view first;
    ForEachVariant(nameList, [&](std::string_view variant) {
        first = variant;
        return false;
    });
    return first;
}

void WriteLengthPrefixed(std::string_view text, unsigned char* destination)
{
    // The Toolbox conversion reads a NUL-terminated text; a NUL inside the name ends it there.
    char source[256];
    const std::size_t n = std::min<std::size_t>(text.size(), 255);
    std::memcpy(source, text.data(), n);
    source[n] = '\0';
    TbCToPascal(destination, source);
}
