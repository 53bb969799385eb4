/*
 * Reads the text editor's class list into a text style, a background picture and a baseline, and
 * draws the control's value text over that picture. Alignment names are resolved through a fixed
 * three-entry table.
 */
#include "platform/library/views/pict_text_editor.h"

#include <new>

#include "platform/library/views/class_list.h"

namespace {

struct NamedAlignment {
    std::string_view name;
    view_drawing::TextAlignment alignment;
};

// The names are matched exactly and case-sensitively.
constexpr NamedAlignment kAlignments[] = {
    {"centered", view_drawing::TextAlignment::kCentered},
    {"flushLeft", view_drawing::TextAlignment::kFlushLeft},
    {"flushRight", view_drawing::TextAlignment::kFlushRight},
};

} // namespace

view_drawing::TextAlignment ReadTextAlignment(std::string_view name)
{
    for (const NamedAlignment& entry : kAlignments)
        if (entry.name == name)
            return entry.alignment;
    // Reached only for a name that is not in the table.
    ThrowViewNullCheck();
}

CPlugInView* CPictBackgroundTextEditor::Create()
{
    return new (std::nothrow) CPictBackgroundTextEditor;
}

void CPictBackgroundTextEditor::ReadClassList(const ViewItem& list)
{
    // Keys that are not known are skipped one item at a time, as in the other class lists.
    for (ClassListCursor cursor(list); !cursor.AtEnd();) {
        const ViewItem& key = cursor.NextKey();
        if (ClassListCursor::IsKey(key, "BackgroundPictID")) {
            backgroundPicture = cursor.TakeNumber();
        } else if (ClassListCursor::IsKey(key, "TextColor")) {
            // Three numbers are taken in red, green, blue order; a list that ends before the third
            // rejects the description.
            style.colour.red = view_drawing::ColourComponent(cursor.TakeNumber());
            style.colour.green = view_drawing::ColourComponent(cursor.TakeNumber());
            style.colour.blue = view_drawing::ColourComponent(cursor.TakeNumber());
        } else if (ClassListCursor::IsKey(key, "TextAlignment")) {
            style.alignment = ReadTextAlignment(cursor.TakeText());
        } else if (ClassListCursor::IsKey(key, "TextFont")) {
            // Accepts either a font name or a font number.
            style.font = cursor.TakeFontNumber();
        } else if (ClassListCursor::IsKey(key, "TextSize")) {
            style.size = static_cast<std::int16_t>(cursor.TakeNumber());
        } else if (ClassListCursor::IsKey(key, "Baseline")) {
            baseline = cursor.TakeNumber();
        } else if (ClassListCursor::IsKey(key, "TextFace")) {
            style.face = static_cast<std::int16_t>(cursor.TakeNumber());
        } else if (ClassListCursor::IsKey(key, "HorizontalOffset")) {
            style.inset = cursor.TakeNumber();
        } else if (ClassListCursor::IsKey(key, "EnableHighlight")) {
            // The value is read and thrown away, so it is never taken for a key.
            cursor.TakeNumber();
        }
    }
}

void CPictBackgroundTextEditor::Draw(const TbRectangle* region)
{
    const TbRectangle bounds = GetBounds();
    // The module's resource file stays current for the background picture lookup, and the nesting
    // of Begin and End calls keeps it balanced.
    BeginResourceAccess();
    BeginDrawing(region);
    // The picture is drawn before the text, so the text lands on top of it.
    view_drawing::DrawPictureOrPlaceholder(backgroundPicture, bounds);
    // The baseline is measured up from the box's bottom: a bottom of 40 with the default 3 puts
    // the baseline at 37.
    view_drawing::DrawTextLine(GetValueText(), bounds, style, bounds.bottom - baseline);
    EndDrawing();
    EndResourceAccess();
}
