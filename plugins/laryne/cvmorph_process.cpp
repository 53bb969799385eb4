/*
 * Holds the plug-in's parameter record and drives the engine and the tract shape from it. Each row
 * of the control table maps a host control to display units, takes its initial value from the
 * record and, on a change, writes the record and pushes that parameter to the engine, the glottal
 * filter pair or Area_curves. The constructor builds the glottal models, the shape and the engine,
 * then links them and pushes every parameter once, so the controls created later start in step
 * with the engine. Idle feeds the graph view from the engine and turns the Shaping Reset switch
 * back off after its hold time.
 */
#include "plugins/laryne/cvmorph_process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/library/effect_meter.h"
#include "platform/library/plugin_control.h"
#include "platform/library/views/plugin_view.h"
#include "platform/toolbox/toolbox.h"
#include "plugins/laryne/area_curves.h"
#include "plugins/laryne/area_graph_view.h"
#include "plugins/laryne/laryne_controls.h"
#include "plugins/laryne/laryne_layout.h"
#include "plugins/laryne/rw_dsp_object.h"
#include "toolkit/dsp/exp_curve.h"
#include "toolkit/dsp/glottal.h"
#include "toolkit/host/value_text.h"

namespace laryne {

namespace {

// Source Laryne Precision: the analysis's white-noise level in dB per list index.
constexpr int kPrecisionDB[] = {60, 35, 10};

// The curves of width and length (0.5 through 1 to 2) and of the breath frequency (500 through
// 4000 to 8000 Hz). The sliders feed them 1 - v, so v = 0 is the largest value.
double WidthCurve(float x) { return ExpCurve(0.5f, 1.0f, 2.0f, x); }
double WidthCurveInverse(float y) { return ExpCurveInverse(0.5f, 1.0f, 2.0f, y); }
double BreathCurve(float x) { return ExpCurve(500.0f, 4000.0f, 8000.0f, x); }
double BreathCurveInverse(float y) { return ExpCurveInverse(500.0f, 4000.0f, 8000.0f, y); }

// Whole-number parameters keep the display value's integer part; the 0.01 absorbs rounding of a
// value that should be whole.
std::int32_t WholePart(double display) { return static_cast<std::int32_t>(display + 0.01); }

// A glottal type's relative pulse length as the pulse width control's percent: soft 100,
// medium 64, loud 60, intense 30.
std::int32_t PulseWidthOf(glottal_subset& models, std::int32_t type)
{
    // The relative length is a fraction, which WholePart turns into a whole percent after scaling
    // by 100.
    return WholePart(models.GetRelativeLength(static_cast<short>(type)) * 100.0);
}

// Example: a pulse width of 64 gives 1 - 63/99, about 0.364; 1 maps to 1 and 100 maps to 0,
// following the slider's reversed direction.
double PulseWidthToNormalized(std::int32_t pulseWidth) { return 1.0 - (pulseWidth - 1) / 99.0; }

} // namespace

// --- Construction ----------------------------------------------------------------------------------

CVMorphProcess::CVMorphProcess()
{
    // The glottal models and the shape come first, because InitParameterDefaults reads the one and
    // resets the other.
    glottalModels = std::make_unique<glottal_subset>();
    curves = std::make_unique<Area_curves>();
    InitParameterDefaults();
    engine = std::make_unique<RW_DSPObject>();
    // The shape must reach the engine before the first push; until then ComputeAreaFunction sends
    // no area map.
    curves->SetDSPObjects(engine.get());
    PushAllParameters();
    blockSize = kBlockSize;
    engine->SetBlockSize(kBlockSize);
    engine->SetStereoInput(false);
    engine->SetStereoOutput(false);
    resetReleaseTick = 0;
    graphView = nullptr;
    engineResetFlag = false;
    idleStamp = TbTickCount();
}

CVMorphProcess::~CVMorphProcess() = default;

void CVMorphProcess::InitParameterDefaults()
{
    record = ParameterRecord{};
    // The pulse width that the default voice type (medium) brings.
    record.pulseWidth = PulseWidthOf(*glottalModels, record.modelVoiceType);
    curves->ResetPoints();
}

void CVMorphProcess::PushAllParameters()
{
    PushGain();
    // PushLength sets the section count that every later rebuild reads.
    PushLength();
    curves->SetWidth(record.width);
    PushBreath();
    PushVocalRange();
    PushPrecision();
    PushBypass();
    PushLevelMatching();
    // Designs both glottal filters together rather than through the separate source and model
    // pushes.
    PushGlottalFilters();
    // Rebuilds the area function once more with every value in place.
    curves->Update();
}

void CVMorphProcess::CreateControls()
{
    // Any channel count other than one sets both engine sides to stereo.
    const bool stereo = GetNumOutputChannels() != 1;
    engine->SetStereoInput(stereo);
    engine->SetStereoOutput(stereo);
    // The defaults are the record the constructor pushed, so no push follows.
    Controls().CreateControls(*this);
}

CPlugInView* CVMorphProcess::CreateCustomView()
{
    return BuildLayoutView(kLaryneLayout, kWindowWidth, kWindowHeight);
}

// --- Controls --------------------------------------------------------------------------------------

namespace {

// Display units: factors, percent, Hz and dB. The sliders feed the curves 1 - v, so v = 0 is
// the largest value.
double WidthDisplay(float v) { return WidthCurve(1.0f - v); }
double WidthPosition(float x) { return 1.0 - WidthCurveInverse(x); }
// Example: v = 0.25 gives 75.1, which "%3.0f" shows as 75 and WholePart keeps as 75.
double BreathMixDisplay(float v) { return (1.0 - static_cast<double>(v)) * 100.0 + 0.1; }
double BreathMixPosition(float x) { return 1.0 - static_cast<double>(x) * 0.01; }
double BreathFrequencyDisplay(float v) { return BreathCurve(1.0f - v) + 0.1; }
double BreathFrequencyPosition(float x) { return 1.0 - BreathCurveInverse(x); }
// Example: v = 0 gives +24 dB, 0.5 gives 0 dB and 1 gives -24 dB.
double GainDisplay(float v) { return (0.5 - static_cast<double>(v)) * 48.0; }
double GainPosition(float x) { return 0.5 - static_cast<double>(x) * 0.020833333333333332; } // 1/48
// Example: v = 0 gives 100.1 and v = 1 gives 1.1, and whole-number entry keeps 100 and 1.
double PulseWidthDisplay(float v) { return (1.0 - static_cast<double>(v)) * 99.0 + 1.1; }
double PulseWidthPosition(float x) { return 1.0 - (static_cast<double>(x) - 1.0) * 0.010101010101010102; } // 1/99

// A point slider's text shows v itself; its entry is the library's.
constexpr const char* kPointFormat = "%4.2f";

} // namespace

template <std::int32_t index>
double CVMorphProcess::PointDefault(const CVMorphProcess& process)
{
    return process.curves->GetPointControlValue(index);
}

const ControlRow<CVMorphProcess> CVMorphProcess::kControlRows[] = {
    {.id = FourCharCode("sld4"), .names = "Laryne Width\nWide\nWid", .kind = ControlKind::kSlider,
     .toDisplay = WidthDisplay, .toNormalized = WidthPosition, .format = "%4.2f", .entry = Entry::kReal,
     .initial = [](const CVMorphProcess& p) { return static_cast<double>(p.record.width); },
     .update = [](CVMorphProcess& p, std::int32_t, double d) {
         p.record.width = static_cast<float>(d);
         // Width alone only rebuilds the shape, since the section count depends only on the last
         // point and the length.
         p.curves->SetWidth(p.record.width);
         p.RedrawGraph();
     }},
    {.id = FourCharCode("sld1"), .names = "Breath Mix\nBrth\nBrt", .kind = ControlKind::kSlider,
     .toDisplay = BreathMixDisplay, .toNormalized = BreathMixPosition, .format = "%3.0f", .entry = Entry::kWhole,
     .initial = [](const CVMorphProcess& p) { return static_cast<double>(p.record.breathMix); },
     .update = [](CVMorphProcess& p, std::int32_t, double d) {
         // Only the whole part of the displayed percent is kept.
         p.record.breathMix = WholePart(d);
         p.PushBreath();
     }},
    {.id = FourCharCode("sld3"), .names = "Laryne Length\nLnth\nLen", .kind = ControlKind::kSlider,
     .toDisplay = WidthDisplay, .toNormalized = WidthPosition, .format = "%4.2f", .entry = Entry::kReal,
     .initial = [](const CVMorphProcess& p) { return static_cast<double>(p.record.length); },
     .update = [](CVMorphProcess& p, std::int32_t, double d) {
         p.record.length = static_cast<float>(d);
         p.PushLength();
         p.RedrawGraph();
     }},
    {.id = FourCharCode("sld2"), .names = "Breath Freq\nBrtH\nBrH", .kind = ControlKind::kSlider,
     .toDisplay = BreathFrequencyDisplay, .toNormalized = BreathFrequencyPosition, .format = "%4.0f",
     .entry = Entry::kWhole,
     .initial = [](const CVMorphProcess& p) { return static_cast<double>(p.record.breathFrequency); },
     .update = [](CVMorphProcess& p, std::int32_t, double d) {
         p.record.breathFrequency = WholePart(d);
         p.PushBreath();
     }},
    {.id = FourCharCode("sld6"), .names = "Gain\nGain\nGan", .kind = ControlKind::kSlider, .toDisplay = GainDisplay,
     .toNormalized = GainPosition, .format = "%3.0f", .entry = Entry::kWhole,
     .initial = [](const CVMorphProcess& p) { return static_cast<double>(p.record.gain); },
     .update = [](CVMorphProcess& p, std::int32_t, double d) {
         p.record.gain = static_cast<float>(d);
         p.PushGain();
     }},
    {.id = FourCharCode("gmdl"), .names = "Model Voice Type\nModelType\nType\n", .kind = ControlKind::kList,
     .items = kVoiceTypes, .initial = [](const CVMorphProcess& p) { return static_cast<double>(p.record.modelVoiceType); },
     .update = [](CVMorphProcess& p, std::int32_t, double item) {
         p.record.modelVoiceType = static_cast<std::int32_t>(item);
         // Voice type and pulse width both feed the model filter, so a change to either redesigns
         // it.
         p.PushModelGlottal();
     }},
    {.id = FourCharCode("vrpu"), .names = "Vocal Range\nVcRng\nVcR\n", .kind = ControlKind::kList,
     .items = kVocalRanges, .initial = [](const CVMorphProcess& p) { return static_cast<double>(p.record.vocalRange); },
     .update = [](CVMorphProcess& p, std::int32_t, double item) {
         p.record.vocalRange = static_cast<std::int32_t>(item);
         p.PushVocalRange();
     }},
    {.id = FourCharCode("dyna"), .names = "Source Laryne Precision\nPrecision\nPcn\n", .kind = ControlKind::kList,
     .items = kPrecisions, .initial = [](const CVMorphProcess& p) { return static_cast<double>(p.record.precision); },
     .update = [](CVMorphProcess& p, std::int32_t, double item) {
         p.record.precision = static_cast<std::int32_t>(item);
         p.PushPrecision();
     }},
    {.id = FourCharCode("gsrc"), .names = "Source Glottal\nSrcGlo\nSrG\n", .kind = ControlKind::kList,
     .items = kVoiceTypes, .initial = [](const CVMorphProcess& p) { return static_cast<double>(p.record.sourceGlottal); },
     .update = [](CVMorphProcess& p, std::int32_t, double item) {
         p.record.sourceGlottal = static_cast<std::int32_t>(item);
         p.PushSourceGlottal();
     }},
    {.id = FourCharCode("sld5"), .names = "Glottal Pulse Width\nMdlW\nMdW", .kind = ControlKind::kSlider,
     .toDisplay = PulseWidthDisplay, .toNormalized = PulseWidthPosition, .format = "%3.0f", .entry = Entry::kWhole,
     .initial = [](const CVMorphProcess& p) { return static_cast<double>(p.record.pulseWidth); },
     .update = [](CVMorphProcess& p, std::int32_t, double d) {
         p.record.pulseWidth = WholePart(d);
         p.PushModelGlottal();
     }},
    {.id = FourCharCode("but2"), .names = "Bypass\nBypass\nByp\n", .kind = ControlKind::kSwitch,
     .initial = [](const CVMorphProcess& p) { return p.record.bypass ? 1.0 : 0.0; },
     .update = [](CVMorphProcess& p, std::int32_t, double on) {
         p.record.bypass = on != 0.0;
         p.PushBypass();
     }},
    {.id = FourCharCode("but1"), .names = "Level Matching\nLvl Mtch\nLvl\n", .kind = ControlKind::kSwitch,
     .initial = [](const CVMorphProcess& p) { return p.record.levelMatching ? 1.0 : 0.0; },
     .update = [](CVMorphProcess& p, std::int32_t, double on) {
         p.record.levelMatching = on != 0.0;
         p.PushLevelMatching();
     }},
    {.id = FourCharCode("but3"), .names = "Shaping Reset\nReset\nRst\n", .kind = ControlKind::kSwitch,
     .update = [](CVMorphProcess& p, std::int32_t, double on) {
         // Only turning the switch on resets; Idle turns it back off, which arrives here as 0 and
         // does nothing.
         if (on != 0.0)
             p.ResetShape();
     }},
#define LARYNE_POINT(code, nameList, controlIndex)                                                            \
    {.id = FourCharCode(code), .names = nameList, .kind = ControlKind::kSlider, .format = kPointFormat,           \
     .initial = PointDefault<controlIndex>, .update = [](CVMorphProcess& p, std::int32_t i, double v) {                \
         p.curves->SetPointFromControl(i, static_cast<float>(v));                                             \
         p.RedrawGraph();                                                                                     \
     }}
    LARYNE_POINT("pnt0", "graph point 1 Vert", 14),
    LARYNE_POINT("pnt1", "graph point 2 Vert", 15),
    LARYNE_POINT("pnt2", "graph point 3 Vert", 16),
    LARYNE_POINT("pnt3", "graph point 4 Vert", 17),
    LARYNE_POINT("pnt4", "graph point 5 Vert", 18),
    LARYNE_POINT("pnt5", "graph point 2 Horz", 19),
    LARYNE_POINT("pnt6", "graph point 3 Horz", 20),
    LARYNE_POINT("pnt7", "graph point 4 Horz", 21),
    LARYNE_POINT("pnt8", "graph point 5 Horz", 22),
#undef LARYNE_POINT
};

const ControlTable<CVMorphProcess>& CVMorphProcess::Controls()
{
    static_assert(std::size(kControlRows) == kControlCount);
    // Built once, on first use, from the rows.
    static const ControlTable<CVMorphProcess> table(kControlRows);
    return table;
}

// --- Control changes ---------------------------------------------------------------------------------

// Shaping Reset turned on: the points go back to their reset positions, and each point control
// back to its default through the normal change path, so that hosts and views follow.
void CVMorphProcess::ResetShape()
{
    // Idle turns the switch back off once this tick has passed.
    resetReleaseTick = TbTickCount() + kResetHoldTicks;
    curves->Reset();
    // The count is refreshed before the rebuild, since the reset moves the last point.
    curves->UpdateSectionCount();
    curves->ComputeAreaFunction();
    for (std::int32_t index = kFirstPointHeight; index <= kLastPoint; ++index) {
        std::int32_t value = 0;
        GetControlDefaultValue(index, &value);
        SetControlValue(index, value);
    }
    RedrawGraph();
}

void CVMorphProcess::RedrawGraph()
{
    if (graphView != nullptr)
        graphView->Draw(nullptr);
}

std::int32_t CVMorphProcess::SetControlValue(std::int32_t index, std::int32_t value)
{
    // The base call runs first, so the voice-type control already holds its new value when the
    // pulse width follows.
    const std::int32_t status = CProcess::SetControlValue(index, value);
    // The cast confirms that the control is a list before CoupleVoiceTypeToPulseWidth reads its
    // index from it.
    if (index == kModelVoiceType && dynamic_cast<const CPluginControl_Discrete*>(GetControl(index)) != nullptr)
        CoupleVoiceTypeToPulseWidth(value);
    return status;
}

// A voice type chosen in the plug-in brings its own pulse width. Automation reaches only
// UpdateControlValue, so automated voice types leave the pulse width alone.
void CVMorphProcess::CoupleVoiceTypeToPulseWidth(std::int32_t value)
{
    const auto& list = dynamic_cast<const CPluginControl_Discrete&>(*GetControl(kModelVoiceType));
    const std::int32_t item = list.ControlValueToIndex(value);
    const double count = glottalModels->GetTypeCount();
    const auto type = static_cast<std::int32_t>(count * (item / count));
    const auto& pulse = dynamic_cast<const CPluginControl_Continuous&>(*GetControl(kPulseWidth));
    // The value runs from type to percent to slider position to control value; for medium, 64
    // gives about 0.364, and the nested SetControlValue writes it through the normal path.
    SetControlValue(kPulseWidth, pulse.RealToControlValue(PulseWidthToNormalized(PulseWidthOf(*glottalModels, type))));
}

// --- Value texts -------------------------------------------------------------------------------------

// --- Pushes ------------------------------------------------------------------------------------------

void CVMorphProcess::PushGain()
{
    engine->SetOutputGain(DBToGain(static_cast<double>(record.gain)));
}

void CVMorphProcess::PushLength()
{
    // The length in force, possibly shortened to keep at most 100 sections, goes back into the
    // record.
    record.length = static_cast<float>(curves->SetLength(record.length));
}

void CVMorphProcess::PushBreath()
{
    // The mix percent becomes a fraction, so 75 gives 0.75.
    engine->SetBreath(record.breathMix * 0.01, record.breathFrequency);
}

void CVMorphProcess::PushVocalRange()
{
    engine->SetVocalRange(record.vocalRange);
}

void CVMorphProcess::PushPrecision()
{
    // Indices outside the table leave the engine's precision unchanged.
    if (record.precision >= 0 && record.precision < static_cast<std::int32_t>(std::size(kPrecisionDB)))
        engine->SetPrecision(kPrecisionDB[record.precision]);
}

void CVMorphProcess::PushBypass()
{
    engine->SetBypass(record.bypass);
}

void CVMorphProcess::PushLevelMatching()
{
    engine->SetLevelMatching(record.levelMatching);
}

void CVMorphProcess::PushSourceGlottal()
{
    // The pair is replaced by one with its source design redone, and the whole pair goes to the
    // engine with the models' rate.
    glottalFilters = glottalFilters.WithSourceDesign(*glottalModels, record.sourceGlottal);
    engine->SetGlottalFilters(glottalFilters, glottalModels->GetSampleRate());
}

void CVMorphProcess::PushModelGlottal()
{
    // The pulse-width percent becomes a fraction, so 64 gives 0.64.
    glottalFilters = glottalFilters.WithModelDesign(*glottalModels, record.modelVoiceType, record.pulseWidth * 0.01);
    engine->SetGlottalFilters(glottalFilters, glottalModels->GetSampleRate());
}

// Both anew, handed over once: where the rate changes, neither filter may cross without the other.
void CVMorphProcess::PushGlottalFilters()
{
    glottalFilters = GlottalFilterPair::Design(*glottalModels, record.sourceGlottal, record.modelVoiceType,
                                               record.pulseWidth * 0.01);
    engine->SetGlottalFilters(glottalFilters, glottalModels->GetSampleRate());
}

// --- Host set-up calls -------------------------------------------------------------------------------

std::int32_t CVMorphProcess::GetLatency(std::int32_t* samples)
{
    // The latency goes out through the pointer, and the return value is always 0.
    if (samples != nullptr)
        *samples = engine->GetLatency();
    return 0;
}

std::int32_t CVMorphProcess::OnReset(bool reset)
{
    // The flag is set only after a reset request and cleared on every other call; Idle passes it
    // to the graph as active.
    engineResetFlag = false;
    if (reset) {
        engine->RequestReset();
        engineResetFlag = true;
    }
    return CProcess::OnReset(reset);
}

std::int32_t CVMorphProcess::SetSampleRate(std::int32_t rate)
{
    // A rate of 0 skips the engine and reaches only the base.
    if (rate != 0) {
        // The glottal filters for the rate cross before the rate is asked for, so that the block
        // that carries it out runs with them.
        engine->SetSampleRate(rate, [this](double internalRate) {
            // The models take the engine's internal rate, not the host's rate, before the filters
            // are redesigned for it.
            glottalModels->SetSampleRate(internalRate);
            PushGlottalFilters();
        });
    }
    return CProcess::SetSampleRate(rate);
}

// Attach and detach alike look the graph up again; it stays valid as long as the root view.
void CVMorphProcess::AttachView(std::int32_t attach)
{
    CProcess::AttachView(attach);
    if (CPlugInView* root = GetRootView()) {
        // A layout without the graph leaves graphView null, so redraws and refreshes are skipped.
        graphView = dynamic_cast<AreaGraphView*>(root->FindSubviewById(FourCharCode("grf2")));
        if (graphView != nullptr) {
            graphView->SetCurves(curves.get());
            graphView->SetProcess(this);
        }
    }
}

void CVMorphProcess::Idle()
{
    CProcess::Idle();
    const std::uint32_t now = TbTickCount();
    if (now > idleStamp) {
        // Example: a refresh at tick 100 sets the stamp to 102, so the next one comes at tick 103
        // at the earliest.
        idleStamp = now + 2;
        if (graphView != nullptr)
            graphView->RefreshFromDSP(engineResetFlag);
    }
    // The switch goes back off through SetControlValue, so the host and the view see it released.
    if (resetReleaseTick != 0 && now > resetReleaseTick) {
        const auto& reset = dynamic_cast<const CPluginControl_Discrete&>(*GetControl(kShapingReset));
        SetControlValue(kShapingReset, reset.IndexToControlValue(0));
        resetReleaseTick = 0;
    }
}

} // namespace laryne

// Both process forms are instantiated here with CVMorphProcess as their shared process.
template class OfflineProcessForm<laryne::CVMorphProcessAS, laryne::CVMorphProcess>;
template class RealTimeProcessForm<laryne::CVMorphProcessRTAS, laryne::CVMorphProcess>;
