/*
 * Two picture view kinds read one picture number each from their class list and draw it over their
 * whole rectangle through the shared DrawViewPicture helper. Each InitFromItemParse runs the base
 * CCustomView parse first, then takes the class list from the same parse state; when no list
 * follows, the picture number stays 0. Drawing opens resource access around a drawing pair, so the
 * picture is read while the module's resources are open and is clipped to the region.
 */
#include "platform/library/views/picture_views.h"

#include <new>

#include "platform/library/view_language/view_language.h"
#include "platform/library/views/class_list.h"
#include "platform/library/views/view_drawing.h"

void DrawViewPicture(CCustomView& view, std::int32_t pictureId, const TbRectangle* region)
{
    // Resource access opens before the drawing pair and closes after it, so the two pairs nest and
    // are closed in reverse order.
    view.BeginResourceAccess();
    view.BeginDrawing(region);
    view_drawing::DrawPictureOrPlaceholder(pictureId, view.GetBounds());
    view.EndDrawing();
    view.EndResourceAccess();
}

// --- CBackgroundPictView ---------------------------------------------------------------------------

CPlugInView* CBackgroundPictView::Create()
{
    return new (std::nothrow) CBackgroundPictView;
}

void CBackgroundPictView::InitFromItemParse(ViewParseState& state)
{
    CCustomView::InitFromItemParse(state);
    const ViewItem* classList = state.TakeList();
    if (classList == nullptr)
        return;
    // Only PictureID takes a number; when it appears twice, the later value wins.
    for (ClassListCursor cursor(*classList); !cursor.AtEnd();) {
        if (ClassListCursor::IsKey(cursor.NextKey(), "PictureID"))
            pictureId = cursor.TakeNumber();
    }
}

void CBackgroundPictView::Draw(const TbRectangle* region)
{
    DrawViewPicture(*this, pictureId, region);
}

// --- CPictureView ----------------------------------------------------------------------------------

CPlugInView* CPictureView::Create()
{
    return new (std::nothrow) CPictureView;
}

void CPictureView::InitFromItemParse(ViewParseState& state)
{
    CCustomView::InitFromItemParse(state);
    const ViewItem* classList = state.TakeList();
    if (classList == nullptr)
        return;
    for (ClassListCursor cursor(*classList); !cursor.AtEnd();) {
        const ViewItem& key = cursor.NextKey();
        // The clicked and disabled numbers are taken so the cursor moves past them, but no field
        // keeps them.
        if (ClassListCursor::IsKeyword(key, kKeywordNormal))
            normalPicture = cursor.TakeNumber();
        else if (ClassListCursor::IsKeyword(key, kKeywordClicked) || ClassListCursor::IsKeyword(key, kKeywordDisabled))
            cursor.TakeNumber();
    }
}

void CPictureView::Draw(const TbRectangle* region)
{
    DrawViewPicture(*this, normalPicture, region);
}
