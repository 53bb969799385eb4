// The tract-shape graph on a window of its own: drawing, the refresh from the engine, the hit
// test and the drag, and a graph that is not linked to a tract shape yet.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/library/views/custom_view.h"
#include "platform/toolbox/toolbox.h"
#include "plugins/laryne/area_curves.h"
#include "plugins/laryne/area_graph_view.h"
#include "plugins/laryne/laryne_controls.h"
#include "plugins/laryne/rw_dsp_object.h"
#include "tests/laryne/laryne_instance.h"
#include "tests/support/test_signals.h"

namespace {

using namespace laryne;
using namespace laryne_test;

// The graph where the editor puts it: 482 x 155 pixels at (186, 25) of a 693 x 572 window.
constexpr int kLeft = 186;
constexpr int kTop = 25;
constexpr int kWidth = 482;
constexpr int kHeight = 155;

struct GraphRig {
    LaryneInstance laryne;
    std::unique_ptr<CNoResourceView> root{CNoResourceView::Create()};
    AreaGraphView* graph = nullptr;

    explicit GraphRig(bool linked = true)
    {
        TbResetAll();
        root->SetSize(693, 572);
        std::unique_ptr<CPlugInView> made(AreaGraphView::Create());
        made->SetViewRect(ViewItemRecord{TbRectangle{kTop, kLeft, kTop + kHeight, kLeft + kWidth}, true});
        graph = static_cast<AreaGraphView*>(root->AddSubView(std::move(made)));
        root->AttachWindow(std::make_unique<TbPort>(693, 572));
        if (linked) {
            graph->SetCurves(&laryne->GetCurves());
            graph->SetProcess(&*laryne);
        }
        graph->Draw(nullptr);
    }
    ~GraphRig() { TbResetAll(); }

    // A pixel in view-local coordinates.
    TbPixel At(int h, int v) const { return root->GetDrawingPort()->PixelAt(kLeft + h, kTop + v); }

    // A click at local `from`, dragged through `path` and released at its end.
    void Drag(TbPoint from, const std::vector<TbPoint>& path) const
    {
        TbClearMouseScript();
        const auto window = [](TbPoint p) {
            return TbPoint{static_cast<std::int16_t>(p.v + kTop), static_cast<std::int16_t>(p.h + kLeft)};
        };
        TbQueueMouseSample(window(from), true);
        for (const TbPoint& p : path)
            TbQueueMouseSample(window(p), true);
        TbQueueMouseSample(window(path.empty() ? from : path.back()), false);
        graph->TrackMouse();
    }

    // Every drawing call the graph makes during `action`.
    template <typename Action>
    std::vector<TbLoggedCall> Logged(Action action) const
    {
        TbClearCallLog();
        TbEnableCallLog(true);
        action();
        TbEnableCallLog(false);
        return TbCallLog();
    }
};

constexpr TbPixel kRed{0xff, 0, 0, 0xff};
constexpr TbPixel kFrame{0xa5, 0xbb, 0xc9, 0xff};
constexpr TbPixel kBand{0xb7, 0xd0, 0xe0, 0xff};

int Count(const std::vector<TbLoggedCall>& calls, int ordinal)
{
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const auto& c) { return c.ordinal == ordinal; }));
}

TEST(AreaGraph, DrawsTheNeutralShape)
{
    GraphRig rig;
    EXPECT_EQ(rig.At(400, 20), kFrame);
    EXPECT_EQ(rig.At(250, 62), kBand);
    // Reference and user points coincide; the user points' red markers are drawn last.
    const TbPoint middle = rig.graph->UserPoint(2);
    EXPECT_EQ(middle, (TbPoint{78, 119}));
    EXPECT_EQ(rig.graph->ReferencePoint(2), middle);
    EXPECT_EQ(rig.At(middle.h + 2, middle.v + 2), kRed);
    EXPECT_EQ(rig.At(middle.h + 1, middle.v - 1), kRed);
    EXPECT_EQ(rig.graph->UserPoint(4), (TbPoint{78, 239}));

    const auto calls = rig.Logged([&] { rig.graph->Draw(nullptr); });
    // Frame, then the band over heights 0.75 to 1.25 and sections 0 to 61.25.
    const std::vector<TbLoggedCall> fills{{404, {0, 0, kHeight, kWidth}}, {404, {58, 0, 97, 298}}};
    std::vector<TbLoggedCall> seen;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(seen), [](const auto& c) { return c.ordinal == 404; });
    EXPECT_EQ(seen, fills);
    // The labels: "(1)" right of point 1, the others left of their points, 14 pixels down.
    const auto label = std::find(calls.begin(), calls.end(), TbLoggedCall{6740, {3, 92}});
    ASSERT_NE(label, calls.end());
    EXPECT_EQ(label[1], (TbLoggedCall{260, {3}}));
    EXPECT_NE(std::find(calls.begin(), calls.end(), TbLoggedCall{6740, {113, 92}}), calls.end());
    // Ten markers of two squares each, 4 lines a square, plus 5 grey links, 4 reference lines,
    // and the model curve's 49 section steps and its last line.
    EXPECT_EQ(Count(calls, 6716), 10 * 2 * 4 + 5 + 4 + 49 + 1);
}

