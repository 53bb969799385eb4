// The BIV editor as the library builds it from the layout table: every row in place on a
// stereo-output instance, the pans hidden on a mono-output one.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/library/views/standard_views.h"
#include "plugins/biv/biv_layout.h"
#include "tests/biv/biv_instance.h"
#include "platform/toolbox/toolbox.h"
#include "toolkit/editor/my_text_popup_editor.h"

namespace {

using namespace biv;
using namespace biv_test;

// The views below `view`, depth first in the order of adding: the order of the table's rows.
void Walk(const CPlugInView& view, const std::function<void(const CPlugInView&, int)>& visit, int depth = 0)
{
    // Each subview is visited before its own subviews, so a parent always precedes its children
    // and the depth counts from 0 for the root's direct children.
    for (std::size_t i = 0; i < view.GetSubviewCount(); ++i) {
        visit(*view.GetSubview(i), depth);
        Walk(*view.GetSubview(i), visit, depth + 1);
    }
}

// Parallel vectors: entry i of each describes the i-th view the walk reached.
struct Built {
    std::vector<const CPlugInView*> views;
    std::vector<const std::type_info*> kinds;
    std::vector<int> depths;
};

// The pointers refer to views owned by the instance's editor, so they stay usable only while `biv`
// lives.
Built BuildEditor(const BivInstance& biv)
{
    Built built;
    Walk(*biv->GetRootView(), [&](const CPlugInView& view, int depth) {
        built.views.push_back(&view);
        built.kinds.push_back(&typeid(view));
        built.depths.push_back(depth);
    });
    return built;
}

// Whether table row `row` names view ID prefix7 or prefix8.
bool IsPan(std::size_t row, const char* prefix)
{
    // With prefix "SLD" this matches "('SLD7')" or "('SLD8')"; rows whose own ID is 'NoID' never
    // match, because only the first quoted ID is followed directly by the closing parenthesis.
    const std::string description = kDoublerLayout[row].description;
    return description.find(std::string("('") + prefix + "7')") != std::string::npos ||
           description.find(std::string("('") + prefix + "8')") != std::string::npos;
}

TEST(Editor, StereoOutputKeepsEveryRowOfTheTable)
{
    for (const std::uint32_t code : {FourCharCode("MSRT"), FourCharCode("StRT"), FourCharCode("StAS")}) {
        SCOPED_TRACE(FourCharText(code));
        BivInstance biv(code);
        const CPlugInView* root = biv->GetRootView();
        ASSERT_NE(root, nullptr);
        const TbRectangle window = root->GetBounds();
        // Bounds are inclusive on both sides, hence the +1 to get the window's width and height.
        EXPECT_EQ(window.right - window.left + 1, 557);
        EXPECT_EQ(window.bottom - window.top + 1, 439);

        const std::type_info* slider = &typeid(CSliderPictControlEditor);
        const std::type_info* box = &typeid(CPictBackgroundTextEditor);
        const std::vector<const std::type_info*> expected{
            &typeid(CBackgroundPictView), slider, slider, slider, slider, slider, slider, slider, slider,
            box, box, box, box, box, box, box, box, &typeid(CPictureView), &typeid(CMyTextPopupEditor)};
        const Built built = BuildEditor(biv);
        // Row 0 of the table holds the window size, so view i is compared with table row i + 1
        // below.
        ASSERT_EQ(built.views.size(), 19u);
        for (std::size_t i = 0; i < built.views.size(); ++i) {
            EXPECT_EQ(*built.kinds[i], *expected[i]) << "row " << i + 1 << " is a " << built.kinds[i]->name();
            const ViewLayoutEntry& row = kDoublerLayout[i + 1];
            // The table's fields are rearranged into TbRectangle's order of top, left, bottom,
            // right.
            EXPECT_EQ(built.views[i]->GetBounds(), (TbRectangle{row.top, row.left, row.bottom, row.right})) << "row " << i + 1;
            EXPECT_EQ(built.views[i]->IsActive(), row.active != 0) << "row " << i + 1;
        }
        // The pop-up nests in the box picture of the same rectangle, everything else in the background.
        EXPECT_EQ(built.depths.back(), 2);
        // Whatever the output form, the four pan views must still be found by ID.
        for (const std::uint32_t id : {FourCharCode("SLD7"), FourCharCode("SLD8"), FourCharCode("TXT7"), FourCharCode("TXT8")})
            EXPECT_NE(root->FindSubviewById(id), nullptr) << FourCharText(id);
    }
}

TEST(Editor, MonoOutputHidesThePanSlidersAndDeactivatesTheirBoxes)
{
    // The view count stays at 19 on these forms as well: pan views are disabled and moved, never
    // removed.
    for (const std::uint32_t code : {FourCharCode("tmNR"), FourCharCode("tmAS")}) {
        SCOPED_TRACE(FourCharText(code));
        BivInstance biv(code);
        const Built built = BuildEditor(biv);
        ASSERT_EQ(built.views.size(), 19u);
        for (std::size_t i = 0; i < built.views.size(); ++i) {
            const ViewLayoutEntry& row = kDoublerLayout[i + 1];
            const TbRectangle inTable{row.top, row.left, row.bottom, row.right};
            const CPlugInView& view = *built.views[i];
            // A pan slider is deactivated and moved out of the window, so its visible bounds are
            // empty.
            if (IsPan(i + 1, "SLD")) {
                EXPECT_FALSE(view.IsActive()) << "row " << i + 1;
                EXPECT_NE(view.GetBounds(), inTable) << "row " << i + 1;
                EXPECT_TRUE(TbRectangleIsEmpty(view.GetVisibleBounds())) << "moved out of the window";
            } else if (IsPan(i + 1, "TXT")) {
                EXPECT_FALSE(view.IsActive()) << "row " << i + 1;
                EXPECT_EQ(view.GetBounds(), inTable) << "row " << i + 1 << " stays, showing n/a";
            } else {
                EXPECT_EQ(view.IsActive(), row.active != 0) << "row " << i + 1;
                EXPECT_EQ(view.GetBounds(), inTable) << "row " << i + 1;
            }
        }
    }
}

} // namespace
