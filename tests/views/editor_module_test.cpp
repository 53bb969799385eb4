// The editor of a real module, driven only through its C entry points.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/library/plugin_abi.h"
#include "platform/toolbox/resources.h"
#include "tests/platform/module_loader.h"

namespace {

// Together with the two codes passed in SetUp, this maker code selects the effect whose editor is
// tested.
constexpr std::uint32_t kMaker = ORMA_FOUR_CHAR_CODE('V', 'l', 't', 'r');
constexpr int kWidth = 120;
constexpr int kHeight = 90;
// Control indexes as the module numbers them, starting at 1.
enum : std::int32_t { kLevel = 1, kList, kSwitch };

struct Rgba {
    std::uint8_t red, green, blue, alpha;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The expected colour for a picture: the toolbox placeholder fill for that ID, with each 16-bit
// channel cut to its high byte and alpha made opaque, matching the raster's RGBA byte order.
Rgba Fill(int pictureId)
{
    const TbColour colour = TbPlaceholderFill(pictureId);
    return Rgba{static_cast<std::uint8_t>(colour.red >> 8), static_cast<std::uint8_t>(colour.green >> 8),
                static_cast<std::uint8_t>(colour.blue >> 8), 0xff};
}

class EditorModule : public ::testing::Test {
protected:
    // The module is loaded once per suite; each fixture object resolves its routine pointers from
    // it when constructed, which happens after this runs.
    static void SetUpTestSuite() { module = new LoadedModule("editor_test_module.dpm"); }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    // Every test gets a fresh instance, and TearDown requires deletion to succeed even while a
    // window is attached.
    void SetUp() override
    {
        ASSERT_EQ(create(kMaker, ORMA_FOUR_CHAR_CODE('O', 'E', 'd', 't'), ORMA_FOUR_CHAR_CODE('e', 'd', 'R', 'T'),
                         &instance),
                  0);
    }
    void TearDown() override { EXPECT_EQ(deleteInstance(instance), 0); }

    Rgba Pixel(int x, int y) const
    {
        // The raster holds packed RGBA rows of kWidth pixels, so (55, 67) starts at byte (67 × 120
        // + 55) × 4 = 32380.
        const std::uint8_t* p = raster.data() + (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    }
    double Real(std::int32_t index) const
    {
        std::int32_t value = 0;
        // Starts at -1 so that a failed conversion, also caught by the EXPECT, does not pass for a
        // real value.
        double real = -1.0;
        EXPECT_EQ(getValue(instance, index, &value), 0);
        EXPECT_EQ(toReal(instance, index, value, &real), 0);
        return real;
    }
    std::int32_t Mouse(std::vector<OrmaEditorPoint> path)
    {
        // The whole path goes to the module in one call, with the point count as the length.
        return mouse(instance, path.data(), static_cast<std::int32_t>(path.size()));
    }

    static inline LoadedModule* module = nullptr;
    OrmaCreateInstanceRoutine create = module->Get<OrmaCreateInstanceRoutine>(ORMA_SEL_CREATE_INSTANCE);
    OrmaInstanceRoutine deleteInstance = module->Get<OrmaInstanceRoutine>(ORMA_SEL_DELETE_INSTANCE);
    OrmaGetControlValueRoutine getValue = module->Get<OrmaGetControlValueRoutine>(ORMA_SEL_GET_CONTROL_VALUE);
    OrmaSetControlValueRoutine setValue = module->Get<OrmaSetControlValueRoutine>(ORMA_SEL_SET_CONTROL_VALUE);
    OrmaControlValueToRealRoutine toReal = module->Get<OrmaControlValueToRealRoutine>(ORMA_SEL_CONTROL_VALUE_TO_REAL);
    OrmaEditorGetSizeRoutine getSize = module->Get<OrmaEditorGetSizeRoutine>(ORMA_SEL_EDITOR_GET_SIZE);
    OrmaEditorAttachRoutine attach = module->Get<OrmaEditorAttachRoutine>(ORMA_SEL_EDITOR_ATTACH);
    OrmaInstanceRoutine detach = module->Get<OrmaInstanceRoutine>(ORMA_SEL_EDITOR_DETACH);
    OrmaInstanceRoutine draw = module->Get<OrmaInstanceRoutine>(ORMA_SEL_EDITOR_DRAW);
    OrmaEditorMouseRoutine mouse = module->Get<OrmaEditorMouseRoutine>(ORMA_SEL_EDITOR_MOUSE);

    OrmaInstance* instance = nullptr;
    // Attaching with a row stride of 0 and with kWidth * 4 both draw into this packed layout, as
    // the first test shows.
    std::vector<std::uint8_t> raster = std::vector<std::uint8_t>(kWidth * kHeight * 4, 0);
};

}  // namespace

TEST_F(EditorModule, AttachBindsTheViewsAndDetachLetsThemGo)
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    ASSERT_EQ(getSize(instance, &width, &height), 0);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    // Before any attach, both drawing and mouse input are refused.
    EXPECT_EQ(draw(instance), ORMA_STATUS_BAD_ARGUMENT) << "no window yet";
    EXPECT_EQ(Mouse({{75, 37}}), ORMA_STATUS_BAD_ARGUMENT);

