/*
 * Checks how the module's own text pop-up draws together with the box picture it sits on. Counting
 * subclasses push each Draw into g_draws, so the tests can see the order and number of draws a
 * redraw causes. A pixel check then compares the pop-up with its shadow on against the library's
 * own pop-up class. The fixture registers these kinds on a cleared registry and attaches a 60 x 40
 * port.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/library/views/standard_views.h"
#include "platform/toolbox/toolbox.h"
#include "tests/views/editor_rig.h"
#include "toolkit/editor/my_text_popup_editor.h"

namespace {

// Shared by both counting classes and cleared in SetUp. Each entry names the kind that drew.
std::vector<const char*> g_draws;

class CountingPicture : public CPictureView {
public:
    static CPlugInView* Create() { return new CountingPicture; }
    void Draw(const TbRectangle* region) override
    {
        g_draws.push_back("box");
        CPictureView::Draw(region);
    }
};

class CountingPopup : public CMyTextPopupEditor {
public:
    static CPlugInView* Create() { return new CountingPopup; }
    void Draw(const TbRectangle* region) override
    {
        g_draws.push_back("popup");
        CMyTextPopupEditor::Draw(region);
    }
};

// The library's pop-up as it is, for contrast.
CPlugInView* MakeLibraryPopup()
{
    return new CTextCustomPopupEditor;
}

class TextPopup : public ::testing::Test {
protected:
    void SetUp() override
    {
        TbResetAll();
        ModuleViewRegistry().Clear();
        RegisterViewClass("PictureView", CountingPicture::Create);
        RegisterViewClass("CustomTextPopup", CountingPopup::Create);
        RegisterViewClass("LibraryPopup", MakeLibraryPopup);
        g_draws.clear();
        root.SetSize(60, 40);
        root.AttachWindow(std::make_unique<TbPort>(60, 40));
    }
    void TearDown() override
    {
        ModuleViewRegistry().Clear();
        TbResetAll();
    }

    // A box picture and a pop-up on it, as the layout tables pair them.
    CPlugInView* AddPair(const char* popup, int top)
    {
        // The inactive picture is added first, so the pop-up added with the same rectangle nests
        // inside it, as in the editor's table.
        root.AddSubViewFromDescription("!PictureView\t [ ('NoID') (normal 10013)]", 5, top, 50, 15, false);
        return root.AddSubViewFromDescription(popup, 5, top, 50, 15, true);
    }

    CNoResourceView root;
};

}  // namespace

TEST_F(TextPopup, OneRedrawDrawsTheBoxOnceAndThePopUpTwice)
{
    CPlugInView* popup = AddPair("!CustomTextPopup[ ('NoID') ('list') (`Shadow` 0 `VerticalOffset` 3)]", 5);
    ASSERT_NE(dynamic_cast<CountingPopup*>(popup), nullptr);
    ASSERT_EQ(popup->GetParent(), root.GetSubview(0));

    popup->RedrawInRegion(nullptr);
    // Redrawing the pop-up draws the box under it once and then the pop-up twice, and leaves the
    // redraw guard cleared afterwards.
    EXPECT_EQ(g_draws, (std::vector<const char*>{"box", "popup", "popup"}));
    EXPECT_FALSE(CMyTextPopupEditor::IsRedrawGuardSet());

    // The region is not used: both redraw whole even for a region that misses them.
    g_draws.clear();
    const TbRectangle elsewhere{30, 55, 31, 56};
    popup->RedrawInRegion(&elsewhere);
    EXPECT_EQ(g_draws, (std::vector<const char*>{"box", "popup", "popup"}));

    // The whole window: the box, then the pop-up's own request as its subview.
    g_draws.clear();
    root.RedrawInRegion(nullptr);
    // A whole-window redraw draws the box once for the walk and once more for the pop-up's own
    // request, then the pop-up twice.
    EXPECT_EQ(g_draws, (std::vector<const char*>{"box", "box", "popup", "popup"}));
    EXPECT_FALSE(CMyTextPopupEditor::IsRedrawGuardSet());
}

TEST_F(TextPopup, WithTheShadowOnNothingOfAFrameIsDrawn)
{
    const char* own = "!CustomTextPopup[ ('NoID') ('list') (`Shadow` 1)]";
    const char* library = "!LibraryPopup[ ('NoID') ('list') (`Shadow` 1)]";
    // Both pop-ups use columns 5..55. The module's pop-up sits at rows 2..17 and the library's at
    // rows 22..37.
    const auto* ownPopup = dynamic_cast<CTextCustomPopupEditor*>(AddPair(own, 2));
    const auto* libraryPopup = dynamic_cast<CTextCustomPopupEditor*>(AddPair(library, 22));
    ASSERT_TRUE(ownPopup != nullptr && libraryPopup != nullptr);
    EXPECT_TRUE(ownPopup->HasShadow());
    root.RedrawInRegion(nullptr);

    const TbPort& port = *root.GetDrawingPort();
    const TbPixel box = Opaque(TbPlaceholderFill(10013));
    const TbPixel black{0, 0, 0, 0xff};
    // Frame columns and rows of each pop-up (5..55 x top..top+15): the outline one pixel in, and
    // the shadow on the last.
    EXPECT_EQ(port.PixelAt(53, 8), box);
    EXPECT_EQ(port.PixelAt(30, 15), box);
    EXPECT_EQ(port.PixelAt(54, 8), Opaque(TbPlaceholderOutline(10013)));
    // In the library's pop-up the same positions are black, and its inside is white.
    EXPECT_EQ(port.PixelAt(53, 28), black) << "the library's own pop-up frames its box";
    EXPECT_EQ(port.PixelAt(30, 35), black);
    EXPECT_EQ(port.PixelAt(30, 30), (TbPixel{0xff, 0xff, 0xff, 0xff})) << "and fills it";
}
