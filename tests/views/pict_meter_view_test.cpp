// The two-picture meter as the LISPA and KORDE editors place it: 29 x 212 pixels in 106 steps,
// without the pictures, so that the lit part shows as the lower picture's placeholder.

#include <gtest/gtest.h>

#include <memory>

#include "platform/library/view_language/view_registry.h"
#include "platform/library/views/custom_view.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/resources.h"
#include "platform/toolbox/toolbox.h"
#include "toolkit/editor/pict_meter_view.h"

namespace {

constexpr int kLeft = 62;
constexpr int kTop = 100;
constexpr int kRight = 91;
constexpr int kBottom = 312;

class MeterView : public testing::Test {
protected:
    void SetUp() override
    {
        TbResetAll();
        ModuleViewRegistry().Clear();
        RegisterViewClass("PictMeterView", CPictMeterView::Create);
        root.SetSize(160, 330);
        meter = dynamic_cast<CPictMeterView*>(root.AddSubViewFromDescription(
            "!PictMeterView[('mtr1') (10013 10012 106)]", kLeft, kTop, kRight - kLeft, kBottom - kTop, true));
        ASSERT_NE(meter, nullptr);
    }
    void TearDown() override
    {
        ModuleViewRegistry().Clear();
        TbResetAll();
    }
    void Attach()
    {
        root.AttachWindow(std::make_unique<TbPort>(160, 330));
        root.RedrawInRegion(nullptr);
    }
    // Pixels of the meter's area in the colour of the lower (lit) picture's placeholder.
    int LitPixels() const
    {
        const TbPort* port = root.GetDrawingPort();
        if (port == nullptr)
            return 0;
        const auto grey = static_cast<std::uint8_t>(TbPlaceholderFill(10012).red >> 8);
        int count = 0;
        for (int y = kTop; y < kBottom; ++y)
            for (int x = kLeft; x < kRight; ++x) {
                const TbPixel p = port->PixelAt(x, y);
                count += p.red == grey && p.green == grey && p.blue == grey;
            }
        return count;
    }
    bool Black() const
    {
        for (int y = kTop; y < kBottom; ++y)
            for (int x = kLeft; x < kRight; ++x)
                if (root.GetDrawingPort()->PixelAt(x, y) != TbPixel{0, 0, 0, 0xff})
                    return false;
        return true;
    }

    CNoResourceView root;
    CPictMeterView* meter = nullptr;
};

TEST_F(MeterView, LevelsAndBoundary)
{
    EXPECT_TRUE(meter->IsVertical());
    EXPECT_EQ(meter->GetUpperPicture(), 10013);
    EXPECT_EQ(meter->GetLowerPicture(), 10012);
    EXPECT_EQ(meter->GetSteps(), 106);
    Attach();
    EXPECT_EQ(LitPixels(), 0);

    meter->SetValue(2147483647);
    EXPECT_EQ(meter->GetLevel(), 106);
    EXPECT_EQ(meter->GetUpperRect().bottom, kTop);
    EXPECT_EQ(meter->GetLowerRect().top, kTop);
    const int full = LitPixels();
    EXPECT_GT(full, 25 * 200);

    meter->SetValue(1073741824);
    EXPECT_EQ(meter->GetLevel(), 53);
    EXPECT_EQ(meter->GetLowerRect().top, kBottom - 106);
    EXPECT_NEAR(LitPixels(), full / 2, 60);

    // Another value of the same level, then the same value again: nothing is drawn.
    root.GetDrawingPort()->Fill(TbPixel{0, 0, 0, 0xff});
    meter->SetValue(1073741824 + 5000000);
    meter->SetValue(1073741824 + 5000000);
    EXPECT_EQ(meter->GetLevel(), 53);
    EXPECT_TRUE(Black());

    meter->SetValue(0);
    EXPECT_EQ(meter->GetLevel(), 0);
    EXPECT_EQ(meter->GetUpperRect().bottom, kBottom);
    EXPECT_EQ(LitPixels(), 0);
}

// Detached, the meter follows the values without drawing; the window's redraw shows the latest
// level. A second placement puts the boundary back at the bottom while the level is kept.
TEST_F(MeterView, DetachedAndPlacedAgain)
{
    meter->SetValue(2147483647);
    EXPECT_EQ(meter->GetLevel(), 106);
    Attach();
    EXPECT_GT(LitPixels(), 25 * 200);

    ViewItemRecord record;
    record.rect = meter->GetBounds();
    meter->SetViewRect(record);
    EXPECT_EQ(meter->GetLowerRect().top, kBottom);
    EXPECT_EQ(meter->GetLevel(), 106);
}

TEST_F(MeterView, HorizontalOrBadDescriptions)
{
    auto* wide = dynamic_cast<CPictMeterView*>(
        root.AddSubViewFromDescription("!PictMeterView[('mtr9') (1 2 10)]", 100, 10, 50, 20, true));
    ASSERT_NE(wide, nullptr);
    EXPECT_FALSE(wide->IsVertical());
    const TbRectangle upper = wide->GetUpperRect();
    wide->SetValue(2147483647);
    EXPECT_EQ(wide->GetLevel(), 10);
    EXPECT_EQ(wide->GetUpperRect(), upper);

    for (const char* description : {"!PictMeterView[('mtr9')]", "!PictMeterView[('mtr9') (1 2)]"}) {
        CPlugInView* shown = root.AddSubViewFromDescription(description, 100, 40, 20, 20, true);
        EXPECT_EQ(dynamic_cast<CPictMeterView*>(shown), nullptr) << description;
    }
}

} // namespace
