/*
 * Holds the base view's set-up and the nested switching of resource files that the drawing views
 * wrap around their picture lookups. It also holds the grey root view used when an editor has no
 * dialog resource.
 */
#include "platform/library/views/custom_view.h"

#include <new>

#include "platform/library/module_state.h"
#include "platform/library/view_language/view_language.h"
#include "platform/library/views/view_drawing.h"
#include "platform/toolbox/toolbox.h"

namespace {

// Components are 16-bit, so 0xc000 is three quarters of full intensity.
constexpr TbColour kWindowGrey{0xc000, 0xc000, 0xc000};

} // namespace

CCustomView::CCustomView()
{
    // Makes the standard keywords exist before any description this view reads is resolved.
    ModuleViewRegistry().AddStandardNames();
}

CCustomView::~CCustomView() = default;

void CCustomView::SetSize(std::int16_t width, std::int16_t height)
{
    ViewItemRecord record;
    // The rectangle is inclusive: a width of 200 gives a right edge of 199.
    record.rect = TbRectangle{0, 0, static_cast<std::int16_t>(height - 1), static_cast<std::int16_t>(width - 1)};
    record.active = IsActive();
    SetViewRect(record);
}

void CCustomView::InitFromItemParse(ViewParseState& state)
{
    CPlugInView::InitFromItemParse(state);
    const ViewListReader list(*ViewNullCheck(state.TakeList()));
    // A missing first list, or a list without a number at index 0, rejects the description.
    SetID(static_cast<std::uint32_t>(*ViewNullCheck(list.NumberAt(0))));
}

void CCustomView::BeginResourceAccess()
{
    // Only the outermost Begin saves the previous file; nested calls just reselect the module's
    // file.
    if (resourceAccessDepth_++ == 0)
        previousResourceFile_ = TbCurrentResourceFile();
    TbUseResourceFile(GetModuleResourceFile());
}

void CCustomView::EndResourceAccess()
{
    // An End with no matching Begin does nothing, so the depth never goes below zero.
    if (resourceAccessDepth_ == 0)
        return;
    if (--resourceAccessDepth_ == 0)
        TbUseResourceFile(previousResourceFile_);
}

CNoResourceView* CNoResourceView::Create()
{
    return new (std::nothrow) CNoResourceView;
}

void CNoResourceView::Draw(const TbRectangle* region)
{
    BeginDrawing(region);
    view_drawing::FillRectangle(GetVisibleBounds(), kWindowGrey);
    EndDrawing();
}
