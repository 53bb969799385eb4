// The SORVA editor as the library builds it from the layout table: eleven views in the window,
// and on mono output the spread's slider out of the window and its value box inactive.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/library/four_char_code.h"
#include "plugins/sorva/sorva_layout.h"
#include "tests/sorva/sorva_instance.h"

namespace {

using namespace sorva;
using namespace sorva_test;

// Visits every view below `view` depth-first, each parent before its children; `view` itself is
// never visited, so the root is left out of the list.
void Walk(const CPlugInView& view, const std::function<void(const CPlugInView&)>& visit)
{
    for (std::size_t i = 0; i < view.GetSubviewCount(); ++i) {
        visit(*view.GetSubview(i));
        Walk(*view.GetSubview(i), visit);
    }
}

struct Placed {
    TbRectangle bounds;
    bool active;
};

// Lists the views in walk order, so entry i of the result lines up with row i + 1 of kSorvaLayout
// in the test below.
std::vector<Placed> Views(const SorvaInstance& sorva)
{
    std::vector<Placed> views;
    Walk(*sorva->GetRootView(), [&views](const CPlugInView& view) { views.push_back({view.GetBounds(), view.IsActive()}); });
    return views;
}

TEST(Editor, MonoOutputMovesTheSpreadSliderOutAndDisablesItsBox)
{
    // On stereo output the eleven views sit exactly where the layout table puts them, with the
    // table's active flag; table rows 1 to 11 are compared and row 0 is not.
    for (const char* code : {"MSRT", "StRT", "StAS"}) {
        SorvaInstance stereo(CodeOf(code));
        const std::vector<Placed> views = Views(stereo);
        ASSERT_EQ(views.size(), 11u) << code;
        for (std::size_t row = 1; row <= 11; ++row) {
            const ViewLayoutEntry& entry = kSorvaLayout[row];
            EXPECT_EQ(views[row - 1].bounds.left, entry.left) << code << " row " << row;
            EXPECT_EQ(views[row - 1].bounds.top, entry.top) << code << " row " << row;
            EXPECT_EQ(views[row - 1].active, entry.active != 0) << code << " row " << row;
        }
    }
    // On mono output the spread's slider is moved to or past the window's right edge and made
    // inactive, while its value box keeps its place at 350 but goes inactive.
    for (const char* code : {"tmNR", "tmAS"}) {
        SorvaInstance mono(CodeOf(code));
        const CPlugInView& root = *mono->GetRootView();
        const CPlugInView* slider = root.FindSubviewById(FourCharCode("SLD4"));
        const CPlugInView* box = root.FindSubviewById(FourCharCode("TXT4"));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(slider->IsActive());
        EXPECT_GE(slider->GetBounds().left, kWindowWidth) << code << ": out of the window";
        EXPECT_FALSE(box->IsActive());
        EXPECT_EQ(box->GetBounds().left, 350) << code << ": the box stays in view";
        // The slider is moved, not removed, so the walk still finds eleven views.
        EXPECT_EQ(Views(mono).size(), 11u);
    }
}

} // namespace
