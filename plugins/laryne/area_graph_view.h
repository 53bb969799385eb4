#pragma once

// The tract-shape graph at the top of the LARYNE editor (view kind "AreaGraph", ID 'grf2'). It
// shows the reference positions of the five shape points (blue), the points where length and
// width put them (red) joined to their references (grey), the model tract's section heights,
// and, while audio runs, the tube areas the engine measured (blue) and the model areas it
// resynthesises through (red). Dragging a point writes its height and position controls
// through the process, so that the change is stored, automated and pushed like any other.
//
// Pixels: W and H are the view's width and height; x = sections x W / 99 (99 sections span
// the width), y = (2 - height) x H / 2 (heights 0 to 2, 2 at the top); view-local, (0, 0) at the
// view's top-left corner while BeginGraphDrawing is in force.
//
// Before the process links the tract shape (SetCurves), the graph draws only its background
// and takes no clicks.
//
// Threads: user-interface thread only. RefreshFromDSP reads the engine's display arrays while
// the audio thread may rewrite them, without a lock: they only serve the picture.

#include <cstdint>

#include "platform/library/views/custom_view.h"
#include "platform/toolbox/geometry.h"

namespace laryne {

class Area_curves;
class CVMorphProcess;

// A small base for graph views: draws a background and a graph in view-local coordinates.
class GraphView : public CCustomView {
public:
    GraphView();
    ~GraphView() override;

    // Nothing while the view has no drawing port; the region is not used.
    void Draw(const TbRectangle* region) override;

    // Fills the frame with the background colour.
    virtual void DrawBackground(const TbRectangle& frame);
    virtual void DrawGraph();
    // BeginDrawing, then the origin at the view's top-left corner and the clip to its visible
    // part (within region when given). Paired with EndDrawing.
    virtual void BeginGraphDrawing(const TbRectangle* region);

protected:
    // Taken from the view rectangle on every draw.
    std::int16_t width = 0;
    std::int16_t height = 0;
};

class AreaGraphView : public GraphView {
public:
    static constexpr int kMaximumProfile = 100;

    // The creator registered as "AreaGraph": null when memory runs out.
    static CPlugInView* Create();
    ~AreaGraphView() override;

    // The process's AttachView links the tract shape and itself.
    void SetCurves(Area_curves* shape) { curves = shape; }
    void SetProcess(CVMorphProcess* owner) { process = owner; }

    // From the process's idle: with active, copies the engine's measured and model areas while
    // it holds a period and redraws; without, clears them and redraws once.
    void RefreshFromDSP(bool active);

    // A click: drags the user point within 9 pixels of the mouse (the lowest index wins).
    void TrackMouse() override;
    void DrawBackground(const TbRectangle& frame) override;
    void DrawGraph() override;

    void SetSourceProfile(const double* values, int count);
    void SetModelProfile(const double* values, int count);
    int GetSourceCount() const { return sourceCount; }
    int GetModelCount() const { return modelCount; }
    int GetSelectedPoint() const { return selectedPoint; }
    bool IsRedrawPending() const { return redrawPending != 0; }

    // View-local pixels of reference point i and of user point i.
    TbPoint ReferencePoint(int i) const;
    TbPoint UserPoint(int i) const;

protected:
    AreaGraphView();

private:
    void DrawProfile(const double* values, int count);
    void DrawPointMarker(int x, int y);
    void DrawCurves();
    void DrawBasePoints();
    void DrawModelShape();
    bool HitTestPoint();
    bool DragPoint();
    // Writes control `index` of the process with the real value v (0 to 1).
    void SetPointControl(std::int32_t index, double v);

    double sourceProfile[kMaximumProfile] = {};
    int sourceCount = 0;
    double modelProfile[kMaximumProfile] = {};
    int modelCount = 0;
    TbPoint mouse;
    int selectedPoint = -1;
    Area_curves* curves = nullptr;
    CVMorphProcess* process = nullptr;
    std::uint8_t redrawPending = 1;
};

} // namespace laryne
