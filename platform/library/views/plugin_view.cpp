/*
 * Builds and runs the view tree. AddSubViewFromDescription parses a layout row and falls back to a
 * static text box when parsing or list reading fails, and AddSubView nests the result under the
 * first subview whose rectangle holds it. Redrawing walks from a view down through its subviews.
 * Each drawing pair saves and restores the drawing state on one file-level stack that all views
 * share. Only the root owns the port, so every view finds it by climbing parent links; clicks
 * descend through rectangles and climb back past inactive views.
 */
#include "platform/library/views/plugin_view.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/library/dae_error.h"
#include "platform/library/view_language/view_language.h"
#include "platform/library/views/static_text_view.h"
#include "platform/library/views/view_geometry.h"
#include "platform/toolbox/toolbox.h"

using view_geometry::Clamp16;

namespace {

// The drawing states that BeginDrawing saved, innermost last. Fixed storage, so that the stack
// needs no construction at load; pairs nested deeper than this still draw, but the states of
// the extra levels are not kept and their EndDrawing restores nothing.
constexpr std::size_t kMaxDrawingDepth = 32;
constinit std::array<TbDrawingState, kMaxDrawingDepth> g_savedStates{};
// Counts every open BeginDrawing, including those past the stack's end, so EndDrawing can tell
// which levels have a saved state.
constinit std::size_t g_drawingDepth = 0;

// Far enough right that no window of 16-bit coordinates reaches it.
constexpr int kOffscreenShift = 16384;

} // namespace

void ThrowViewNullCheck()
{
    throw CDAEError(kViewNullCheckError);
}

CPlugInView::CPlugInView() = default;

CPlugInView::~CPlugInView() = default;

// --- The tree ----------------------------------------------------------------------------------------

CPlugInView* CPlugInView::AddSubViewFromDescription(const char* description, int left, int top, int width,
                                                    int height, bool isActive)
{
    // A null description becomes empty text, so the fallback box still has a string to hold.
    const std::string text = description != nullptr ? description : "";
    ViewItemRecord record;
    // The sums are formed in long long, so a large top plus height cannot overflow int before
    // Clamp16 limits it; the fields go in top, left, bottom, right order.
    record.rect = TbRectangle{Clamp16(top), Clamp16(left), Clamp16(static_cast<long long>(top) + height),
                              Clamp16(static_cast<long long>(left) + width)};
    record.active = isActive;

    std::unique_ptr<CPlugInView> view;
    const ViewParseResult parsed = ParseViewDescription(text);
    if (parsed.Parsed()) {
        // A null creator or a null view throws past this method, because it is outside the try;
        // only a CDAEError from InitFromItemParse leads to the text fallback.
        const ViewCreator create = ViewNullCheck(parsed.description.creator);
        view.reset(ViewNullCheck(create()));
        // The rectangle is set before the lists are read, so a kind can use its rectangle while
        // reading them.
        view->SetViewRect(record);
        ViewParseState state(parsed.description);
        try {
            view->InitFromItemParse(state);
        } catch (const CDAEError&) {
            // The partly read view is deleted here, and the static text view below takes its
            // place.
            view.reset();
        }
    }
    if (!view) {
        view = std::make_unique<CStaticTextView>(text);
        view->SetViewRect(record);
    }
    return AddSubView(std::move(view));
}

CPlugInView* CPlugInView::AddSubView(std::unique_ptr<CPlugInView> view)
{
    // Descends one level at a time, and the first holding subview wins at each level; for example,
    // a background added first with the whole window's rectangle becomes the container of every
    // later view it holds.
    CPlugInView* container = this;
    for (;;) {
        const auto holder = std::find_if(container->subviews_.begin(), container->subviews_.end(),
                                         [&](const auto& subview) { return view_geometry::Holds(subview->rect_, view->rect_); });
        if (holder == container->subviews_.end())
            break;
        container = holder->get();
    }
    return container->AppendSubview(std::move(view));
}

CPlugInView* CPlugInView::AppendSubview(std::unique_ptr<CPlugInView> view)
{
    // The parent link lets GetDrawingPort and GetVisibleBounds climb to the root.
    view->parent_ = this;
    subviews_.push_back(std::move(view));
    return subviews_.back().get();
}

CPlugInView* CPlugInView::FindSubviewById(std::uint32_t viewId) const
{
    for (const auto& subview : subviews_) {
        if (subview->id_ == viewId)
            return subview.get();
        // The search is depth first: a match deep inside an earlier subview beats a later sibling,
        // and this view's own ID is never compared.
        if (CPlugInView* found = subview->FindSubviewById(viewId))
            return found;
    }
    return nullptr;
}

