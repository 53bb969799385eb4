#pragma once

namespace laryne {

class RW_DSPObject;

// The user's model vocal tract: five shape points, a length factor and a width factor. From them
// it builds, per model section, the measured-tract position the section is taken from (the warp
// map) and a multiplier for its area, and hands both to the engine with the width as its gain.
//
// Units: X counts tube sections from the glottis end (section 0); the measured tract has 50
// sections, 0 to 49. Y is relative height: 1 leaves the measured shape unchanged. X x length
// counts sections of the model tract.
//
// Threads: user-interface thread only (controls, graph editor, the process's constructor).
// The graph editor reads every field and writes the current points directly.
class Area_curves {
public:
    static constexpr int kMaximumPoints = 5;
    static constexpr int kMaximumSections = 100;

    Area_curves();
    virtual ~Area_curves() = default;

    void ResetPoints();
    void Reset();
    void Update();
    void SetDSPObjects(RW_DSPObject* dspObject);
    // Returns the length in force: shortened so that the model tract has at most 100 sections.
    double SetLength(float newLength);
    void SetWidth(float newWidth);
    // Controls 14 to 18 set the heights of points 1 to 5, 19 to 22 the positions of points 2 to 5.
    void SetPointFromControl(int index, float v);
    double GetPointControlValue(int index);
    void UpdateSectionCount();
    void ComputeAreaFunction();

    double baseX[kMaximumPoints] = {};
    double baseY[kMaximumPoints] = {};
    double currentX[kMaximumPoints] = {};
    double currentY[kMaximumPoints] = {};
    int pointCount = kMaximumPoints;
    double xScale = 200.0;
    double multipliers[kMaximumSections] = {};
    double length = 1.0;
    double width = 1.0;
    int sourceSections = 50;
    int modelSections = 50;
    RW_DSPObject* engine = nullptr;
};

// The value at x of the parabola through (x0, y0), (x1, y1), (x2, y2).
double LagrangeQuadratic(double y0, double y1, double y2, double x0, double x1, double x2,
                         double x);

// Round half away from zero; values beyond the int range give its nearest end, no number gives 0.
int RoundToInt(float x);

} // namespace laryne