TEST(AreaGraph, NotLinkedDrawsOnlyItsBackgroundAndTakesNoClick)
{
    GraphRig rig(false);
    EXPECT_EQ(rig.At(400, 20), kFrame);
    EXPECT_EQ(rig.At(250, 62), kBand);
    EXPECT_EQ(rig.At(119 + 2, 78 + 2), kBand);
    const auto calls = rig.Logged([&] {
        rig.Drag({78, 119}, {{10, 119}});
        rig.graph->RefreshFromDSP(true);
        rig.graph->RefreshFromDSP(false);
    });
    EXPECT_EQ(Count(calls, 6716), 0);
    EXPECT_EQ(rig.graph->GetSelectedPoint(), -1);
}

TEST(AreaGraph, ProfilesFollowTheEngine)
{
    GraphRig rig;
    RW_DSPObject& engine = rig.laryne->GetEngine();
    rig.laryne->SetSampleRate(44100);
    std::vector<float> voice = Vowel(200.0, 44100);
    std::vector<float> out(voice.size());
    const auto run = [&](std::vector<float>& signal) {
        for (std::size_t start = 0; start < signal.size(); start += 1024) {
            const int n = static_cast<int>(std::min<std::size_t>(1024, signal.size() - start));
            float* in[1] = {signal.data() + start};
            float* outputs[1] = {out.data() + start};
            engine.Process(in, outputs, n);
        }
    };
    run(voice);
    ASSERT_GT(engine.GetModelCount(), 0);
    ASSERT_NE(engine.GetHeldPeriod(), 0.0);

    const auto draws = [&](bool active) { return Count(rig.Logged([&] { rig.graph->RefreshFromDSP(active); }), 404); };
    EXPECT_GT(draws(true), 0);
    EXPECT_EQ(rig.graph->GetSourceCount(), engine.GetOrder());
    EXPECT_EQ(rig.graph->GetModelCount(), engine.GetModelCount());
    EXPECT_GT(draws(true), 0);
    // Off: one more redraw without profiles, then none.
    EXPECT_GT(draws(false), 0);
    EXPECT_EQ(rig.graph->GetSourceCount(), 0);
    EXPECT_EQ(draws(false), 0);
    // On again: the first refresh arms the redraw, the second draws.
    EXPECT_EQ(draws(true), 0);
    EXPECT_TRUE(rig.graph->IsRedrawPending());
    EXPECT_GT(draws(true), 0);

    // Silence: the held period ends and the profiles keep what they had.
    std::fill(voice.begin(), voice.end(), 0.0f);
    run(voice);
    ASSERT_EQ(engine.GetHeldPeriod(), 0.0);
    const double kept[3] = {1.0, 2.0, 3.0};
    rig.graph->SetSourceProfile(kept, 3);
    rig.graph->RefreshFromDSP(true);
    EXPECT_EQ(rig.graph->GetSourceCount(), 3);
}

// 100 model areas fill the profile and reach 99/98 of the width; more are cut to 100.
TEST(AreaGraph, ProfileOfOneHundredAreas)
{
    GraphRig rig;
    std::vector<double> areas(150, 3.0);
    rig.graph->SetModelProfile(areas.data(), 150);
    EXPECT_EQ(rig.graph->GetModelCount(), 100);
    const auto calls = rig.Logged([&] { rig.graph->Draw(nullptr); });
    const auto last = std::find_if(calls.rbegin(), calls.rend(), [](const auto& c) { return c.ordinal == 6716; });
    ASSERT_NE(last, calls.rend());
    // x = trunc(99 x 482 / 98); y = trunc(-155 / sqrt 12 x sqrt 3 + 155) = trunc(77.5).
    EXPECT_EQ(last->arguments, (std::vector<std::int32_t>{486, 77}));
}

