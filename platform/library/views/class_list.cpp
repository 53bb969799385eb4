#include "platform/library/views/class_list.h"

#include "platform/library/views/plugin_view.h"

const ViewItem& ClassListCursor::TakeItem()
{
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
