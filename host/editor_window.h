#pragma once

// An instance's editor window as a host shows it: a raster of the window's size, owned here and
// attached to the editor from construction to destruction, with the mouse fed to it as paths of
// window points and the pixels handed out as a PNG.
//
// Threads: user-interface thread, like every Instance operation but the renders. The editor may
// draw into the raster during any call on that thread (idle refreshes, control changes).

#include "host/instance.h"

#include <cstdint>
#include <span>
#include <vector>

class EditorWindow {
public:
    // Attaches the editor, which links its views to the controls and draws the whole window. An
    // instance without an editor is a failure naming the module.
    explicit EditorWindow(Instance& instance);
    // Detaches: the views let go of the raster before it is freed.
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    int Width() const { return width; }
    int Height() const { return height; }
    bool Contains(OrmaEditorPoint point) const
    {
        return point.x >= 0 && point.y >= 0 && point.x < width && point.y < height;
    }

    // Redraws the whole window.
    void Draw();
    // A press at the path's first point, held along the rest and released at its last; the view
    // under the first point tracks it all before the call returns.
    void Mouse(std::span<const OrmaEditorPoint> path);
    void Click(OrmaEditorPoint point) { Mouse(std::span(&point, 1)); }
    void Drag(OrmaEditorPoint from, OrmaEditorPoint to);

    // RGBA8, red first, rows from the top without padding.
    const std::vector<std::uint8_t>& Pixels() const { return pixels; }
    // The window as the bytes of a PNG file.
    std::vector<std::uint8_t> EncodePng() const;

private:
    Instance& instance;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The points a mouse reports while dragged from `from` to `to`: one per pixel along the longer
// axis, both ends included.
std::vector<OrmaEditorPoint> DragPath(OrmaEditorPoint from, OrmaEditorPoint to);

// The user-interface side of a host while nothing else happens: `ticks` times, advances the
// module's clock by one tick and calls idle, so that momentary switches release and views refresh
// as they would in that time.
void RunIdle(Instance& instance, int ticks);
