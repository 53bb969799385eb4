// What the user types after --set NAME= is outside input: whatever the text, it reads as a finite
// number with a half step of at least 0 (typed for a control in a unit: a finite number), or as
// nothing, without reading past its end.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/control_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto number = ParseDisplayNumber(text))
        if (!std::isfinite(number->value) || !(number->halfStep >= 0) || number->unit.size() > text.size())
            __builtin_trap();
    // The same text typed for a control in each unit the host gives controls.
    for (const char* unit : {"", "dB", "Hz", "ms", "%", ":1"})
        if (const auto typed = ParseTypedNumber(text, unit); typed && !std::isfinite(*typed))
            __builtin_trap();
    return 0;
}
