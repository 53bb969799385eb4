/*
 * Draws and toggles a two-picture button bound to one control. ReadClassList stores the base
 * picture ID, IsOn derives the state from the control that Draw and TrackMouse both use, and
 * clicks change the value only through ChangeControlValue.
 */
#include "platform/library/views/pict_button.h"

#include <new>

#include "platform/library/plugin_control.h"
#include "platform/library/views/class_list.h"
#include "platform/library/views/view_drawing.h"
#include "platform/toolbox/toolbox.h"

CPlugInView* CPictButton::Create()
{
    return new (std::nothrow) CPictButton;
}

void CPictButton::ReadClassList(const ViewItem& list)
{
    for (ClassListCursor cursor(list); !cursor.AtEnd();) {
        // Only "BasePictureID" is taken. Every other item is passed over one at a time, so its
        // values are tested as keys in turn.
        if (ClassListCursor::IsKey(cursor.NextKey(), "BasePictureID"))
            basePicture = cursor.TakeNumber();
    }
}

bool CPictButton::IsOn() const
{
    const CPluginControl* control = GetControl();
    if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control))
        return discrete->GetValueIndex() != discrete->GetMinIndex();
    // An unbound button is off; a continuous control is on from the midpoint of its range upward.
    return control != nullptr && GetValueFraction() >= 0.5;
}

void CPictButton::Draw(const TbRectangle* region)
{
    const bool on = IsOn();
    const TbRectangle bounds = GetBounds();
    BeginResourceAccess();
    BeginDrawing(region);
    int width = 0;
    int height = 0;
    // With base 200, the on state looks up picture 201.
    const std::int32_t picture = basePicture + (on ? 1 : 0);
    if (view_drawing::FindPictureSize(picture, &width, &height))
        view_drawing::DrawPictureOrPlaceholder(picture, bounds);
    else if (on)
        TbDrawPicturePlaceholder(basePicture, &bounds);
    else
        view_drawing::FrameRectangle(bounds, TbPlaceholderOutline(basePicture));
    EndDrawing();
    EndResourceAccess();
}

void CPictButton::TrackMouse()
{
    const CPluginControl* control = GetControl();
    if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control)) {
        const std::int32_t index = discrete->GetValueIndex();
        // Steps to the next index, and from the last index back to the first, so a two-item switch
        // simply flips.
        const std::int32_t next = index < discrete->GetMaxIndex() ? index + 1 : discrete->GetMinIndex();
        ChangeControlValue(discrete->IndexToControlValue(next));
    } else if (control != nullptr) {
        ChangeControlValue(ValueAtFraction(IsOn() ? 0.0 : 1.0));
    }
    // The rest of the press is followed to its release without any further change.
    while (TbMouseButtonHeld() != 0) {
    }
}
