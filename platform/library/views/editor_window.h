#pragma once

// The host's side of an editor window: what the editor selectors of plugin_abi.h do with a
// process's root view. The host owns the window raster (RGBA8); the root view draws into it
// while attached.
//
// Every operation throws CDAEError(ORMA_STATUS_BAD_ARGUMENT) when the process has no root view,
// and the drawing and mouse ones also when the window is not attached.
//
// Threads: user-interface thread only.

#include <cstddef>
#include <cstdint>

#include "platform/toolbox/geometry.h"

class CProcess;

// The window size the root view was given (CCustomView::SetSize).
void GetEditorSize(const CProcess& process, std::int32_t* width, std::int32_t* height);

// Attaches the root view to the raster (rowBytes 0 means width x 4), binds the control editors
// (the process's CProcess::AttachView(1)) and draws the whole window. A window already attached
// is detached first. The raster must stay valid until the detach.
void AttachEditorWindow(CProcess& process, std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                        std::int32_t rowBytes);
// Unbinds the control editors (CProcess::AttachView(0)), then lets go of the raster. Nothing
// when no window is attached.
void DetachEditorWindow(CProcess& process);
bool IsEditorAttached(const CProcess& process);

// Redraws the whole window.
void DrawEditorWindow(CProcess& process);

// A click at path[0], held down along the rest of the path and released after its last point
// (window pixels). The path becomes the Toolbox's mouse script, the view that takes the click
// (CPlugInView::FindClickTarget) tracks it, and whatever it left of the script is dropped.
void ClickEditorWindow(CProcess& process, const TbPoint* path, std::size_t count);
