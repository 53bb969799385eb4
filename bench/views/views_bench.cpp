// The cost of an editor window of ORMA LARYNE's size (693 x 572) built from the library's
// standard kinds: a whole-window redraw, with the pictures in the resource file and with every
// picture missing (placeholders), and one step of a slider drag (a control change and the redraw
// of the views bound to it). A window is drawn on the user-interface thread; a redraw should stay
// far below a 60 Hz frame (16.7 ms).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/library/effect_process.h"
#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"
#include "platform/library/views/editor_window.h"
#include "platform/library/views/standard_views.h"
#include "platform/toolbox/toolbox.h"
#include "tests/views/editor_test_view_kinds.h"
#include "toolkit/editor/view_layout.h"

namespace {

// Every size is built from kWidth and kHeight: the layout's header row, the background picture
// 2000, the raster and the attached window.
constexpr int kWidth = 693;
constexpr int kHeight = 572;

// The shape of ORMA LARYNE's table: background, six sliders with value boxes, four pop-ups on
// their boxes, three buttons.
const ViewLayoutEntry kLayout[] = {
    {kWidth, kHeight, 0, 0, 0, ""},
    {0, 0, 693, 572, 0, "!BackgroundPictView[('NoID') (`PictureID` 2000) ]"},
    {133, 360, 165, 513, 1, "!SliderPict[('NoID') ('sld1') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {208, 360, 240, 513, 1, "!SliderPict[('NoID') ('sld1') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {293, 360, 325, 513, 1, "!SliderPict[('NoID') ('sld1') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {368, 360, 400, 513, 1, "!SliderPict[('NoID') ('sld1') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {454, 360, 486, 513, 1, "!SliderPict[('NoID') ('sld1') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {619, 360, 651, 513, 1, "!SliderPict[('NoID') ('sld1') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {112, 307, 182, 322, 1, "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {189, 307, 259, 322, 1, "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {273, 307, 343, 322, 1, "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {350, 307, 420, 322, 1, "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {434, 307, 504, 322, 1, "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {599, 307, 669, 322, 1, "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {24, 307, 99, 322, 0, "!PictureView\t [ ('NoID') (normal 10013)]"},
    {24, 307, 99, 322, 1, "!CustomTextPopup[ ('NoID') ('list') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    {24, 405, 99, 420, 0, "!PictureView\t [ ('NoID') (normal 10013)]"},
    {24, 405, 99, 420, 1, "!CustomTextPopup[ ('NoID') ('list') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    {24, 488, 99, 503, 0, "!PictureView\t [ ('NoID') (normal 10013)]"},
    {24, 488, 99, 503, 1, "!CustomTextPopup[ ('NoID') ('list') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    {511, 307, 584, 322, 0, "!PictureView\t [ ('NoID') (normal 10013)]"},
    {511, 307, 584, 322, 1, "!CustomTextPopup[ ('NoID') ('list') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    {548, 403, 594, 424, 1, "!PictButton[ ('NoID') ('swch') (`BasePictureID` 6200)]"},
    {548, 470, 594, 491, 1, "!PictButton[ ('NoID') ('swch') (`BasePictureID` 6200)]"},
    {204, 187, 250, 208, 1, "!PictButton[ ('NoID') ('swch') (`BasePictureID` 6300)]"},
    {-1, 0, 0, 0, 0, ""},
};

// A process with no audio work. It only supplies the controls and the layout that the measured
// window draws from.
class BenchProcess : public virtual CEffectProcess, public CEffectProcessRTAS {
public:
    // The member initializer builds type before the body runs, so Initialize is given an address
    // that is already set up and that lives as long as the process.
    BenchProcess() : type(FourCharCode("bnRT"), FourCharCode("OBnc"), 0, 1) { Initialize(&type); }
    void CreateControls() override
    {
        // All six sliders and all six value boxes in kLayout name 'sld1'. A change to this one
        // control therefore redraws those twelve views.
        AddControl(new CPluginControl_Linear(FourCharCode("sld1"), "Level", 0.0, 1.0, 0.016, 0.5, true,
                                             kFirstUnitPrefix, kLastUnitPrefix, 1));
        // The four pop-ups in kLayout name 'list'.
        AddControl(new CPluginControl_List(FourCharCode("list"), "List", {"soft", "medium", "loud"}, 1, true));
        // The three buttons in kLayout name 'swch'.
        AddControl(new CPluginControl_OnOff(FourCharCode("swch"), "Switch", 0, true, nullptr, nullptr));
    }
    CPlugInView* CreateCustomView() override { return BuildLayoutView(kLayout, kWidth, kHeight); }
    // Left empty because only the editor is measured.
    void RenderAudio(float**, float**, std::int32_t) override {}

private:
    CEffectTypeRTAS type;
};

// Fills width × height × 4 bytes. The last byte of every four is 0xff, and the rest follow i * 7 +
// id, truncated to a byte. For id 2000 and i = 0 that gives 2000 mod 256 = 208, so pictures with
// different ids differ.
void AddPicture(TbResourceFileBuilder& file, std::int16_t id, int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 4 == 3) ? 0xff : static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(id));
    file.AddPicture(id, width, height, pixels.data());
}

// A window with its process, its raster and (optionally) a resource file with every picture.
struct Window {
    explicit Window(bool withPictures)
    {
        // Each Window starts from a reset toolbox and an emptied registry, then registers the view
        // kinds again. This keeps resources and kinds from an earlier benchmark in the same run
        // from carrying over.
        TbResetAll();
        ModuleViewRegistry().Clear();
        InstallStandardViewCreators();
        RegisterEditorTestViewKinds();
        // Without this block no resource file is opened, so the window draws placeholders.
        if (withPictures) {
            TbResourceFileBuilder file;
            // The ids and sizes match kLayout's rectangles. For example, slider 6100 spans 165 −
            // 133 = 32 by 513 − 360 = 153, the value-box picture 10012 is 182 − 112 = 70 by 15,
            // and the buttons are 594 − 548 = 46 by 424 − 403 = 21.
            AddPicture(file, 2000, kWidth, kHeight);
            AddPicture(file, 6100, 32, 153);
            AddPicture(file, 6101, 32, 20);
            AddPicture(file, 10012, 70, 15);
            AddPicture(file, 10013, 75, 15);
            for (const std::int16_t id : {std::int16_t{6200}, std::int16_t{6201}, std::int16_t{6300}, std::int16_t{6301}})
                AddPicture(file, id, 46, 21);
            TbOpenResourceBytes(file.Bytes());
        }
        // raster is declared above process and has a default initializer, so it is already sized
        // when its data() is handed to AttachEditorWindow.
        process = std::make_unique<BenchProcess>();
        AttachEditorWindow(*process, raster.data(), kWidth, kHeight, 0);
    }

    // 693 × 572 × 4 = 1,585,584 bytes.
    std::vector<std::uint8_t> raster = std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight * 4);
    // Declared after raster, so it is destroyed first and the raster outlives the window attached
    // to it.
    std::unique_ptr<BenchProcess> process;
};

void BM_WholeWindowRedraw(benchmark::State& state)
{
    // A nonzero argument builds the window with pictures; zero builds it with placeholders.
    Window window(state.range(0) != 0);
    for (auto _ : state) {
        DrawEditorWindow(*window.process);
        // Keeps the drawing into the raster from being treated as unused.
        benchmark::DoNotOptimize(window.raster.data());
    }
    state.SetLabel(state.range(0) != 0 ? "pictures" : "placeholders");
}
// Reported in microseconds so the figure compares directly with the 16.7 ms frame.
BENCHMARK(BM_WholeWindowRedraw)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One drag step on the first slider: a new value, six sliders and six value boxes redrawn.
void BM_SliderDragStep(benchmark::State& state)
{
    Window window(true);
    int step = 0;
    for (auto _ : state) {
        // The x coordinate cycles from 380 through 479 (step % 100), so consecutive steps click at
        // different points. A one-point path is a single click.
        const TbPoint path[] = {TbPoint{static_cast<std::int16_t>(380 + step % 100), 149}};
        ClickEditorWindow(*window.process, path, 1);
        ++step;
    }
}
BENCHMARK(BM_SliderDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
