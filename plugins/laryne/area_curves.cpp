/*
 * Turns five shape points, a length factor and a width factor into a per-section warp map and
 * per-section area multipliers, and hands both to the engine. Each setter stores its input,
 * refreshes the model section count wherever the last point or the length may have moved, and then
 * rebuilds the whole area function, so callers need no further step. The section count must be
 * current before ComputeAreaFunction runs, because it bounds both of its loops. The base points
 * stay at their reset positions and are the reference that the warp map points back into; only the
 * current points move.
 */
#include "plugins/laryne/area_curves.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "plugins/laryne/laryne_controls.h"
#include "plugins/laryne/rw_dsp_object.h"

namespace laryne {

namespace {

constexpr double kHeightScale = 4.0; // a height control of 0.25 is height 1
constexpr double kHeightFloor = 0.1;
constexpr double kSectionRounding = 1.001;

// The section count for a last point at x: trunc(x + 1.001), at most 100. Worked in double so
// that no length can overflow the conversion.
int SectionCount(double lastX)
{
    // Example: a last point at 49 with length 1 gives 50.001, which truncates to 50 sections; the
    // extra 0.001 keeps a product just under a whole number, such as 48.9999, from losing a
    // section.
    const double sections = lastX + kSectionRounding;
    // Negative totals and NaN both fail this test, so they give no sections.
    if (!(sections > 0.0))
        return 0;
    return static_cast<int>(std::min(sections, double{Area_curves::kMaximumSections}));
}

bool TooManySections(double lastX)
{
    // True once the count would pass 100, that is for a last point at 99.999 or beyond; callers
    // then pull the value back to 99, which yields exactly 100 sections.
    return lastX + kSectionRounding >= Area_curves::kMaximumSections + 1;
}

} // namespace

Area_curves::Area_curves()
{
    ResetPoints();
}

void Area_curves::ResetPoints()
{
    // With 50 source sections and 5 points the spacing is 12.25, which puts X at 0, 12.25, 24.5,
    // 36.75 and 49, all at height 1.
    const double spacing = static_cast<double>(sourceSections - 1) / (pointCount - 1);
    for (int i = 0; i < pointCount; ++i) {
        baseX[i] = currentX[i] = i * spacing;
        baseY[i] = currentY[i] = 1.0;
    }
    // The last point is set exactly to the final source section, so that rounding in i * spacing
    // cannot leave it short.
    baseX[pointCount - 1] = currentX[pointCount - 1] = sourceSections - 1;
}

void Area_curves::Reset()
{
    ResetPoints();
}

void Area_curves::Update()
{
    ComputeAreaFunction();
}

void Area_curves::SetDSPObjects(RW_DSPObject* dspObject)
{
    engine = dspObject;
}

double Area_curves::SetLength(float newLength)
{
    const double lastX = currentX[pointCount - 1];
    length = static_cast<double>(newLength);
    // Example: a last point at 49 and a requested length of 2.5 give 122.5 sections, which is too
    // many, so the length becomes 99/49, about 2.02, and the count becomes exactly 100.
    if (TooManySections(length * lastX))
        length = (kMaximumSections - 1) / lastX;
    // The count must be refreshed before the rebuild, which reads it.
    UpdateSectionCount();
    ComputeAreaFunction();
    return length;
}

void Area_curves::SetWidth(float newWidth)
{
    width = static_cast<double>(newWidth);
    ComputeAreaFunction();
}

namespace {

bool IsPointHeight(int index)
{
    return index >= kFirstPointHeight && index < kFirstPointHeight + kPointHeightCount;
}

bool IsPointPosition(int index)
{
    return index >= kFirstPointPosition && index <= kLastPoint;
}

// The positions are those of points 2 to 5: the first position control moves point 1 (from 0).
int PointOfPosition(int index)
{
    return index - kFirstPointPosition + 1;
}

} // namespace

void Area_curves::SetPointFromControl(int index, float v)
{
    if (IsPointHeight(index)) {
        currentY[index - kFirstPointHeight] = kHeightScale * static_cast<double>(v);
    } else if (IsPointPosition(index)) {
        double& x = currentX[PointOfPosition(index)];
        // Positions are stored in source sections: a control value of 0.245 puts the point at 49.
        x = xScale * static_cast<double>(v);
        // Only the last point decides the section count, so only it is limited, and its limit
        // depends on the current length.
        if (PointOfPosition(index) == pointCount - 1 && TooManySections(x * length))
            x = (kMaximumSections - 1) / length;
    }
    UpdateSectionCount();
    ComputeAreaFunction();
}

double Area_curves::GetPointControlValue(int index)
{
    if (IsPointHeight(index))
        return currentY[index - kFirstPointHeight] / kHeightScale;
    if (IsPointPosition(index))
        return currentX[PointOfPosition(index)] / xScale;
    return 0.0;
}

void Area_curves::UpdateSectionCount()
{
    modelSections = SectionCount(currentX[pointCount - 1] * length);
}

void Area_curves::ComputeAreaFunction()
{
    const int P = pointCount;
    const int n = modelSections;
    double Xs[kMaximumPoints];
    double Ys[kMaximumPoints];
    for (int i = 0; i < P; ++i) {
        Xs[i] = currentX[i] * length;
        Ys[i] = width * currentY[i];
    }
    // Every segment at least one section wide, so no division below is by zero.
    for (int i = 1; i < P; ++i)
        if (Xs[i - 1] + 1.0 > Xs[i])
            Xs[i] = Xs[i - 1] + 1.0;

    // Warp map: piecewise linear from the scaled points to the reference points.
    double map[kMaximumSections];
    for (int j = 0, e = 0; j < n; ++j) {
        // One step per section is enough, because every segment is at least one section wide; e
        // stops at the last segment, so sections past it extrapolate along that segment.
        if (j > Xs[e + 1])
            e = std::min(e + 1, P - 2);
        // Example with length 2 and reset points: Xs are 0, 24.5, 49, 73.5 and 98, so j = 30 falls
        // in segment 1 and maps to 12.25 + 5.5/24.5 * 12.25 = 15.
        map[j] = baseX[e] + (j - Xs[e]) / (Xs[e + 1] - Xs[e]) * (baseX[e + 1] - baseX[e]);
        // Extrapolated positions are capped at the source section count.
        if (map[j] > sourceSections)
            map[j] = sourceSections;
    }

    // Heights: the parabola through the three points around b, cross-faded into the one around
    // c between those two points.
    for (int j = 0, e = 0; j < n; ++j) {
        if (j > Xs[e + 1])
            e = std::min(e + 1, P - 2);
        // In the first segment b and c are both 1, and in the last both are P - 2, so the end
        // segments use a single parabola; inner segments blend two.
        const int b = std::clamp(e, 1, P - 2);
        const int c = std::clamp(e + 1, 1, P - 2);
        const double h1 = LagrangeQuadratic(Ys[b - 1], Ys[b], Ys[b + 1], Xs[b - 1], Xs[b],
                                            Xs[b + 1], j);
        double h = h1;
        if (b != c) {
            const double h2 = LagrangeQuadratic(Ys[c - 1], Ys[c], Ys[c + 1], Xs[c - 1], Xs[c],
                                                Xs[c + 1], j);
            // The weights are linear: h1 counts fully at j = Xs[b] and h2 counts fully at j =
            // Xs[c].
            h = h1 * (j - Xs[c]) / (Xs[b] - Xs[c]) + h2 * (j - Xs[b]) / (Xs[c] - Xs[b]);
        }
        if (h < kHeightFloor)
            h = kHeightFloor;
        // Squaring turns the height into an area factor; since the width is already inside Ys, it
        // enters squared.
        multipliers[j] = h * h;
    }

    // Without a linked engine the multipliers are still kept, and the graph draws from them.
    if (engine != nullptr)
        engine->SetAreaMap(n, map, multipliers, width);
}

double LagrangeQuadratic(double y0, double y1, double y2, double x0, double x1, double x2,
                         double x)
{
    // The three x values must be distinct; ComputeAreaFunction ensures this by keeping the points
    // at least one section apart.
    return y0 * (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2))
         + y1 * (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2))
         + y2 * (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1));
}

int RoundToInt(float x)
{
    const double value = static_cast<double>(x);
    // Example: 2.5 becomes floor(3.0) = 3, and -2.5 becomes -floor(3.0) = -3.
    const double rounded = value > 0.0 ? std::floor(value + 0.5) : -std::floor(0.5 - value);
    if (!(rounded == rounded))
        return 0;
    return static_cast<int>(std::clamp(rounded, double{INT_MIN}, double{INT_MAX}));
}

} // namespace laryne
