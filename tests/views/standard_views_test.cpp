/*
 * Checks the tests' editor from end to end: the tree built from its layout table, its drawing read
 * back through a PNG round trip, picture resources scaled into views, slider drags and clicks
 * reaching the controls through the process, binding on attach, and the parsing of each standard
 * kind's class list. Pictures that are missing draw as placeholder fills and outlines derived from
 * the picture ID, so the expected colours come from the Fill and Outline helpers rather than from
 * fixed values. The EditorTest fixture supplies the rig, the raster and the mouse helpers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/library/dae_error.h"
#include "platform/toolbox/png/png_file.h"
#include "tests/views/editor_rig.h"
#include "toolkit/editor/my_text_popup_editor.h"

namespace {

const TbPixel kWhite{0xff, 0xff, 0xff, 0xff};
const TbPixel kBlack{0, 0, 0, 0xff};

// The colour a missing picture's placeholder is filled with, made opaque so it can be compared
// with pixels read back from the port or PNG.
TbPixel Fill(int pictureId)
{
    return Opaque(TbPlaceholderFill(pictureId));
}

TbPixel Outline(int pictureId)
{
    return Opaque(TbPlaceholderOutline(pictureId));
}

// Reads a row-major image with 4 bytes per pixel in RGBA order. For example, (2, 1) in a 120-wide
// image starts at byte (1 * 120 + 2) * 4 = 488. x and y must lie inside the image.
TbPixel PixelOf(const RgbaImage& image, int x, int y)
{
    const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return TbPixel{p[0], p[1], p[2], p[3]};
}

// How many pixels of the box (x0..x1, y0..y1 exclusive) have that colour.
template <typename Image>
int Count(const Image& pixelAt, int x0, int y0, int x1, int y1, const TbPixel& colour)
{
    int count = 0;
    // pixelAt can be any callable taking (x, y). The box is half-open, so column x1 and row y1 are
    // not counted.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += pixelAt(x, y) == colour ? 1 : 0;
    return count;
}

}  // namespace

TEST_F(EditorTest, TheTableBuildsItsTreeAndDrawsToAPng)
{
    CPlugInView& root = *rig->GetRootView();
    // The root has two children: the background, which holds every row inside the window, and the
    // point editor at 800,800, which falls outside the window and so hangs from the root.
    ASSERT_EQ(root.GetSubviewCount(), 2u);
    CPlugInView& background = Find<CBackgroundPictView>("back");
    EXPECT_EQ(root.GetSubview(0), &background);
    EXPECT_EQ(root.GetSubview(1), &Find<CControlEditor>("pnt0")) << "outside the window: a child of the root";
    // The pop-up has the same rectangle as the box picture, so it nests inside the box picture
    // rather than the background. That leaves five children here, with the unregistered row last
    // as static text.
    ASSERT_EQ(background.GetSubviewCount(), 5u);
    EXPECT_EQ(background.GetSubview(0), &Find<CSliderPictControlEditor>("sldr"));
    EXPECT_EQ(background.GetSubview(1), &Find<CPictBackgroundTextEditor>("txt1"));
    EXPECT_EQ(background.GetSubview(2), &Find<CPictureView>("box1"));
    EXPECT_EQ(background.GetSubview(3), &Find<CPictButton>("but1"));
    EXPECT_NE(dynamic_cast<CStaticTextView*>(background.GetSubview(4)), nullptr) << "the unregistered kind";
    EXPECT_EQ(Find<CMyTextPopupEditor>("pop1").GetParent(), &Find<CPictureView>("box1"));

    Attach();
    // mkdtemp replaces the XXXXXX in the buffer itself, so the buffer must be a writable array.
    // The folder is removed as soon as the image has been read back.
    char folder[] = "/tmp/orma-views-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/editor.png";
    // The stride is kWidth * 4 bytes. The checks below read the decoded PNG, not the raster, so
    // they also cover the encoding.
    ASSERT_TRUE(WriteRgbaPng(path, kWidth, kHeight, raster.data(), kWidth * 4));
    const auto image = ReadRgbaPng(path);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, kWidth);
    const auto pixel = [&](int x, int y) { return PixelOf(*image, x, y); };

    // Filled rectangles: the background, the slider's track and its knob at 0.5 on the reversed
    // travel (8 of 70 pixels, travel 62, so rows 41 to 48).
    EXPECT_EQ(pixel(5, 85), Fill(2000));
    EXPECT_EQ(pixel(0, 0), Outline(2000));
    EXPECT_EQ(pixel(18, 20), Fill(6100));
    // The 16 x 8 knob's outline has top and bottom rows of 16 pixels each, plus side columns of 6
    // inner pixels each: 2 * 16 + 2 * 6 = 44.
    EXPECT_EQ(Count(pixel, 10, 10, 26, 80, Outline(6101)), 2 * 16 + 2 * 6) << "one knob outline, 16 x 8";
    EXPECT_EQ(pixel(18, 44), Fill(6101));
    // At 0.5 on a travel of 62 the knob moves 31 rows down from the slider's top at 10, so its
    // outline starts at row 41.
    EXPECT_EQ(pixel(10, 41), Outline(6101));
    // Lines: the outline of the button, off.
    EXPECT_EQ(pixel(40, 67), Outline(6200));
    EXPECT_EQ(pixel(55, 74), Outline(6200));
    EXPECT_EQ(pixel(55, 67), Fill(2000)) << "an off button is an outline only";
    // Texts: the value box's white "0.50", the pop-up's black "Alpha" on its box picture.
    EXPECT_EQ(pixel(42, 12), Fill(10012));
    EXPECT_GT(Count(pixel, 41, 11, 109, 24, kWhite), 20);
    EXPECT_GT(Count(pixel, 41, 31, 109, 44, kBlack), 20);
    // The pop-up's two leftmost inner columns contain no black, so the pop-up draws no frame
    // around its text.
    EXPECT_EQ(Count(pixel, 41, 31, 43, 44, kBlack), 0) << "no frame of its own";
    // Clipped text: the static text's long description stops at its box.
    EXPECT_EQ(pixel(80, 60), kBlack);
    EXPECT_GT(Count(pixel, 82, 62, 109, 73, kBlack), 20);
    // Nothing black appears from column 110, the static text's right edge, to the window edge, and
    // the background shows through there.
    EXPECT_EQ(Count(pixel, 110, 60, 119, 75, kBlack), 0);
    EXPECT_EQ(pixel(112, 65), Fill(2000));
}

TEST_F(EditorTest, PicturesComeFromTheResourceFileScaledIntoTheirViews)
{
    // A 2 x 1 background (red, blue) and a 4 x 2 knob: the knob keeps its size.
    const std::uint8_t background[] = {0xff, 0, 0, 0xff, 0, 0, 0xff, 0xff};
    // Each of the knob's 4 x 2 pixels is set to green with full alpha, since bytes 1 and 3 of
    // every pixel are 0xff.
    std::vector<std::uint8_t> knob(4 * 2 * 4, 0);
    for (std::size_t i = 0; i < knob.size(); i += 4)
        knob[i + 1] = knob[i + 3] = 0xff;
    TbResourceFileBuilder file;
    file.AddPicture(2000, 2, 1, background);
    file.AddPicture(6101, 4, 2, knob.data());
    // The resource bytes must be open before Attach, because the pictures are looked up when the
    // views draw.
    ASSERT_GT(TbOpenResourceBytes(file.Bytes()), 0);
    Attach();

    // The 2 x 1 background is stretched over the 120-column window, so the left half shows its red
    // pixel and the right half its blue one.
    EXPECT_EQ(Pixel(5, 85), (TbPixel{0xff, 0, 0, 0xff}));
    EXPECT_EQ(Pixel(115, 85), (TbPixel{0, 0, 0xff, 0xff}));
    // The knob keeps its 4 x 2 size. Centred across the 16-wide slider it spans columns 16 to 20.
    // The travel is 70 - 2 = 68, and half of that is 34, so its top is at 10 + 34 = 44.
    const TbRectangle knobRect{44, 16, 46, 20};  // travel 68, 34 down; centred across
    EXPECT_EQ(Find<CSliderPictControlEditor>("sldr").GetKnobRect(), knobRect);
    // Column 16 is the knob's first column and shows the picture's green. Column 15, just left of
    // it, shows the track's placeholder.
    EXPECT_EQ(Pixel(16, 44), (TbPixel{0, 0xff, 0, 0xff}));
    EXPECT_EQ(Pixel(15, 44), Fill(6100));
    EXPECT_EQ(Pixel(55, 35), Fill(10013)) << "missing pictures still draw their placeholders";
}

TEST_F(EditorTest, DraggingTheSliderSetsItsControlThroughTheProcess)
{
    Attach();
    struct Case {
        int releaseY;
        double expected;  // reversed: 0 at the top
    } cases[] = {{14, 0.0}, {0, 0.0}, {45, 0.5}, {29, 15.0 / 62.0}, {76, 1.0}, {89, 1.0}};
    // Each drag presses at the knob, wanders, and releases at releaseY. The cases fit (releaseY -
    // 14) / 62 clamped to 0..1: 29 gives 15/62, 45 gives 31/62 = 0.5, 76 gives 1, and 0 and 89
    // clamp to the ends.
    for (const Case& c : cases) {
        rig->setCalls.clear();
        rig->updateCalls.clear();
        Mouse({At(18, 44), At(30, 60), At(18, c.releaseY)});
        EXPECT_NEAR(rig->Real(CEditorTestProcess::kLevel), c.expected, 1e-9) << c.releaseY;
        EXPECT_FALSE(rig->setCalls.empty());
        for (std::int32_t index : rig->setCalls)
            EXPECT_EQ(index, CEditorTestProcess::kLevel);
        // Every set call was followed by an update of the same index, in the same order.
        EXPECT_EQ(rig->updateCalls, rig->setCalls) << "each change took the store path";
    }
    // At 1.0 the knob stands at the bottom, and the value box shows the new text.
    EXPECT_EQ(Pixel(18, 75), Fill(6101));
    EXPECT_EQ(Pixel(18, 44), Fill(6100));

    rig->setCalls.clear();
    // The knob stands at the bottom, so the first gesture moves it to row 40 and sets the control
    // once. The second click lands at the same spot, gives the same value, and sets nothing.
    Mouse({At(18, 40), At(18, 40)});
    Mouse({At(18, 40)});
    EXPECT_EQ(rig->setCalls, std::vector<std::int32_t>{CEditorTestProcess::kLevel}) << "unchanged values are not set again";
}

TEST_F(EditorTest, AClickOnThePopUpReachesItNotThePictureUnderIt)
{
    Attach();
    // The list control is cast to its discrete form so its selected index can be read.
    const auto* list = dynamic_cast<const CPluginControl_Discrete*>(rig->GetControl(CEditorTestProcess::kList));
    // The box is 40..110 x 30..45; its items drop down below it, 15 pixels each.
    struct Case {
        TbPoint release;
        std::int32_t expected;
    } cases[] = {
        {At(75, 37), 1},   // a click steps to the next item
        {At(41, 31), 2},
        {At(75, 37), 0},   // wrapping after the last
        {At(100, 80), 2},  // item 2 lies at 75..90
        {At(60, 47), 0},   // item 0 at 45..60
        {At(39, 50), 0},   // beside the list: nothing
        {At(75, 5), 0},    // above the box: nothing
    };
    // Every gesture presses at the centre of the box. A release inside the box steps to the next
    // item, a release over a dropped item picks that item, and a release anywhere else changes
    // nothing.
    for (const Case& c : cases) {
        Mouse({At(75, 37), c.release});
        EXPECT_EQ(list->GetValueIndex(), c.expected) << c.release.h << "," << c.release.v;
    }
    // Seven gestures give five set calls, all for control 2. The two releases beside the list and
    // above the box set nothing.
    EXPECT_EQ(rig->setCalls, (std::vector<std::int32_t>{2, 2, 2, 2, 2}));
}

TEST_F(EditorTest, TheButtonTogglesItsSwitchAndShowsItsState)
{
    Attach();
    Mouse({At(55, 67)});
    EXPECT_EQ(rig->Index(CEditorTestProcess::kSwitch), 1);
    EXPECT_EQ(Pixel(55, 67), Fill(6200)) << "on: the whole placeholder";
    // The press toggles the switch once, and leaving the button and coming back before release
    // does not toggle it again.
    Mouse({At(55, 67), At(5, 5), At(55, 67)});
    EXPECT_EQ(rig->Index(CEditorTestProcess::kSwitch), 0) << "one toggle per press";
    EXPECT_EQ(Pixel(55, 67), Fill(2000));
    EXPECT_EQ(rig->setCalls, (std::vector<std::int32_t>{3, 3}));
}

TEST_F(EditorTest, ControlEditorsBindOnAttachAndFollowStoredChanges)
{
    auto& popup = Find<CMyTextPopupEditor>("pop1");
    auto& point = Find<CControlEditor>("pnt0");
    EXPECT_FALSE(popup.IsBound());
    // The value is stored before attaching, while the pop-up is still unbound, so the attach below
    // has to pick it up.
    rig->StoreIndex(CEditorTestProcess::kList, 2);

    Attach();
    EXPECT_EQ(popup.GetControlIndex(), CEditorTestProcess::kList);
    EXPECT_EQ(point.GetControlIndex(), CEditorTestProcess::kLevel);
    EXPECT_EQ(Find<CPictButton>("but1").GetControlIndex(), CEditorTestProcess::kSwitch);
    EXPECT_EQ(Find<CPictBackgroundTextEditor>("txt1").GetControl(), rig->GetControl(CEditorTestProcess::kLevel));

    // A host change redraws the views bound to it, over what lies under them.
    rig->StoreIndex(CEditorTestProcess::kSwitch, 1);
    EXPECT_EQ(Pixel(55, 67), Fill(6200));
    // gamma is the raster with the list on index 2.
    const std::vector<std::uint8_t> gamma = raster;
    rig->StoreIndex(CEditorTestProcess::kList, 1);
    EXPECT_NE(raster, gamma);
    const std::vector<std::uint8_t> beta = raster;
    rig->StoreIndex(CEditorTestProcess::kList, 2);
    // Storing index 2 again gives back exactly the gamma pixels, so the pop-up's redraw repaints
    // what lies under it instead of drawing on top of the old text.
    EXPECT_EQ(raster, gamma);

    DetachEditorWindow(*rig);
    EXPECT_FALSE(popup.IsBound());
    EXPECT_FALSE(point.IsBound());
    const std::vector<std::uint8_t> detached = raster;
    rig->StoreIndex(CEditorTestProcess::kList, 1);
    EXPECT_EQ(raster, detached) << "no drawing while detached";
    // Once detached, a stored change draws nothing, and drawing the editor window throws
    // CDAEError.
    EXPECT_THROW(DrawEditorWindow(*rig), CDAEError);
    Attach();
    // Reattaching draws index 1, the value stored while the window was detached.
    EXPECT_EQ(raster, beta) << "attaching draws the latest state";
}

TEST_F(EditorTest, PointEditorsOutsideTheWindowTakeNoClicks)
{
    Attach();
    // Every third pixel of the window is tried, and none of them reaches the point editor; only
    // its own spot at 800,800 does.
    for (int y = 0; y < kHeight; y += 3)
        for (int x = 0; x < kWidth; x += 3)
            EXPECT_NE(rig->GetRootView()->FindClickTarget(At(x, y)), &Find<CControlEditor>("pnt0"));
    EXPECT_EQ(rig->GetRootView()->FindClickTarget(At(800, 800)), &Find<CControlEditor>("pnt0"));
}

TEST_F(EditorTest, ClassListsOfTheStandardKinds)
{
    // This root is never attached, and each view is added at 200,200, outside its 100 x 100 size,
    // so only parsing is checked.
    CNoResourceView root;
    root.SetSize(100, 100);
    const auto add = [&](const char* description) {
        return root.AddSubViewFromDescription(description, 200, 200, 10, 10, true);
    };
    const auto* box = dynamic_cast<CPictBackgroundTextEditor*>(
        add("!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 255 0x12 "
            "`TextAlignment` `flushRight` `TextFont` `geneva` `TextSize` 10 `Baseline` 4 `TextFace` 1 "
            "`HorizontalOffset` 5 `EnableHighlight` 1)]"));
    ASSERT_NE(box, nullptr);
    // 255 and 0x12 become 0xff00 and 0x1200, so each value ends up in the high byte of a 16-bit
    // channel; 0xffff also gives 0xff00.
    EXPECT_EQ(box->GetTextStyle().colour, (TbColour{0xff00, 0xff00, 0x1200}));
    EXPECT_EQ(box->GetTextStyle().alignment, view_drawing::TextAlignment::kFlushRight);
    // The font name geneva gives font number 3, both here and for the pop-up's FontType below.
    EXPECT_EQ(box->GetTextStyle().font, 3);
    EXPECT_EQ(box->GetTextStyle().size, 10);
    EXPECT_EQ(box->GetTextStyle().face, 1);
    EXPECT_EQ(box->GetTextStyle().inset, 5);
    EXPECT_EQ(box->GetBaseline(), 4);
    EXPECT_EQ(box->GetControlID(), FourCharCode("sld1"));

    const auto* popup = dynamic_cast<CTextCustomPopupEditor*>(
        add("!CustomTextPopup[('NoID') ('vrpu') (`FontType` `geneva` `FontSize` 9 `Shadow` 1 `VerticalOffset` 5)]"));
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->HasShadow());
    EXPECT_EQ(popup->GetTextStyle().font, 3);
    EXPECT_EQ(popup->GetVerticalOffset(), 5);

    const auto* slider = dynamic_cast<CSliderPictControlEditor*>(
        add("!SliderPict[('NoID') ('sld2') (SliderID 6100 KnobID 6101 KnobClickWidth 3 Bipolar)]"));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetKnobPictureID(), 6101);
    EXPECT_FALSE(slider->IsReversed());
    // The PictureView description also names a clicked picture, but only the normal picture ID is
    // checked.
    EXPECT_EQ(dynamic_cast<CPictureView*>(add("!PictureView[('NoID') (normal 10013 clicked 2)]"))->GetNormalPictureID(), 10013);

    // Rejected class lists and control lists show as static text.
    for (const char* rejected : {
             "!PictBackgroundTextEditor[('NoID')('sld1') (`TextAlignment` `middle`)]",
             "!PictBackgroundTextEditor[('NoID')('sld1') (`TextColor` 1 2)]",
             "!PictButton[('NoID') ('but1' 'but2') (`BasePictureID` 6200)]",
             "!PictButton[('NoID') () (`BasePictureID` 6200)]",
             "!PointEditor[('NoID')]",
             "!SliderPict[('NoID') ('sld1') (SliderID)]",
         })
        EXPECT_NE(dynamic_cast<CStaticTextView*>(add(rejected)), nullptr) << rejected;
}

TEST_F(EditorTest, SliderEndsFollowDirectionAndReverse)
{
    CNoResourceView root;
    root.SetSize(100, 100);
    // The control is taken as continuous so that RealToControlValue can turn each case's real
    // value into the stored integer.
    const auto& level = dynamic_cast<const CPluginControl_Continuous&>(*rig->GetControl(CEditorTestProcess::kLevel));
    struct Case {
        const char* description;
        int left, top, right, bottom;
        double value;
        TbRectangle knob;
    } cases[] = {
        // Vertical 10 x 40: knob 10 x 5, travel 35; 0 at the bottom unless reversed.
        {"!SliderPict[('NoID') ('sld1') ()]", 0, 0, 10, 40, 0.0, {35, 0, 40, 10}},
        {"!SliderPict[('NoID') ('sld1') (reverse)]", 0, 0, 10, 40, 0.0, {0, 0, 5, 10}},
        {"!SliderPict[('NoID') ('sld1') ()]", 0, 0, 10, 40, 1.0, {0, 0, 5, 10}},
        // Horizontal 40 x 10: 0 at the left unless reversed.
        {"!SliderPict[('NoID') ('sld1') ()]", 0, 0, 40, 10, 0.0, {0, 0, 10, 5}},
        {"!SliderPict[('NoID') ('sld1') (reverse)]", 0, 0, 40, 10, 0.0, {0, 35, 10, 40}},
        {"!SliderPict[('NoID') ('sld1') (reverse)]", 0, 0, 40, 10, 0.2, {0, 28, 10, 33}},
    };
    for (const Case& c : cases) {
        auto* slider = dynamic_cast<CSliderPictControlEditor*>(root.AddSubViewFromDescription(
            c.description, c.left + 200, c.top + 200, c.right - c.left, c.bottom - c.top, true));
        ASSERT_NE(slider, nullptr);
        // The slider is bound directly, without attaching a window, so storing the value only
        // moves its knob rectangle.
        slider->BindControl(rig.get(), CEditorTestProcess::kLevel);
        rig->StoreControlValue(CEditorTestProcess::kLevel, level.RealToControlValue(c.value));
        // A TbRectangle lists top, left, bottom, right, and each edge is shifted by 200, where the
        // slider was placed. For the last case, reversed horizontal at 0.2, the knob's left edge
        // is 35 - 0.2 * 35 = 28 and its right edge is 33.
        const TbRectangle expected{static_cast<std::int16_t>(c.knob.top + 200), static_cast<std::int16_t>(c.knob.left + 200),
                                   static_cast<std::int16_t>(c.knob.bottom + 200), static_cast<std::int16_t>(c.knob.right + 200)};
        EXPECT_EQ(slider->GetKnobRect(), expected) << c.description << " " << c.value;
    }
}
