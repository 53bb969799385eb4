#pragma once

// Reading a class list: a row of keys, each followed by its values. Keys are strings
// ("PictureID") or registered keywords (SliderID); the standard views take the keys they know and
// skip every other item. A key without the values it needs rejects the description (the
// library's null check, kViewNullCheckError).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/library/view_language/view_language.h"

class ClassListCursor {
public:
    explicit ClassListCursor(const ViewItem& list) : items(&list.items) {}

    bool AtEnd() const { return position >= items->size(); }
    // The next item, taken as a key.
    const ViewItem& NextKey() { return (*items)[position++]; }

    // The next item as a number, whatever its kind (ViewItemNumber).
    std::int32_t TakeNumber();
    // The next item, which must be a string.
    std::string_view TakeText();
    // The next item as a font: a name (view_drawing::FontNumberOfName) or a number.
    std::int16_t TakeFontNumber();
    // The next item, which must be there.
    const ViewItem& TakeItem();

    static bool IsKey(const ViewItem& item, std::string_view key)
    {
        return item.kind == ViewItemKind::kString && item.text == key;
    }
    static bool IsKeyword(const ViewItem& item, std::int32_t keyword)
    {
        return item.kind == ViewItemKind::kKeyword && item.number == keyword;
    }

private:
    const std::vector<ViewItem>* items;
    std::size_t position = 0;
};