    ASSERT_EQ(attach(instance, raster.data(), kWidth, kHeight, 0), 0);
    // (5, 85) is a point on the window background; (55, 67) is on the switch, which shows picture
    // 2000 while off and 6200 while on.
    EXPECT_EQ(Pixel(5, 85), Fill(2000)) << "attaching draws the window";
    EXPECT_EQ(Pixel(55, 67), Fill(2000)) << "the switch is off";

    // Host changes reach the bound views; mouse changes reach the controls.
    EXPECT_EQ(setValue(instance, kSwitch, INT32_MAX), 0);
    EXPECT_EQ(Pixel(55, 67), Fill(6200));
    EXPECT_EQ(Mouse({{75, 37}}), 0);
    EXPECT_EQ(Real(kList), 1.0);
    // A drag from y 44 up to y 0; since the slider is reversed, its top end reads 0.0.
    EXPECT_EQ(Mouse({{18, 44}, {18, 30}, {18, 0}}), 0);
    EXPECT_EQ(Real(kLevel), 0.0) << "the reversed slider dragged to its top";

    // Detached, nothing draws and nothing is clicked; attaching again shows the latest state.
    ASSERT_EQ(detach(instance), 0);
    EXPECT_EQ(setValue(instance, kSwitch, INT_MIN), 0);
    // While detached, the value changes but the raster keeps the last drawn picture.
    EXPECT_EQ(Pixel(55, 67), Fill(6200));
    EXPECT_EQ(Mouse({{55, 67}}), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(detach(instance), 0) << "a second detach is harmless";
    ASSERT_EQ(attach(instance, raster.data(), kWidth, kHeight, kWidth * 4), 0);
    // Reattaching redraws from the current state, so the switch shows off again.
    EXPECT_EQ(Pixel(55, 67), Fill(2000));

    // Attaching again replaces the raster; the old one is no longer drawn into.
    std::vector<std::uint8_t> other(raster.size(), 0);
    ASSERT_EQ(attach(instance, other.data(), kWidth, kHeight, 0), 0);
    const std::vector<std::uint8_t> before = raster;
    EXPECT_EQ(setValue(instance, kSwitch, INT32_MAX), 0);
    // After the raster is replaced, redraws go only to the new one.
    EXPECT_EQ(raster, before);
    EXPECT_NE(other, std::vector<std::uint8_t>(raster.size(), 0));
    // Deleting the instance while attached is fine (TearDown).
}

TEST_F(EditorModule, BadArgumentsAreRefused)
{
    std::int32_t width = 0;
    EXPECT_EQ(getSize(instance, &width, nullptr), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(getSize(nullptr, &width, &width), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(attach(instance, nullptr, kWidth, kHeight, 0), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(attach(instance, raster.data(), 0, kHeight, 0), ORMA_STATUS_BAD_ARGUMENT);
    // A stride one byte shorter than a row is refused.
    EXPECT_EQ(attach(instance, raster.data(), kWidth, kHeight, kWidth * 4 - 1), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(attach(instance, raster.data(), 40000, 1, 0), ORMA_STATUS_BAD_ARGUMENT);
    ASSERT_EQ(attach(instance, raster.data(), kWidth, kHeight, 0), 0);
    EXPECT_EQ(mouse(instance, nullptr, 1), ORMA_STATUS_BAD_ARGUMENT);
    // An empty path is refused, while points far outside the window are accepted and hit nothing.
    EXPECT_EQ(Mouse({}), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(Mouse({{INT_MAX, INT_MIN}, {-5, 100000}}), 0) << "points far outside the window click nothing";
}

// A module built without an editor reports a size of 0 × 0 with success, but refuses attach and
// detach.
TEST(EditorModuleWithoutEditor, AnswersNoSizeAndRefusesTheWindow)
{
    const LoadedModule testModule("test_module.dpm");
    const auto create = testModule.Get<OrmaCreateInstanceRoutine>(ORMA_SEL_CREATE_INSTANCE);
    OrmaInstance* instance = nullptr;
    ASSERT_EQ(create(kMaker, ORMA_FOUR_CHAR_CODE('O', 'T', 's', 't'), ORMA_FOUR_CHAR_CODE('t', 's', 'R', 'T'), &instance),
              0);
    std::int32_t width = -1;
    std::int32_t height = -1;
    EXPECT_EQ(testModule.Get<OrmaEditorGetSizeRoutine>(ORMA_SEL_EDITOR_GET_SIZE)(instance, &width, &height), 0);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    std::vector<std::uint8_t> raster(16, 0);
    EXPECT_EQ(testModule.Get<OrmaEditorAttachRoutine>(ORMA_SEL_EDITOR_ATTACH)(instance, raster.data(), 2, 2, 0),
              ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(testModule.Get<OrmaInstanceRoutine>(ORMA_SEL_EDITOR_DETACH)(instance), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(testModule.Get<OrmaInstanceRoutine>(ORMA_SEL_DELETE_INSTANCE)(instance), 0);
}