TEST(AreaGraph, HitTest)
{
    GraphRig rig;
    // Farther than 9 pixels from every point, horizontally or vertically: nothing.
    for (TbPoint far : {TbPoint{78, 129}, TbPoint{88, 119}, TbPoint{20, 300}}) {
        rig.Drag(far, {{30, 200}});
        EXPECT_EQ(rig.graph->GetSelectedPoint(), -1) << far.v << ", " << far.h;
    }
    EXPECT_NEAR(rig.laryne.Real(16), 0.25, 1e-6);
    rig.Drag({87, 128}, {});
    EXPECT_EQ(rig.graph->GetSelectedPoint(), 2);
    // Point 2 moved next to point 1: both are within reach and the lower index wins.
    rig.laryne.Automate(kFirstPointPosition, 0.005);
    rig.graph->Draw(nullptr);
    rig.Drag({78, 3}, {});
    EXPECT_EQ(rig.graph->GetSelectedPoint(), 0);
}

TEST(AreaGraph, DragsKeepTheGapAndTheLimits)
{
    const double gap = 20.0 / kWidth * 99.0;
    {
        // Point 3 toward point 2 stops 20 pixels to its right; at the top edge its height is 2.
        GraphRig rig;
        rig.Drag({78, 119}, {{50, 60}, {0, 0}});
        Area_curves& curves = rig.laryne->GetCurves();
        EXPECT_NEAR(curves.currentX[2], 12.25 + gap, 1e-4);
        EXPECT_NEAR(rig.laryne.Real(kFirstPointPosition + 1), (12.25 + gap) / 200.0, 1e-7);
        EXPECT_NEAR(curves.currentY[2], 2.0, 1e-6);
        EXPECT_NEAR(rig.laryne.Real(kFirstPointHeight + 2), 0.5, 1e-7);
        // Below 0.1 of the scale it stays at 0.1.
        const TbPoint at = rig.graph->UserPoint(2);
        rig.Drag(at, {{150, at.h}});
        EXPECT_NEAR(curves.currentY[2], 0.1, 1e-6);
        EXPECT_NEAR(rig.laryne.Real(kFirstPointHeight + 2), 0.025, 1e-7);
    }
    {
        // Point 5 to the right stops at 99 sections: X = 99 / length.
        GraphRig rig;
        rig.laryne.Automate(kLength, CVMorphProcess::DisplayToNormalized(kLength, 1.5f));
        const double length = rig.laryne->GetCurves().length;
        rig.graph->Draw(nullptr);
        rig.Drag(rig.graph->UserPoint(4), {{78, 400}, {78, 520}});
        EXPECT_NEAR(rig.laryne->GetCurves().currentX[4], 99.0 / length, 1e-4);
        EXPECT_EQ(rig.laryne->GetCurves().modelSections, 100);
    }
    {
        // Point 1 changes its height only and writes no position control; when point 2 stands
        // closer than 20 pixels it moves left to keep the gap, X going negative.
        GraphRig rig;
        std::int32_t positions[4];
        for (int i = 0; i < 4; ++i)
            positions[i] = rig.laryne->GetControl(kFirstPointPosition + i)->GetValue();
        rig.Drag({78, 0}, {{40, 80}});
        EXPECT_EQ(rig.laryne->GetCurves().currentX[0], 0.0);
        EXPECT_NEAR(rig.laryne->GetCurves().currentY[0], 2.0 * (1.0 - 40.0 / kHeight), 1e-6);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rig.laryne->GetControl(kFirstPointPosition + i)->GetValue(), positions[i]) << i;

        rig.laryne.Automate(kFirstPointPosition, 0.01); // point 2 at 2 sections
        rig.graph->Draw(nullptr);
        rig.Drag(rig.graph->UserPoint(0), {{60, 0}});
        EXPECT_NEAR(rig.laryne->GetCurves().currentX[0], 2.0 - gap, 1e-4);
    }
}

TEST(AreaGraph, HoldingStillRedrawsNothing)
{
    GraphRig rig;
    const std::int32_t before = rig.laryne->GetControl(kFirstPointHeight + 2)->GetValue();
    const auto calls = rig.Logged([&] { rig.Drag({78, 119}, {{78, 119}, {78, 119}, {78, 119}}); });
    EXPECT_EQ(rig.graph->GetSelectedPoint(), 2);
    EXPECT_EQ(Count(calls, 404), 0);
    EXPECT_EQ(rig.laryne->GetControl(kFirstPointHeight + 2)->GetValue(), before);
}

} // namespace
