/*
 * Exercises the view tree built from descriptions. It covers how rows nest by containment, how
 * failed descriptions fall back to static text, and how a creator that returns null throws. It
 * also checks how clicks pick the deepest active view, and how redraws and BeginDrawing/EndDrawing
 * use the window's port. ProbeView records draws and clicks in static vectors that the fixture
 * clears, and each test starts on a cleared registry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/library/dae_error.h"
#include "platform/library/view_language/view_language.h"
#include "platform/library/views/custom_view.h"
#include "platform/library/views/static_text_view.h"
#include "platform/toolbox/toolbox.h"
#include "toolkit/editor/view_layout.h"

namespace {

// A view that only records what happens to it.
class ProbeView : public CCustomView {
public:
    static CPlugInView* Create() { return new ProbeView; }
    // Draw records the view and paints nothing, so the tests check the order of drawing, not
    // pixels.
    void Draw(const TbRectangle*) override { drawn.push_back(this); }
    void TrackMouse() override { clicked.push_back(this); }

    // These are static, so every probe shares them; SetUp clears them before each test.
    static inline std::vector<const CPlugInView*> drawn;
    static inline std::vector<const CPlugInView*> clicked;
};

// A creator that returns null, used to trigger the null check when the tree adds a view.
CPlugInView* MakeNothing()
{
    return nullptr;
}

class ViewTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        TbResetAll();
        ModuleViewRegistry().Clear();
        RegisterViewClass("Probe", ProbeView::Create);
        RegisterViewClass("Nothing", MakeNothing);
        ProbeView::drawn.clear();
        ProbeView::clicked.clear();
        root.SetSize(100, 80);
    }
    void TearDown() override { ModuleViewRegistry().Clear(); }

    // Turns right and bottom into the width and height that AddSubViewFromDescription takes.
    CPlugInView* Add(const char* description, int left, int top, int right, int bottom, bool active = true)
    {
        return root.AddSubViewFromDescription(description, left, top, right - left, bottom - top, active);
    }

    CNoResourceView root;
};

// The array reference accepts only a four-character literal plus its terminator.
std::uint32_t Id(const char (&text)[5])
{
    return FourCharCode(text);
}

}  // namespace

TEST_F(ViewTree, RowsNestByContainmentInTheOrderOfAdding)
{
    CPlugInView* background = Add("!Probe[('back')]", 0, 0, 100, 80, false);
    CPlugInView* box = Add("!Probe[('box1')]", 10, 10, 40, 20, false);
    CPlugInView* popup = Add("!Probe[('pop1')]", 10, 10, 40, 20);
    CPlugInView* inside = Add("!Probe[('in1 ')]", 12, 12, 20, 18);
    CPlugInView* beside = Add("!Probe[('side')]", 50, 10, 60, 20);
    CPlugInView* outside = Add("!Probe[('out1')]", 800, 800, 801, 801);
    // This view runs past the 100 x 80 window, so no view contains it and it goes to the root.
    CPlugInView* straddling = Add("!Probe[('over')]", 90, 70, 110, 90);

    ASSERT_EQ(root.GetSubviewCount(), 3u);
    EXPECT_EQ(root.GetSubview(0), background);
    EXPECT_EQ(root.GetSubview(1), outside) << "the outside-the-window rule";
    EXPECT_EQ(root.GetSubview(2), straddling);
    ASSERT_EQ(background->GetSubviewCount(), 2u);
    EXPECT_EQ(background->GetSubview(0), box);
    EXPECT_EQ(background->GetSubview(1), beside);
    EXPECT_EQ(popup->GetParent(), box) << "the same rectangle nests inside the earlier view";
    EXPECT_EQ(inside->GetParent(), popup) << "the first holder at each level, further down";

    // The order is top, left, bottom, right. The pop-up at left 10, top 10, right 40, bottom 20
    // gives {10, 10, 20, 40}.
    const TbRectangle expected{10, 10, 20, 40};
    EXPECT_EQ(popup->GetBounds(), expected);
    EXPECT_FALSE(box->IsActive());
    EXPECT_TRUE(popup->IsActive());
    EXPECT_EQ(root.FindSubviewById(Id("in1 ")), inside);
    EXPECT_EQ(root.FindSubviewById(Id("grf2")), nullptr);
    EXPECT_EQ(root.GetVisibleBounds(), (TbRectangle{0, 0, 80, 100})) << "SetSize(100, 80): bottom 79, right 99";
}

TEST_F(ViewTree, EveryFailureShowsItsDescriptionAsStaticText)
{
    // 1100 characters of text are more than the 1024-byte budget.
    const std::string tooLarge = "!Probe[('NoID') (\"" + std::string(1100, 'x') + "\")]";
    const std::vector<std::string> failures = {
        "!Unknown[('NoID')]",             // kind not registered
        "!Probe[('sld')]",                // three-character constant
        "!Probe[('NoID') (1 2]]",         // round bracket closed by a square one
        "!Probe[('NoID') (\"\\q\")]",     // escape that does not exist
        "!Probe[('NoID') (bogus 1)]",     // unknown identifier not before a closing bracket
        "!Probe[('NoID')] trailing",      // text after the bracket list
        "Probe[('NoID')]",                // no "!"
        "!Probe[]",                       // parses, but the view finds no first list
        "!Probe[()]",                     // the first list without its view ID
        tooLarge,                         // more than the 1024-byte budget
    };
    for (const std::string& description : failures) {
        CPlugInView* view = Add(description.c_str(), 5, 5, 60, 20);
        const auto* text = dynamic_cast<const CStaticTextView*>(view);
        ASSERT_NE(text, nullptr) << description;
        EXPECT_EQ(text->GetText(), description);
        EXPECT_EQ(view->GetBounds(), (TbRectangle{5, 5, 20, 60}));
    }
    // Every failure uses the same rectangle, so each later static text nests inside the first one
    // and the root keeps a single child.
    EXPECT_EQ(root.GetSubviewCount(), 1u) << "later rows still nest inside the first static text";
    EXPECT_NE(dynamic_cast<ProbeView*>(Add("!Probe[('ok  ') (bogus)]", 0, 0, 5, 5)), nullptr)
        << "an unknown identifier right before its closing bracket is dropped";
}

TEST_F(ViewTree, ACreatorThatGivesNothingThrowsTheNullCheck)
{
    try {
        Add("!Nothing[('NoID')]", 0, 0, 10, 10);
        FAIL() << "no exception";
    } catch (const CDAEError& error) {
        // No view is added when the creator gives null.
        EXPECT_EQ(error.GetCode(), -7053);
    }
    EXPECT_EQ(root.GetSubviewCount(), 0u);
}

TEST_F(ViewTree, ClicksGoToTheDeepestActiveView)
{
    CPlugInView* background = Add("!Probe[('back')]", 0, 0, 100, 80, false);
    Add("!Probe[('box1')]", 10, 10, 40, 20, false);
    CPlugInView* popup = Add("!Probe[('pop1')]", 10, 10, 40, 20);
    CPlugInView* button = Add("!Probe[('butn')]", 50, 10, 60, 20);
    Add("!Probe[('pict')]", 50, 50, 60, 60, false);

    // TbPoint is written vertical first: {15, 20} is row 15, column 20, inside the pop-up's rows
    // 10..20 and columns 10..40.
    EXPECT_EQ(root.FindClickTarget(TbPoint{15, 20}), popup);
    EXPECT_EQ(root.FindClickTarget(TbPoint{10, 10}), popup) << "top-left edge inside";
    EXPECT_EQ(root.FindClickTarget(TbPoint{20, 40}), &root) << "bottom-right edge outside; the background is inactive";
    EXPECT_EQ(root.FindClickTarget(TbPoint{55, 55}), &root) << "inactive picture and background hand the click up";
    // With the pop-up inactive, the click passes through the inactive box and background and lands
    // on the root.
    popup->SetActive(false);
    EXPECT_EQ(root.FindClickTarget(TbPoint{15, 20}), &root);
    background->SetActive(true);
    EXPECT_EQ(root.FindClickTarget(TbPoint{15, 20}), background);
    EXPECT_EQ(root.FindClickTarget(TbPoint{15, 55}), button);

    // Once moved offscreen, the button's visible bounds are empty, so the click at row 15, column
    // 55 falls to the background.
    button->MoveOffscreen();
    EXPECT_EQ(root.FindClickTarget(TbPoint{15, 55}), background) << "an offscreen view takes no clicks";
    EXPECT_TRUE(TbRectangleIsEmpty(button->GetVisibleBounds()));
}

TEST_F(ViewTree, RedrawsGoParentFirstAndOnlyWhileAttached)
{
    CPlugInView* background = Add("!Probe[('back')]", 0, 0, 100, 80, false);
    CPlugInView* first = Add("!Probe[('one ')]", 10, 10, 40, 20);
    CPlugInView* second = Add("!Probe[('two ')]", 50, 50, 60, 60);
    root.RedrawInRegion(nullptr);
    // Without a window there is no port, so the redraw draws nothing.
    EXPECT_TRUE(ProbeView::drawn.empty()) << "no drawing port before the window is attached";

    root.AttachWindow(std::make_unique<TbPort>(100, 80));
    root.RedrawInRegion(nullptr);
    // Each parent draws before its children, and children draw in the order they were added.
    EXPECT_EQ(ProbeView::drawn, (std::vector<const CPlugInView*>{background, first, second}));

    ProbeView::drawn.clear();
    const TbRectangle region{52, 52, 54, 54};
    root.RedrawInRegion(&region);
    // Only the background and the view at 50..60 meet the region 52..54.
    EXPECT_EQ(ProbeView::drawn, (std::vector<const CPlugInView*>{background, second})) << "views outside the region are skipped";
}

TEST_F(ViewTree, BeginDrawingClipsToTheVisibleBoundsAndEndDrawingRestores)
{
    CPlugInView* background = Add("!Probe[('back')]", 0, 0, 100, 80, false);
    CPlugInView* box = Add("!Probe[('box1')]", 90, 70, 140, 120);
    TbPort other(10, 10);
    // Another port is made current with a nonzero origin, so the test can see EndDrawing restore
    // both the port and the origin.
    TbSetCurrentPort(&other);
    other.origin = TbPoint{3, 4};

    box->BeginDrawing();
    // A detached view's BeginDrawing makes the current port null, and EndDrawing restores the
    // earlier port.
    EXPECT_EQ(TbCurrentPort(), nullptr) << "detached views have no port";
    box->EndDrawing();
    EXPECT_EQ(TbCurrentPort(), &other);

    root.AttachWindow(std::make_unique<TbPort>(100, 80));
    const TbRectangle region{60, 60, 75, 95};
    background->BeginDrawing(&region);
    box->BeginDrawing();
    EXPECT_EQ(TbCurrentPort(), root.GetDrawingPort());
    // The clip is the box's bounds cut to the 100 x 80 window: rows 70..80 and columns 90..100.
    // The background's outer region is not intersected into it.
    EXPECT_EQ(TbCurrentClip(), (TbRectangle{70, 90, 80, 100})) << "the box within the window";
    EXPECT_EQ(TbCurrentPort()->origin, TbPoint{});
    box->EndDrawing();
    EXPECT_EQ(TbCurrentClip(), (TbRectangle{60, 60, 75, 95})) << "nested pairs restore in turn";
    background->EndDrawing();
    EXPECT_EQ(TbCurrentPort(), &other);
    EXPECT_EQ(other.origin, (TbPoint{3, 4}));
    root.DetachWindow();
    // After DetachWindow the views no longer have a drawing port.
    EXPECT_FALSE(box->HasDrawingPort());
}

TEST_F(ViewTree, TheLayoutWalkTakesTheWindowSizeFromTheProcessNotFromRowZero)
{
    const ViewLayoutEntry table[] = {
        {500, 400, 0, 0, 0, ""},
        {0, 0, 100, 80, 1, "!Probe[('back')]"},
        {-1, 0, 0, 0, 0, ""},
    };
    // Row 0 says 500 x 400, but the size passed in, 120 x 90, sets the root's bounds. The
    // unique_ptr owns the built tree.
    const std::unique_ptr<CPlugInView> built(BuildLayoutView(table, 120, 90));
    EXPECT_EQ(built->GetVisibleBounds(), (TbRectangle{0, 0, 90, 120}));
    ASSERT_EQ(built->GetSubviewCount(), 1u);
}
