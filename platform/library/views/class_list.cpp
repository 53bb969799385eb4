/*
 * Moves through the items of a class list one by one, taking values after a key and rejecting the
 * description through ThrowViewNullCheck when a needed value is missing or has the wrong kind.
 */
#include "platform/library/views/class_list.h"

#include "platform/library/views/plugin_view.h"
#include "platform/library/views/view_drawing.h"

const ViewItem& ClassListCursor::TakeItem()
{
    // A key at the end of the list with no value left after it lands here.
    if (AtEnd())
        ThrowViewNullCheck();
    return (*items)[position++];
}

std::int32_t ClassListCursor::TakeNumber()
{
    return ViewItemNumber(TakeItem());
}

std::string_view ClassListCursor::TakeText()
{
    const ViewItem& item = TakeItem();
    if (item.kind != ViewItemKind::kString)
        ThrowViewNullCheck();
    return item.text;
}

std::int16_t ClassListCursor::TakeFontNumber()
{
    const ViewItem& item = TakeItem();
    // A string is looked up as a font name; any other kind is read as a number and cut to 16 bits.
    if (item.kind == ViewItemKind::kString)
        return view_drawing::FontNumberOfName(item.text);
    return static_cast<std::int16_t>(ViewItemNumber(item));
}
