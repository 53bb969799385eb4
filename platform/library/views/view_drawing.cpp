/*
 * Implements the shared view drawing steps on top of the Toolbox. Pictures are fetched for each
 * call and released by a scoped holder. Rectangles are filled or outlined in a given foreground
 * colour. One line of text is set up in the port's text settings, measured, and placed by its
 * alignment. Font names become numbers through a fixed table, and class-list numbers become 16-bit
 * colour components.
 */
#include "platform/library/views/view_drawing.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/library/views/view_geometry.h"
#include "platform/toolbox/toolbox.h"

namespace view_drawing {

namespace {

struct NamedFont {
    std::string_view name;
    std::int16_t number;
};

constexpr NamedFont kNamedFonts[] = {
    {"chicago", 0}, {"new york", 2}, {"geneva", 3}, {"monaco", 4}, {"times", 20}, {"helvetica", 21}, {"courier", 22},
};
constexpr std::int16_t kApplicationFont = 1;

// Compares byte by byte after tolower on an unsigned char, which keeps negative char values
// defined. The lengths are checked first, so std::equal never reads past the end of b.
bool SameWithoutCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Releases the fetched resource when it goes out of scope, so every return path in the drawing
// functions discards it. Copying is deleted so that the resource is discarded once.
struct PictureHandle {
    explicit PictureHandle(std::int32_t pictureId)
        : resource(TbFetchResource(kTbPictureType, static_cast<std::int16_t>(pictureId)))
    {
    }
    ~PictureHandle() { TbDiscardResource(resource); }
    PictureHandle(const PictureHandle&) = delete;
    PictureHandle& operator=(const PictureHandle&) = delete;

    TbResource* resource;
};

} // namespace

bool DrawPictureOrPlaceholder(std::int32_t pictureId, const TbRectangle& frame)
{
    const PictureHandle picture(pictureId);
    if (picture.resource == nullptr) {
        TbDrawPicturePlaceholder(pictureId, &frame);
        return false;
    }
    TbDrawPictureScaled(picture.resource, &frame);
    return true;
}

bool FindPictureSize(std::int32_t pictureId, int* width, int* height)
{
    const PictureHandle picture(pictureId);
    // The size query runs only when the resource was found.
    return picture.resource != nullptr && TbPictureSize(picture.resource, width, height);
}

void FillRectangle(const TbRectangle& r, const TbColour& colour)
{
    TbResetPen();
    TbSetForeground(&colour);
    TbFillRectangle(&r);
}

void FrameRectangle(const TbRectangle& r, const TbColour& colour)
{
    // An empty rectangle draws nothing. Otherwise four one-pixel strips are drawn: the top row,
    // the bottom row, the left column and the right column. For example, (0, 0, 3, 4) fills rows 0
    // and 2 and columns 0 and 3.
    if (TbRectangleIsEmpty(r))
        return;
    const auto top = r.top;
    const auto left = r.left;
    const auto bottom = r.bottom;
    const auto right = r.right;
    const auto lastRow = static_cast<std::int16_t>(bottom - 1);
    const auto lastColumn = static_cast<std::int16_t>(right - 1);
    FillRectangle(TbRectangle{top, left, static_cast<std::int16_t>(top + 1), right}, colour);
    FillRectangle(TbRectangle{lastRow, left, bottom, right}, colour);
    FillRectangle(TbRectangle{top, left, bottom, static_cast<std::int16_t>(left + 1)}, colour);
    FillRectangle(TbRectangle{top, lastColumn, bottom, right}, colour);
}

void DrawTextLine(std::string_view text, const TbRectangle& box, const TextStyle& style, int baseline)
{
    // Holds 255 characters plus the length byte. The substring cut matches TbCToPascal's own cap,
    // and a NUL inside the text ends it there because the conversion uses strlen.
    unsigned char shown[256];
    const std::string cut(text.substr(0, 255));
    TbCToPascal(shown, cut.c_str());

    TbSetTextFont(style.font);
    TbSetTextSize(style.size);
    TbSetTextStyle(style.face);
    // Transparent mode leaves the pixels behind the glyphs unpainted.
    TbSetTextMode(kTbModeTransparent);
    TbSetForeground(&style.colour);

    const int width = TbMeasureText(shown).width;
    // Flush left starts at the inset. Centred ignores the inset: a 60-wide box with 30 pixels of
    // text starts 15 pixels in. Flush right ends inset pixels before the right edge.
    int left = box.left + style.inset;
    if (style.alignment == TextAlignment::kCentered)
        left = box.left + (view_geometry::Width(box) - width) / 2;
    else if (style.alignment == TextAlignment::kFlushRight)
        left = box.right - style.inset - width;
    TbPlacePen(left, baseline);
    TbDrawText(shown);
}

std::int16_t FontNumberOfName(std::string_view name)
{
    for (const NamedFont& font : kNamedFonts)
        if (SameWithoutCase(font.name, name))
            return font.number;
    return kApplicationFont;
}

std::uint16_t ColourComponent(std::int32_t number)
{
    // The number is made unsigned before the shift, so a negative number shifts without undefined
    // behaviour. For example, -1 gives 0xffffff00, which keeps 0xff00.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(number) << 8);
}

} // namespace view_drawing
