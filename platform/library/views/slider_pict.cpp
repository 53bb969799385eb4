/*
 * Implements a slider drawn from two pictures. The class list picks the track and knob pictures
 * and the reverse and groove flags, and all geometry is recomputed from the current rectangle on
 * each call. FindKnobSize gives the knob's size along and across the track, and KnobRectAt turns a
 * value fraction into the knob's rectangle; Draw and TrackMouse build on both. Knob sizes come
 * from the picture resource, so FindKnobSize runs inside a resource access pair. TrackMouse maps
 * each mouse position back to a fraction and sends it through ChangeControlValue until the button
 * is released.
 */
#include "platform/library/views/slider_pict.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/library/view_language/view_language.h"
#include "platform/library/views/class_list.h"
#include "platform/library/views/view_drawing.h"
#include "platform/library/views/view_geometry.h"
#include "platform/toolbox/toolbox.h"

using view_geometry::Height;
using view_geometry::Width;

namespace {

constexpr TbColour kGrooveColour{0x3000, 0x3000, 0x3000};
constexpr int kGrooveWidth = 2;
constexpr int kMinimumKnobLength = 4;

// Narrows int pixel values into the 16-bit rectangle fields.
std::int16_t To16(int value)
{
    return view_geometry::Clamp16(value);
}

} // namespace

CPlugInView* CSliderPictControlEditor::Create()
{
    return new (std::nothrow) CSliderPictControlEditor;
}

void CSliderPictControlEditor::ReadClassList(const ViewItem& list)
{
    for (ClassListCursor cursor(list); !cursor.AtEnd();) {
        const ViewItem& key = cursor.NextKey();
        // Only these keywords are acted on; KnobClickWidth's number is taken and dropped.
        if (ClassListCursor::IsKeyword(key, kKeywordSliderId))
            sliderPicture = cursor.TakeNumber();
        else if (ClassListCursor::IsKeyword(key, kKeywordKnobId))
            knobPicture = cursor.TakeNumber();
        else if (ClassListCursor::IsKeyword(key, kKeywordReverse))
            reversed = true;
        else if (ClassListCursor::IsKeyword(key, kKeywordNoGroove))
            groove = false;
        else if (ClassListCursor::IsKeyword(key, kKeywordKnobClickWidth))
            cursor.TakeNumber();
    }
}

bool CSliderPictControlEditor::IsVertical() const
{
    const TbRectangle bounds = GetBounds();
    // A square view counts as vertical.
    return Height(bounds) >= Width(bounds);
}

void CSliderPictControlEditor::FindKnobSize(int* along, int* across)
{
    const TbRectangle bounds = GetBounds();
    const bool vertical = IsVertical();
    // An inverted rectangle gives a negative size, which becomes 0 here.
    const int length = std::max(0, vertical ? Height(bounds) : Width(bounds));
    const int breadth = std::max(0, vertical ? Width(bounds) : Height(bounds));
    int width = 0;
    int height = 0;
    // Without a knob picture, a vertical slider 20 wide gets a knob 10 along and 20 across; one 6
    // wide gets 4 along, because the minimum beats 3.
    if (view_drawing::FindPictureSize(knobPicture, &width, &height)) {
        *along = vertical ? height : width;
        *across = vertical ? width : height;
    } else {
        *along = std::max(kMinimumKnobLength, breadth / 2);
        *across = breadth;
    }
    *along = std::min(*along, length);
    *across = std::min(*across, breadth);
}

