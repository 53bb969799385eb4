/*
 * Carries out the host's editor-window operations on a process's root view: sizing, attaching to
 * and detaching from a host raster, full redraws, and scripted clicks. Each entry point first
 * fetches the root view through one of two helpers, which throw CDAEError when the root view is
 * missing or, for the second helper, not attached.
 */
#include "platform/library/views/editor_window.h"

#include <memory>
#include <stdexcept>

#include "platform/library/dae_error.h"
#include "platform/library/effect_process.h"
#include "platform/library/views/plugin_view.h"
#include "platform/toolbox/toolbox.h"

namespace {

CPlugInView& RequireRootView(const CProcess& process)
{
    CPlugInView* root = process.GetRootView();
    if (root == nullptr)
        throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
    return *root;
}

CPlugInView& RequireAttachedRootView(const CProcess& process)
{
    CPlugInView& root = RequireRootView(process);
    if (!root.IsAttachedToWindow())
        throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
    return root;
}

// Drops what a tracking view left of the mouse script, also when it throws.
struct MouseScriptScope {
    // Clearing on entry discards a script left by an earlier click, and clearing on exit still
    // runs when tracking throws.
    MouseScriptScope() { TbClearMouseScript(); }
    ~MouseScriptScope() { TbClearMouseScript(); }
    MouseScriptScope(const MouseScriptScope&) = delete;
    MouseScriptScope& operator=(const MouseScriptScope&) = delete;
};

} // namespace

void GetEditorSize(const CProcess& process, std::int32_t* width, std::int32_t* height)
{
    const TbRectangle window = RequireRootView(process).GetVisibleBounds();
    *width = window.right - window.left;
    *height = window.bottom - window.top;
}

void AttachEditorWindow(CProcess& process, std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t rowBytes)
{
    CPlugInView& root = RequireRootView(process);
    // The default row stride is 4 bytes per pixel, for example width 300 gives 1200. The bound on
    // width keeps width * 4 from overflowing.
    if (rowBytes == 0 && width >= 0 && width <= INT32_MAX / 4)
        rowBytes = width * 4;
    std::unique_ptr<TbPort> port;
    try {
        // The port is built before the old window is detached, so a raster rejected here leaves
        // any current attachment in place.
        port = std::make_unique<TbPort>(width, height, pixels, rowBytes);
    } catch (const std::invalid_argument&) {
        throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
    }
    DetachEditorWindow(process);
    root.AttachWindow(std::move(port));
    // Editors are bound only once the window exists, and the first full draw then shows their
    // values.
    process.AttachView(1);
    root.RedrawInRegion(nullptr);
}

void DetachEditorWindow(CProcess& process)
{
    CPlugInView& root = RequireRootView(process);
    if (!root.IsAttachedToWindow())
        return;
    // Unbinding comes before the raster is released, the reverse of the attach order.
    process.AttachView(0);
    root.DetachWindow();
}

bool IsEditorAttached(const CProcess& process)
{
    const CPlugInView* root = process.GetRootView();
    return root != nullptr && root->IsAttachedToWindow();
}

void DrawEditorWindow(CProcess& process)
{
    RequireAttachedRootView(process).RedrawInRegion(nullptr);
}

void ClickEditorWindow(CProcess& process, const TbPoint* path, std::size_t count)
{
    CPlugInView& root = RequireAttachedRootView(process);
    if (path == nullptr || count == 0)
        throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
    const MouseScriptScope script;
    for (std::size_t i = 0; i < count; ++i)
        TbQueueMouseSample(path[i], true);
    // The target is chosen by the first point only. When no view takes the click, the script is
    // simply dropped.
    if (CPlugInView* target = root.FindClickTarget(path[0]))
        target->TrackMouse();
}