// --- Placement ---------------------------------------------------------------------------------------

void CPlugInView::SetViewRect(const ViewItemRecord& record)
{
    rect_ = record.rect;
    active_ = record.active;
}

TbRectangle CPlugInView::GetVisibleBounds() const
{
    // For example, a root rectangle of {0, 0, 99, 199} yields visible bounds of {0, 0, 100, 200}.
    if (parent_ == nullptr) {
        // A root's rectangle names its last row and column (CCustomView::SetSize).
        return TbRectangle{rect_.top, rect_.left, Clamp16(rect_.bottom + 1LL), Clamp16(rect_.right + 1LL)};
    }
    // The recursion intersects every ancestor's rectangle up to the root, so any part of a view
    // outside its parent is cut off.
    return view_geometry::Intersection(rect_, parent_->GetVisibleBounds());
}

void CPlugInView::MoveOffscreen()
{
    // Only the horizontal position changes; the whole subtree moves together, so nested views stay
    // inside their parent.
    OffsetTree(kOffscreenShift, 0);
}

void CPlugInView::OffsetTree(int dh, int dv)
{
    rect_ = view_geometry::Offset(rect_, dh, dv);
    for (auto& subview : subviews_)
        subview->OffsetTree(dh, dv);
}

void CPlugInView::InitFromItemParse(ViewParseState&)
{
}

// --- Drawing -----------------------------------------------------------------------------------------

TbPort* CPlugInView::GetDrawingPort() const
{
    const CPlugInView* root = this;
    while (root->parent_ != nullptr)
        root = root->parent_;
    return root->window_.get();
}

void CPlugInView::Draw(const TbRectangle*)
{
}

void CPlugInView::RedrawInRegion(const TbRectangle* region)
{
    if (!HasDrawingPort())
        return;
    // When the region misses this view, its subviews are skipped too; their visible bounds lie
    // within this view's, so they would miss it as well.
    if (region != nullptr && TbRectangleIsEmpty(view_geometry::Intersection(GetVisibleBounds(), *region)))
        return;
    Draw(region);
    for (auto& subview : subviews_)
        subview->RedrawInRegion(region);
}

void CPlugInView::BeginDrawing(const TbRectangle* region)
{
    // Past 32 levels no state is saved, but the depth still grows, which keeps later EndDrawing
    // calls balanced.
    if (g_drawingDepth < kMaxDrawingDepth)
        g_savedStates[g_drawingDepth] = TbSaveDrawingState();
    ++g_drawingDepth;

    TbPort* port = GetDrawingPort();
    TbSetCurrentPort(port);
    // With no port, the depth has already grown, so the matching EndDrawing is still required.
    if (port == nullptr)
        return;
    TbRectangle clip = GetVisibleBounds();
    if (region != nullptr)
        clip = view_geometry::Intersection(clip, *region);
    // A zero origin makes port coordinates equal window pixels, the same coordinates as view
    // rectangles.
    port->origin = TbPoint{};
    port->clip = clip;
}

void CPlugInView::EndDrawing()
{
    // An EndDrawing without a matching BeginDrawing is ignored instead of wrapping the unsigned
    // depth.
    if (g_drawingDepth == 0)
        return;
    --g_drawingDepth;
    // Levels past the stack saved nothing, so they restore nothing.
    if (g_drawingDepth < kMaxDrawingDepth)
        TbRestoreDrawingState(g_savedStates[g_drawingDepth]);
}

// --- Mouse -------------------------------------------------------------------------------------------

void CPlugInView::TrackMouse()
{
}

CPlugInView* CPlugInView::FindClickTarget(TbPoint point)
{
    // Descends by point the same way AddSubView descends by rectangle: at each level the first
    // subview containing the point wins.
    CPlugInView* target = this;
    for (;;) {
        const auto hit = std::find_if(target->subviews_.begin(), target->subviews_.end(),
                                      [&](const auto& subview) { return TbRectangleContains(subview->rect_, point); });
        if (hit == target->subviews_.end())
            break;
        target = hit->get();
    }
    // Inactive views pass the click up the chain; if no view up to the root is active, the result
    // is null.
    while (target != nullptr && !target->active_)
        target = target->parent_;
    return target;
}

// --- The window --------------------------------------------------------------------------------------

void CPlugInView::AttachWindow(std::unique_ptr<TbPort> port)
{
    // Replacing the port deletes any port attached earlier.
    window_ = std::move(port);
}

void CPlugInView::DetachWindow()
{
    window_.reset();
}
