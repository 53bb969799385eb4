// The LARYNE editor as the library builds it from the layout table: the view tree, the graph's
// link to the process, and changes made with the mouse.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <typeinfo>
#include <vector>

#include "platform/library/views/editor_window.h"
#include "platform/library/views/standard_views.h"
#include "platform/toolbox/toolbox.h"
#include "plugins/laryne/area_curves.h"
#include "plugins/laryne/area_graph_view.h"
#include "plugins/laryne/laryne_controls.h"
#include "plugins/laryne/laryne_layout.h"
#include "tests/laryne/laryne_instance.h"
#include "toolkit/editor/my_text_popup_editor.h"

namespace {

using namespace laryne;
using namespace laryne_test;

// A fresh Toolbox (clock at 0, no mouse script) before the instance is made.
struct FreshToolbox {
    FreshToolbox() { TbResetAll(); }
};

struct EditorRig {
    FreshToolbox toolbox;
    LaryneInstance laryne;
    std::vector<std::uint8_t> raster = std::vector<std::uint8_t>(693 * 572 * 4);

    EditorRig() { AttachEditorWindow(*laryne, raster.data(), 693, 572, 0); }
    ~EditorRig()
    {
        DetachEditorWindow(*laryne);
        TbResetAll();
    }
    void Click(const std::vector<TbPoint>& path) const { ClickEditorWindow(*laryne, path.data(), path.size()); }
};

// The views below `view`, depth first in the order of adding: the order of the table's rows.
void Walk(const CPlugInView& view, const std::function<void(const CPlugInView&, int)>& visit, int depth = 0)
{
    for (std::size_t i = 0; i < view.GetSubviewCount(); ++i) {
        visit(*view.GetSubview(i), depth);
        Walk(*view.GetSubview(i), visit, depth + 1);
    }
}

TEST(Editor, TheTableBuildsThirtyFourNestedViews)
{
    LaryneInstance laryne;
    const CPlugInView* root = laryne->GetRootView();
    ASSERT_NE(root, nullptr);
    const TbRectangle window = root->GetBounds();
    EXPECT_EQ(window.right - window.left + 1, 693);
    EXPECT_EQ(window.bottom - window.top + 1, 572);

    struct Row {
        const std::type_info* kind;
        int depth; // 0: the root's subview; 1: the background's; 2: a box picture's; ...
    };
    const Row slider{&typeid(CSliderPictControlEditor), 1};
    const Row box{&typeid(CPictBackgroundTextEditor), 1};
    const Row picture{&typeid(CPictureView), 1};
    const Row popup{&typeid(CMyTextPopupEditor), 2};
    const Row button{&typeid(CPictButton), 1};
    // The point editors lie outside the background, so the first is the root's own subview; as
    // the library nests a view in an earlier one with the same rectangle, each later one nests
    // in the one before it.
    const auto point = [](int n) { return Row{&typeid(CControlEditor), n}; };
    const std::vector<Row> expected{
        {&typeid(CBackgroundPictView), 0},
        slider, slider, slider, slider, slider, slider, box, box, box, box, box, box,
        picture, popup, picture, popup, picture, popup, picture, popup,
        button, button, button, {&typeid(AreaGraphView), 1},
        point(0), point(1), point(2), point(3), point(4), point(5), point(6), point(7), point(8)};
    std::vector<const CPlugInView*> views;
    std::vector<Row> built;
    Walk(*root, [&](const CPlugInView& view, int depth) {
        views.push_back(&view);
        built.push_back({&typeid(view), depth});
    });
    ASSERT_EQ(built.size(), 34u);
    for (std::size_t i = 0; i < built.size(); ++i) {
        EXPECT_EQ(*built[i].kind, *expected[i].kind) << "row " << i + 1 << " is a " << built[i].kind->name();
        EXPECT_EQ(built[i].depth, expected[i].depth) << "row " << i + 1;
        const ViewLayoutEntry& row = kLaryneLayout[i + 1];
        const TbRectangle rect = views[i]->GetBounds();
        EXPECT_EQ(rect, (TbRectangle{row.top, row.left, row.bottom, row.right})) << "row " << i + 1;
        EXPECT_EQ(views[i]->IsActive(), row.active != 0) << "row " << i + 1;
        EXPECT_EQ(views[i]->GetID() == FourCharCode("grf2"), i + 1 == 25) << "row " << i + 1;
    }
    EXPECT_EQ(root->FindSubviewById(FourCharCode("grf2")), views[24]);
}

TEST(Editor, PointEditorsTakeNoClickAnywhereInTheWindow)
{
    LaryneInstance laryne;
    CPlugInView* root = laryne->GetRootView();
    int pointEditors = 0;
    for (std::int16_t v = 0; v < 572; ++v)
        for (std::int16_t h = 0; h < 693; ++h) {
            const CPlugInView* target = root->FindClickTarget(TbPoint{v, h});
            pointEditors += target != nullptr && typeid(*target) == typeid(CControlEditor);
        }
    EXPECT_EQ(pointEditors, 0);
}

TEST(Editor, AttachingLinksTheGraph)
{
    LaryneInstance detached;
    EXPECT_EQ(detached->GetGraphView(), nullptr);

    EditorRig rig;
    AreaGraphView* graph = rig.laryne->GetGraphView();
    ASSERT_NE(graph, nullptr);
    // The graph now draws the shape: point 3's marker is red.
    EXPECT_EQ(rig.raster[((25 + 78 + 2) * 693 + 186 + 119 + 2) * 4], 0xff);

    // A reset request without the engine's reset: the next refresh clears the profiles.
    const double areas[2] = {1.0, 1.0};
    graph->SetSourceProfile(areas, 2);
    rig.laryne->OnReset(false);
    TbSetTickCount(100);
    rig.laryne->Idle();
    EXPECT_EQ(graph->GetSourceCount(), 0);

    // A width change redraws the graph with the points moved.
    rig.laryne.Automate(kWidth, 0.0);
    EXPECT_EQ(graph->UserPoint(2).v, 0);
    EXPECT_EQ(rig.raster[((25 + 2) * 693 + 186 + 119 + 2) * 4], 0xff);
}

TEST(Editor, MouseChanges)
{
    EditorRig rig;
    // Model Voice Type's pop-up: press on the box, release on the fourth item below it.
    rig.Click({{314, 547}, {322 + 3 * 15 + 7, 547}});
    EXPECT_EQ(rig.laryne.Item(kModelVoiceType), 3);
    EXPECT_EQ(rig.laryne->GetParameters().pulseWidth, 30);

    // Point 3 dragged up and left: its controls follow, 20 pixels right of point 2 at most.
    rig.Click({{25 + 78, 186 + 119}, {25 + 40, 186 + 10}});
    EXPECT_NEAR(rig.laryne.Real(kFirstPointPosition + 1), (12.25 + 20.0 / 482 * 99) / 200.0, 1e-7);
    EXPECT_NEAR(rig.laryne.Real(kFirstPointHeight + 2), 2.0 * (1.0 - 40.0 / 155) / 4.0, 1e-7);

    // Shaping Reset's button: the points go back at once, the button comes back off on the
    // first idle more than 20 ticks later.
    TbSetTickCount(500);
    rig.Click({{197, 227}});
    EXPECT_EQ(rig.laryne.Item(kShapingReset), 1);
    EXPECT_NEAR(rig.laryne->GetCurves().currentX[2], 24.5, 1e-5);
    TbSetTickCount(520);
    rig.laryne->Idle();
    EXPECT_EQ(rig.laryne.Item(kShapingReset), 1);
    TbSetTickCount(521);
    rig.laryne->Idle();
    EXPECT_EQ(rig.laryne.Item(kShapingReset), 0);
}

} // namespace