TbRectangle CSliderPictControlEditor::KnobRectAt(double fraction)
{
    int along = 0;
    int across = 0;
    FindKnobSize(&along, &across);
    const TbRectangle bounds = GetBounds();
    if (IsVertical()) {
        const int travel = Height(bounds) - along;
        // Vertical sliders put fraction 0 at the bottom unless reversed: for height 100, knob 10
        // and fraction 0.25, the travel is 90 and top is bounds.top plus lround(67.5), that is 68.
        const int top = bounds.top + static_cast<int>(std::lround((reversed ? fraction : 1.0 - fraction) * travel));
        // Centred across the track; an odd leftover pixel falls on the far side because integer
        // division rounds down.
        const int left = bounds.left + (Width(bounds) - across) / 2;
        return TbRectangle{To16(top), To16(left), To16(top + along), To16(left + across)};
    }
    const int travel = Width(bounds) - along;
    // Horizontal sliders put fraction 0 at the left unless reversed.
    const int left = bounds.left + static_cast<int>(std::lround((reversed ? 1.0 - fraction : fraction) * travel));
    const int top = bounds.top + (Height(bounds) - across) / 2;
    return TbRectangle{To16(top), To16(left), To16(top + across), To16(left + along)};
}

TbRectangle CSliderPictControlEditor::GetKnobRect()
{
    // This opens its own resource access for the knob picture's size, which nests inside Draw's
    // access when Draw calls it.
    BeginResourceAccess();
    const TbRectangle knob = KnobRectAt(GetValueFraction());
    EndResourceAccess();
    return knob;
}

void CSliderPictControlEditor::Draw(const TbRectangle* region)
{
    BeginResourceAccess();
    BeginDrawing(region);
    const TbRectangle bounds = GetBounds();
    view_drawing::DrawPictureOrPlaceholder(sliderPicture, bounds);
    const TbRectangle knob = GetKnobRect();
    if (groove) {
        int along = 0;
        int across = 0;
        FindKnobSize(&along, &across);
        // The groove runs from half a knob in at each end, 2 pixels wide and centred; a vertical
        // slider 20 wide with a 10-pixel knob gets left + 9 to left + 11, from top + 5 to bottom -
        // 5.
        const TbRectangle line = IsVertical()
            ? TbRectangle{To16(bounds.top + along / 2), To16(bounds.left + (Width(bounds) - kGrooveWidth) / 2),
                          To16(bounds.bottom - along / 2), To16(bounds.left + (Width(bounds) + kGrooveWidth) / 2)}
            : TbRectangle{To16(bounds.top + (Height(bounds) - kGrooveWidth) / 2), To16(bounds.left + along / 2),
                          To16(bounds.top + (Height(bounds) + kGrooveWidth) / 2), To16(bounds.right - along / 2)};
        // The groove is drawn after the track and before the knob, so the knob covers it.
        view_drawing::FillRectangle(line, kGrooveColour);
    }
    view_drawing::DrawPictureOrPlaceholder(knobPicture, knob);
    EndDrawing();
    EndResourceAccess();
}

void CSliderPictControlEditor::TrackMouse()
{
    int along = 0;
    int across = 0;
    BeginResourceAccess();
    FindKnobSize(&along, &across);
    EndResourceAccess();

    const TbRectangle bounds = GetBounds();
    const bool vertical = IsVertical();
    // A travel of zero or less means the knob fills the track; the loop then only waits for
    // release and changes nothing.
    const int travel = (vertical ? Height(bounds) : Width(bounds)) - along;
    do {
        TbPoint mouse;
        // The position is read inside a drawing pair, so it comes in window coordinates like the
        // bounds.
        BeginDrawing();
        TbMousePosition(&mouse);
        EndDrawing();
        // In a do-while, continue jumps to the button test, so the loop keeps polling.
        if (travel <= 0)
            continue;
        // The knob's centre under the mouse, as a share of the travel from the top or the left.
        const double fromStart = vertical ? (mouse.v - bounds.top - along / 2.0) / travel
                                          : (mouse.h - bounds.left - along / 2.0) / travel;
        // The share is measured from the top or left; it is inverted when that end is not fraction
        // 0. With vertical not reversed, a mouse at the top gives fraction 1.
        const bool startIsZero = vertical ? reversed : !reversed;
        // The clamp pins the knob at the ends when the mouse leaves the track.
        const double fraction = std::clamp(startIsZero ? fromStart : 1.0 - fromStart, 0.0, 1.0);
        ChangeControlValue(ValueAtFraction(fraction));
    } while (TbMouseButtonHeld() != 0);
}
