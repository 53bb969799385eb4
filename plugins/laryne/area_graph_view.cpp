/*
 * Draws the tract-shape graph and lets the user drag its points. GraphView provides the drawing
 * frame: it saves the pen and colours, sets a view-local origin and clip, fills the background,
 * calls DrawGraph, and then restores the pen and colours. AreaGraphView draws from the linked
 * Area_curves (reference points, user points, and model heights from its multipliers) and from two
 * profile copies that RefreshFromDSP takes from the engine. A drag writes the point straight into
 * Area_curves, mirrors it into the process's controls, rebuilds the area function and redraws on
 * every mouse move.
 */
#include "plugins/laryne/area_graph_view.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/library/plugin_control.h"
#include "platform/toolbox/toolbox.h"
#include "plugins/laryne/area_curves.h"
#include "plugins/laryne/cvmorph_process.h"
#include "plugins/laryne/laryne_controls.h"
#include "plugins/laryne/rw_dsp_object.h"

namespace laryne {

namespace {

constexpr TbColour kFrameBackground{0xa500, 0xbb00, 0xc900};
constexpr TbColour kBand{0xb700, 0xd000, 0xe000};
constexpr TbColour kLabel{0xffff, 0xffff, 0xffff};
constexpr TbColour kReferenceToUser{0x8888, 0x8888, 0x8888};
constexpr TbColour kReference{0, 0, 0xaaaa}; // reference points and the measured profile
constexpr TbColour kModel{0xffff, 0, 0};     // user points, model shape and model profile

constexpr int kPenCopy = 8;
constexpr int kTextTransparent = 36;
constexpr int kLabelFont = 2;
constexpr int kLabelSize = 9;

constexpr int kPointCount = 5;
constexpr int kLastUserPoint = kPointCount - 1;
// 99 sections span the width; the profiles' i-th value stands at i/98 of it.
constexpr double kOneOver99 = 0.010101010101010102;
constexpr double kSectionsAcross = 99.0;
constexpr double kProfileSpan = 98.0;
// A click within this many pixels of a point (horizontally and vertically) takes it.
constexpr int kHitDistance = 10;
// Points keep this many pixels apart while dragged.
constexpr double kGapPixels = 20.0;
constexpr double kLowestHeight = 0.1;
constexpr double kHighestHeight = 2.0;

// A profile's pixel, truncated toward zero; no number (from a broken area) draws at 0.
int TruncatedPixel(double x)
{
    // The clamp to the 16-bit range comes before the cast, so huge values cannot make the
    // conversion to int undefined.
    return std::isfinite(x) ? static_cast<int>(std::clamp(x, -32768.0, 32767.0)) : 0;
}

int PixelOfHeight(double h, int height)
{
    // Example: height 1 in a 200-pixel view gives pixel 100, the middle, and height 2 gives 0, the
    // top.
    return RoundToInt(static_cast<float>((2.0 - h) * height * 0.5));
}

void SetForeground(const TbColour& colour)
{
    TbSetForeground(&colour);
}

} // namespace

// --- GraphView -----------------------------------------------------------------------------------------

GraphView::GraphView() = default;
GraphView::~GraphView() = default;

void GraphView::Draw(const TbRectangle*)
{
    if (!HasDrawingPort())
        return;
    const TbRectangle bounds = GetBounds();
    // The size is refreshed on each draw, so every helper called from DrawGraph sees the current
    // view size.
    width = static_cast<std::int16_t>(bounds.right - bounds.left);
    height = static_cast<std::int16_t>(bounds.bottom - bounds.top);
    TbPenState pen;
    TbColour background;
    TbColour foreground;
    // Pen and colours are saved here and restored after drawing, so the port's drawing state is
    // left as it was found.
    TbSavePen(&pen);
    TbGetBackground(&background);
    TbGetForeground(&foreground);
    BeginGraphDrawing(nullptr);
    // The fields run top, left, bottom, right, as in the band rectangle in
    // AreaGraphView::DrawBackground.
    DrawBackground(TbRectangle{0, 0, height, width});
    DrawGraph();
    EndDrawing();
    TbRestorePen(&pen);
    TbSetBackground(&background);
    TbSetForeground(&foreground);
}

void GraphView::BeginGraphDrawing(const TbRectangle* region)
{
    BeginDrawing(region);
    const TbRectangle bounds = GetBounds();
    TbRectangle port;
    TbPortBounds(nullptr, &port);
    // Shifting the origin by the view's offset within the port makes (0, 0) the view's top-left
    // corner.
    TbSetLocalOrigin(port.left - bounds.left, port.top - bounds.top);
    TbRectangle clip = GetVisibleBounds();
    if (region != nullptr)
        TbIntersectRectangles(&clip, region, &clip);
    // The clip is found in port coordinates and then moved into the new view-local ones.
    TbOffsetRectangle(&clip, -bounds.left, -bounds.top);
    TbClipTo(&clip);
}

void GraphView::DrawBackground(const TbRectangle& frame)
{
    TbResetPen();
    TbSetPenMode(kPenCopy);
    SetForeground(kFrameBackground);
    TbFillRectangle(&frame);
}

void GraphView::DrawGraph()
{
}

// --- AreaGraphView: links and profiles ----------------------------------------------------------------

AreaGraphView::AreaGraphView() = default;
AreaGraphView::~AreaGraphView() = default;

CPlugInView* AreaGraphView::Create()
{
    return new (std::nothrow) AreaGraphView;
}

void AreaGraphView::SetSourceProfile(const double* values, int count)
{
    // Counts outside 0 to 100 are clamped, so the copy never runs past the fixed arrays, and a
    // negative count empties the profile.
    sourceCount = std::clamp(count, 0, kMaximumProfile);
    std::copy_n(values, sourceCount, sourceProfile);
}

void AreaGraphView::SetModelProfile(const double* values, int count)
{
    modelCount = std::clamp(count, 0, kMaximumProfile);
    std::copy_n(values, modelCount, modelProfile);
}

void AreaGraphView::RefreshFromDSP(bool active)
{
    if (!active) {
        sourceCount = 0;
        modelCount = 0;
    } else {
        RW_DSPObject* engine = curves != nullptr ? curves->engine : nullptr;
        // With no model areas yet, neither the profiles nor the redraw state change.
        if (engine == nullptr || engine->GetModelCount() == 0)
            return;
        // Fresh areas are copied only while the engine holds a period; otherwise the last copies
        // stay on screen.
        if (engine->GetHeldPeriod() != 0.0) {
            double areas[kMaximumProfile];
            // The order is clamped so that a larger engine order cannot overrun the local buffer.
            const int order = std::clamp(engine->GetOrder(), 0, kMaximumProfile);
            for (int i = 0; i < order; ++i)
                areas[i] = engine->GetMeasuredArea(i);
            SetSourceProfile(areas, order);
            const int count = std::clamp(engine->GetModelCount(), 0, kMaximumProfile);
            for (int i = 0; i < count; ++i)
                areas[i] = engine->GetModelArea(i);
            SetModelProfile(areas, count);
        }
    }
    // redrawPending starts at 1, so active calls redraw each time. After an inactive call has
    // shown the cleared profiles and disarmed it, the next active call only re-arms it, and
    // further inactive calls do nothing.
    if (redrawPending != 0) {
        Draw(nullptr);
        if (!active)
            redrawPending = 0;
    } else if (active) {
        redrawPending = 1;
    }
}

// --- AreaGraphView: drawing ---------------------------------------------------------------------------

TbPoint AreaGraphView::ReferencePoint(int i) const
{
    // Example: a reference point at section 49 in a 198-pixel-wide view lands at pixel 98.
    const auto h = RoundToInt(static_cast<float>(curves->baseX[i] * width * kOneOver99));
    const auto v = PixelOfHeight(curves->baseY[i], height);
    // TbPoint takes the vertical coordinate first.
    return TbPoint{static_cast<std::int16_t>(v), static_cast<std::int16_t>(h)};
}

TbPoint AreaGraphView::UserPoint(int i) const
{
    // User points are placed in model sections, so X is multiplied by the length, and the height
    // includes the width factor, matching Ys in ComputeAreaFunction.
    const auto h = RoundToInt(static_cast<float>(curves->currentX[i] * curves->length * width * kOneOver99));
    const auto v = PixelOfHeight(curves->currentY[i] * curves->width, height);
    return TbPoint{static_cast<std::int16_t>(v), static_cast<std::int16_t>(h)};
}

void AreaGraphView::DrawBackground(const TbRectangle& frame)
{
    GraphView::DrawBackground(frame);
    // The band marks heights 0.75 to 1.25 over sections 0 to 61.25.
    const TbRectangle band{static_cast<std::int16_t>(RoundToInt(static_cast<float>(0.375 * height))), 0,
                           static_cast<std::int16_t>(RoundToInt(static_cast<float>(0.625 * height))),
                           static_cast<std::int16_t>(RoundToInt(static_cast<float>(0.6186868686868687 * width)))};
    TbResetPen();
    TbSetPenMode(kPenCopy);
    SetForeground(kBand);
    TbFillRectangle(&band);
    // The band is drawn even before the shape is linked, but the point labels need the shape.
    if (curves == nullptr)
        return;

    TbResetPen();
    SetForeground(kLabel);
    TbSetTextMode(kTextTransparent);
    TbSetTextFont(kLabelFont);
    TbSetTextSize(kLabelSize);
    TbSetTextStyle(0);
    for (int i = 0; i < kPointCount; ++i) {
        const TbPoint at = ReferencePoint(i);
        // Labels sit 14 pixels below their reference points; the first starts 3 pixels to its
        // right, which keeps it off the left edge, and the others start 6 pixels to their left.
        TbPlacePen(i == 0 ? at.h + 3 : at.h - 6, at.v + 14);
        // Builds the labels (1) to (5); TbDrawText takes the length-prefixed form made by
        // TbCToPascal.
        const char label[] = {'(', static_cast<char>('1' + i), ')', '\0'};
        unsigned char text[4];
        TbCToPascal(text, label);
        TbDrawText(text);
    }
}

void AreaGraphView::DrawGraph()
{
    if (curves == nullptr)
        return;
    TbResetPen();
    TbSetPenMode(kPenCopy);
    DrawCurves();
    // The measured profile is drawn over the shape, and the model profile last, so that it lies on
    // top.
    if (sourceCount != 0) {
        SetForeground(kReference);
        DrawProfile(sourceProfile, sourceCount);
    }
    if (modelCount != 0) {
        SetForeground(kModel);
        DrawProfile(modelProfile, modelCount);
    }
}

void AreaGraphView::DrawCurves()
{
    SetForeground(kReferenceToUser);
    for (int i = 0; i < kPointCount; ++i) {
        const TbPoint from = ReferencePoint(i);
        const TbPoint to = UserPoint(i);
        TbPlacePen(from.h, from.v);
        TbDrawLine(to.h, to.v);
    }
    DrawBasePoints();
    DrawModelShape();
}

void AreaGraphView::DrawBasePoints()
{
    SetForeground(kReference);
    const TbPoint first = ReferencePoint(0);
    DrawPointMarker(first.h, first.v);
    for (int i = 1; i < kPointCount; ++i) {
        const TbPoint from = ReferencePoint(i - 1);
        const TbPoint to = ReferencePoint(i);
        TbPlacePen(from.h, from.v);
        TbDrawLine(to.h, to.v);
        DrawPointMarker(to.h, to.v);
    }
}

// The model tract's section heights: sqrt of each multiplier, the height after its 0.1 floor.
void AreaGraphView::DrawModelShape()
{
    SetForeground(kModel);
    for (int i = 0; i < kPointCount; ++i) {
        const TbPoint at = UserPoint(i);
        DrawPointMarker(at.h, at.v);
    }
    const int sections = std::clamp(curves->modelSections, 0, Area_curves::kMaximumSections);
    if (sections > 0) {
        // Section j is drawn at j/99 of the width, and its pixel height comes from sqrt of the
        // multiplier.
        TbPlacePen(0, PixelOfHeight(std::sqrt(curves->multipliers[0]), height));
        for (int j = 1; j < sections; ++j)
            TbDrawLine(RoundToInt(static_cast<float>(j * width * kOneOver99)),
                       PixelOfHeight(std::sqrt(curves->multipliers[j]), height));
    }
    // The line ends at the last user point, so the shape reaches it even where the section steps
    // stop short of it.
    const TbPoint last = UserPoint(kLastUserPoint);
    TbDrawLine(last.h, last.v);
}

// Two square outlines around (x, y), each from its lower right corner anticlockwise.
void AreaGraphView::DrawPointMarker(int x, int y)
{
    for (int d = 1; d <= 2; ++d) {
        TbPlacePen(x + d, y + d);
        TbDrawLine(x + d, y - d);
        TbDrawLine(x - d, y - d);
        TbDrawLine(x - d, y + d);
        TbDrawLine(x + d, y + d);
    }
}

// sqrt(area) = 2 sqrt 3 reaches the top.
void AreaGraphView::DrawProfile(const double* values, int count)
{
    if (count <= 0)
        return;
    // Example: with height 200, an area of 3 gives sqrt(3) * (-200 / sqrt(12)) + 200 = 100, the
    // middle; an area of 0 sits at the bottom.
    const double b = -height / std::sqrt(12.0);
    TbPlacePen(0, TruncatedPixel(std::sqrt(values[0]) * b + height));
    for (int i = 1; i < count; ++i)
        TbDrawLine(TruncatedPixel(i * width / kProfileSpan), TruncatedPixel(b * std::sqrt(values[i]) + height));
}

// --- AreaGraphView: dragging ---------------------------------------------------------------------------

void AreaGraphView::TrackMouse()
{
    // Nothing to hit before the shape is linked, nor in a view without an area.
    if (curves == nullptr || width <= 0 || height <= 0)
        return;
    // The drawing frame stays open through the whole drag, so mouse positions arrive in view-local
    // pixels.
    BeginGraphDrawing(nullptr);
    if (HitTestPoint()) {
        // DragPoint returns false only once the button is released; it returns true on every poll
        // while the button is held, whether or not the mouse moved.
        while (DragPoint()) {
        }
    }
    EndDrawing();
}

bool AreaGraphView::HitTestPoint()
{
    // The press position is kept in mouse, the reference against which DragPoint detects movement.
    TbMousePosition(&mouse);
    selectedPoint = -1;
    for (int i = 0; i < kPointCount; ++i) {
        const TbPoint at = UserPoint(i);
        // The hit area is a square around the point, and points are tried from 1 to 5, so the
        // first match wins.
        if (std::abs(mouse.h - at.h) < kHitDistance && std::abs(mouse.v - at.v) < kHitDistance) {
            selectedPoint = i;
            return true;
        }
    }
    return false;
}

bool AreaGraphView::DragPoint()
{
    const int i = selectedPoint;
    Area_curves& c = *curves;
    // A released button ends the drag before any position is read.
    if (TbMouseButtonHeld() == 0)
        return false;
    TbPoint now;
    BeginGraphDrawing(nullptr);
    TbMousePosition(&now);
    EndDrawing();
    // Example: 20 pixels in a 198-pixel view is a gap of 10 sections.
    const double gap = kGapPixels / width * kSectionsAcross;
    // An unmoved mouse skips all work but keeps the drag going.
    if (now == mouse)
        return true;

    // The new position in model sections, kept gap sections from both neighbours; point 1 moves
    // only when point 2 pushes it, point 5 stops at 99 sections.
    double s = now.h / static_cast<double>(width) * kSectionsAcross;
    if (i == 0)
        s = c.currentX[0] * c.length;
    else
        s = std::max(s, c.currentX[i - 1] * c.length + gap);
    if (i < kLastUserPoint)
        s = std::min(s, c.currentX[i + 1] * c.length - gap);
    else
        s = std::min(s, kSectionsAcross);
    // The position is stored back in source sections by dividing out the length.
    c.currentX[i] = s / c.length;
    // Point 1 has no position control, so only points 2 to 5 write one, using the same X / xScale
    // value that SetPointFromControl reads.
    if (i > 0)
        SetPointControl(laryne::kFirstPointPosition + i - 1, c.currentX[i] / c.xScale);

    // Example: the mouse a quarter of the way down the view gives 2 * 0.75 = 1.5, and the result
    // is limited to the range 0.1 to 2.
    const double t = std::clamp(2.0 * (1.0 - now.v / static_cast<double>(height)), kLowestHeight, kHighestHeight);
    // Dividing by the width factor stores the height that, with the width applied again, sits
    // under the mouse.
    c.currentY[i] = t / c.width;
    // The division by 4 is the inverse of the height control's scale in Area_curves.
    SetPointControl(laryne::kFirstPointHeight + i, c.currentY[i] / 4.0);

    if (i == kLastUserPoint)
        c.UpdateSectionCount();
    // mouse advances, so that the next poll compares against this position.
    mouse = now;
    c.UpdateSectionCount();
    c.ComputeAreaFunction();
    Draw(nullptr);
    return true;
}

void AreaGraphView::SetPointControl(std::int32_t index, double v)
{
    // Without a linked process the shape still changes, but no control follows it.
    if (process == nullptr)
        return;
    // Only continuous controls are written; each converts the real value to its own control value.
    const auto* control = dynamic_cast<const CPluginControl_Continuous*>(process->GetControl(index));
    if (control != nullptr)
        process->SetControlValue(index, control->RealToControlValue(v));
}

} // namespace laryne
