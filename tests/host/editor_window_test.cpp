// The host's editor window over the tests' editor module (120 x 90: a reversed slider of 'sld1' at
// 10,10..26,80, a pop-up of 'list' at 40,30..110,45, a button of 'swch' at 40,60..70,75).

#include "host/editor_window.h"

#include "host/host_error.h"
#include "platform/toolbox/png/png_file.h"
#include "tests/host/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Builds the path in the test module directory and returns null when no file is there, so callers
// can skip rather than fail.
std::shared_ptr<Module> LoadTestModule(const char* name)
{
    const auto path = std::filesystem::path(ORMA_TEST_MODULE_DIR) / name;
    return std::filesystem::exists(path) ? Module::Load(path) : nullptr;
}

// Parameter numbers starting at 1. The tests use kLevel for the slider, kList for the pop-up and
// kSwitch for the button.
enum : int { kLevel = 1, kList, kSwitch };

class EditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP in SetUp also skips the test body, so every test of the fixture can assume a
        // module.
        module = LoadTestModule("editor_test_module.dpm");
        if (!module)
            GTEST_SKIP() << "no editor_test_module.dpm";
        // The instance takes the module's first effect type and a sample rate of 44100 before any
        // window attaches to it.
        instance = std::make_unique<Instance>(module, module->EffectTypes().front());
        instance->SetSampleRate(44100);
    }

    std::shared_ptr<Module> module;
    std::unique_ptr<Instance> instance;
};

}  // namespace

TEST(DragPath, StepsOnePixelAtATimeFromEndToEnd)
{
    const struct {
        OrmaEditorPoint from, to;
    } cases[] = {
        {{5, 5}, {5, 5}},   {{0, 0}, {10, 0}},  {{0, 0}, {-7, 3}}, {{3, -2}, {4, 30}},
        {{10, 10}, {0, 0}}, {{18, 70}, {18, 10}}, {{-3, 1}, {2, -4}},
    };
    for (const auto& c : cases) {
        const auto path = DragPath(c.from, c.to);
        // The longer axis sets the count. For example, (3,-2) to (4,30) is max(1, 32) = 32 steps,
        // so the path has 33 points counting both ends, and from (5,5) to itself it has a single
        // point.
        const int steps = std::max(std::abs(c.to.x - c.from.x), std::abs(c.to.y - c.from.y));
        ASSERT_EQ(path.size(), static_cast<std::size_t>(steps + 1)) << c.to.x << "," << c.to.y;
        EXPECT_EQ(path.front().x, c.from.x);
        EXPECT_EQ(path.front().y, c.from.y);
        EXPECT_EQ(path.back().x, c.to.x);
        EXPECT_EQ(path.back().y, c.to.y);
        for (std::size_t i = 1; i < path.size(); ++i) {
            const int dx = std::abs(path[i].x - path[i - 1].x);
            const int dy = std::abs(path[i].y - path[i - 1].y);
            // One pixel along the longer axis at every step, never more than one along the other.
            EXPECT_EQ(std::max(dx, dy), 1) << "step " << i;
            EXPECT_LE(std::min(dx, dy), 1) << "step " << i;
        }
    }
}

TEST_F(EditorWindowTest, AttachingDrawsTheWindowAndGesturesChangeTheirControls)
{
    // Constructing the window alone must fill the whole 120 x 90 raster, four bytes a pixel.
    EditorWindow window(*instance);
    ASSERT_EQ(window.Width(), 120);
    ASSERT_EQ(window.Height(), 90);
    ASSERT_EQ(window.Pixels().size(), 120u * 90u * 4u);
    // Alpha is the fourth byte of each pixel, so i starts at 3 and steps by 4.
    for (std::size_t i = 3; i < window.Pixels().size(); i += 4)
        ASSERT_EQ(window.Pixels()[i], 0xff) << "pixel " << i / 4 << " was not drawn";
    // Contains accepts 0..119 by 0..89 and refuses x = 120 and y = -1.
    EXPECT_TRUE(window.Contains({0, 0}));
    EXPECT_TRUE(window.Contains({119, 89}));
    EXPECT_FALSE(window.Contains({120, 5}));
    EXPECT_FALSE(window.Contains({5, -1}));

    const auto before = window.Pixels();
    // (50,35) lies inside the pop-up at 40,30..110,45, and (50,65) inside the button at
    // 40,60..70,75.
    window.Click({50, 35});
    EXPECT_EQ(instance->ValueText(kList), "Beta");
    window.Click({50, 65});
    EXPECT_EQ(instance->ValueText(kSwitch), "On");
    // The slider is reversed: its top end is 0.
    window.Drag({18, 70}, {18, 5});
    EXPECT_EQ(instance->ToReal(kLevel, instance->Value(kLevel)), 0.0);
    window.Drag({18, 12}, {18, 85});
    EXPECT_EQ(instance->ToReal(kLevel, instance->Value(kLevel)), 1.0);
    // The views changed redrew themselves into the host's raster.
    EXPECT_NE(window.Pixels(), before);

    // A default-constructed mouse event is refused with HostError.
    EXPECT_THROW(window.Mouse({}), HostError);
}

TEST_F(EditorWindowTest, ThePngHoldsExactlyThePixels)
{
    EditorWindow window(*instance);
    window.Click({50, 35});
    // Drawing before encoding means the PNG and Pixels() show the same state after the click.
    window.Draw();
    const auto bytes = window.EncodePng();
    TemporaryFolder folder;
    std::ofstream(folder / "window.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The bytes go through a file because ReadRgbaPng reads a path.
    const auto image = ReadRgbaPng((folder / "window.png").string());
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 120);
    EXPECT_EQ(image->height, 90);
    EXPECT_EQ(image->pixels, window.Pixels());
}

TEST_F(EditorWindowTest, TheWindowDetachesWhenItGoesAndCanBeOpenedAgain)
{
    {
        // The window is destroyed at the end of this scope, which detaches it from the instance.
        EditorWindow window(*instance);
    }
    // Drawing needs an attached window: the editor no longer holds the freed raster.
    EXPECT_THROW(instance->DrawEditor(), HostError);
    // A second window can attach to the same instance, and its gestures still change the
    // instance's values.
    EditorWindow again(*instance);
    again.Click({50, 65});
    EXPECT_EQ(instance->ValueText(kSwitch), "On");
}

TEST(EditorWindow, AModuleWithoutEditorIsAFailureNamingIt)
{
    const auto module = LoadTestModule("test_module.dpm");
    if (!module)
        GTEST_SKIP() << "no test_module.dpm";
    // test_module has no editor, so attaching a window must throw.
    Instance instance(module, module->EffectTypes().front());
    try {
        EditorWindow window(instance);
        FAIL() << "attached an editor the module does not have";
    } catch (const HostError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::Failure);
        // The message names the module by its file stem, without the .dpm extension.
        EXPECT_STREQ(error.what(), "test_module: the module offers no editor");
    }
}
