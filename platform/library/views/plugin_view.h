#pragma once

// The base of every view of an editor window, and the tree the views form.
//
// A process builds its editor once (CEffectProcess::CreateCustomView): a root view, usually a
// CNoResourceView, and below it one view per row of the layout table, added with
// AddSubViewFromDescription. Each view owns its subviews; the process owns the root and deletes
// it with everything below when it is destroyed. Opening the editor window attaches the root to
// the host's raster (AttachWindow); only then do the views have a drawing port.
//
// Coordinates: view rectangles are window pixels, top-left inclusive and bottom-right exclusive
// (the root's own rectangle is the exception, see CCustomView::SetSize). Between BeginDrawing and
// EndDrawing the current port's origin puts the window's top-left corner at (0, 0), so a view
// draws and reads the mouse in the same coordinates as its rectangle.
//
// Order: a view draws before its subviews, subviews in the order of adding, later ones on top.
// Clicks: FindClickTarget picks the deepest view whose rectangle holds the point (at each level
// the first subview in the order of adding); an inactive view hands the click to its parent.
//
// Threads: user-interface thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/library/four_char_code.h"
#include "platform/toolbox/geometry.h"

class TbPort;
class ViewParseState;

// The library's null check: a view creator that returns null, or a list or item that a view
// needs and its description lacks, throws CDAEError with this code.
inline constexpr std::int32_t kViewNullCheckError = -7053;
[[noreturn]] void ThrowViewNullCheck();
template <typename Pointer>
Pointer ViewNullCheck(Pointer pointer)
{
    if (!pointer)
        ThrowViewNullCheck();
    return pointer;
}

// The ID of a view that no one looks up.
inline constexpr std::uint32_t kNoViewID = FourCharCode("NoID");

// Where a layout row puts its view.
struct ViewItemRecord {
    TbRectangle rect;
    bool active = true;
};

class CPlugInView {
public:
    CPlugInView();
    virtual ~CPlugInView();
    CPlugInView(const CPlugInView&) = delete;
    CPlugInView& operator=(const CPlugInView&) = delete;

    // --- The tree ---------------------------------------------------------------------------------
    // Parses description (backquotes read as double quotes), makes the view with its kind's
    // registered creator, gives it the rectangle (left, top, left + width, top + height) and the
    // active flag (SetViewRect), lets it read its lists (InitFromItemParse) and adds it with
    // AddSubView. A description that does not parse, or whose lists the view rejects (a
    // CDAEError from InitFromItemParse), is replaced by a CStaticTextView showing the text. A
    // kind whose creator is null or returns null throws CDAEError(kViewNullCheckError).
    // Returns the view added.
    CPlugInView* AddSubViewFromDescription(const char* description, int left, int top, int width,
                                           int height, bool isActive);
    // Nesting rule: the view goes inside the first subview, in the order of adding, whose
    // rectangle holds its own (edges included), and so on further down; a view that no subview
    // holds is appended here. Takes ownership; returns the view.
    CPlugInView* AddSubView(std::unique_ptr<CPlugInView> view);

    CPlugInView* GetParent() const { return parent_; }
    std::size_t GetSubviewCount() const { return subviews_.size(); }
    CPlugInView* GetSubview(std::size_t index) const { return subviews_.at(index).get(); }
    // The first view with that ID below this one (depth first, in the order of adding), or null.
    CPlugInView* FindSubviewById(std::uint32_t id) const;

    std::uint32_t GetID() const { return id_; }
    void SetID(std::uint32_t viewId) { id_ = viewId; }

    // --- Placement --------------------------------------------------------------------------------
    // The view takes the record's rectangle and active flag. Views that derive their layout
    // from the rectangle override it and call this first.
    virtual void SetViewRect(const ViewItemRecord& record);
    TbRectangle GetBounds() const { return rect_; }
    // The part of the view the window shows: its rectangle within its ancestors' and the
    // window's.
    TbRectangle GetVisibleBounds() const;
    // Moves the view and its subviews out of the window: nothing of it is drawn or clicked.
    void MoveOffscreen();

    bool IsActive() const { return active_; }
    // Inactive views are still drawn; they hand clicks to their parent.
    void SetActive(bool isActive) { active_ = isActive; }

    // --- The description --------------------------------------------------------------------------
    // Reads the view's lists from the parse position. Base: reads nothing. Kinds that need a list
    // or item take it through ViewNullCheck, so that a missing one rejects the description.
    virtual void InitFromItemParse(ViewParseState& state);

    // --- Drawing ----------------------------------------------------------------------------------
    // The root's window port while attached, else null (views then draw nothing).
    TbPort* GetDrawingPort() const;
    bool HasDrawingPort() const { return GetDrawingPort() != nullptr; }

    // Draws this view alone; region (window coordinates, null for all) may limit it. Base: nothing.
    virtual void Draw(const TbRectangle* region);
    // Draws this view, then its subviews, each limited to region (null: whole). Nothing while
    // detached; views outside region are skipped.
    virtual void RedrawInRegion(const TbRectangle* region);

    // Saves the current port, origin and clip, then makes the window port current with the window
    // origin and the clip set to the visible bounds (within region when one is given). Always
    // paired with EndDrawing, which restores what was saved; pairs may nest.
    void BeginDrawing(const TbRectangle* region = nullptr);
    void EndDrawing();

    // --- Mouse ------------------------------------------------------------------------------------
    // A click landed on this view; the scripted mouse holds the click point and the path of the
    // drag (Toolbox 309 and 497). Base: does nothing.
    virtual void TrackMouse();
    // The view that takes a click at point (window coordinates), or null.
    CPlugInView* FindClickTarget(TbPoint point);

    // --- The window (root views) ------------------------------------------------------------------
    // The root takes the port of the host's raster; its subviews draw into it.
    void AttachWindow(std::unique_ptr<TbPort> port);
    void DetachWindow();
    bool IsAttachedToWindow() const { return window_ != nullptr; }

private:
    CPlugInView* AppendSubview(std::unique_ptr<CPlugInView> view);
    void OffsetTree(int dh, int dv);

    // Trailing underscores keep these names free for the views derived from this one.
    TbRectangle rect_;
    bool active_ = true;
    std::uint32_t id_ = kNoViewID;
    CPlugInView* parent_ = nullptr;
    std::vector<std::unique_ptr<CPlugInView>> subviews_;
    std::unique_ptr<TbPort> window_;
};
