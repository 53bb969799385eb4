#include "plugins/laryne/cvmorph_process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>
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

// Slider step: the library derives 63 steps from it.
constexpr double kSliderStep = 0.016;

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
    return WholePart(models.GetRelativeLength(static_cast<short>(type)) * 100.0);
}

double PulseWidthToNormalized(std::int32_t pulseWidth) { return 1.0 - (pulseWidth - 1) / 99.0; }

} // namespace

// --- Construction ----------------------------------------------------------------------------------

CVMorphProcess::CVMorphProcess()
{
    glottalModels = std::make_unique<glottal_subset>();
    curves = std::make_unique<Area_curves>();
    InitParameterDefaults();
    engine = std::make_unique<RW_DSPObject>();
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
    PushLength();
    curves->SetWidth(record.width);
    PushBreath();
    PushVocalRange();
    PushPrecision();
    PushBypass();
    PushLevelMatching();
    PushSourceGlottal();
    PushModelGlottal();
    curves->Update();
}

void CVMorphProcess::CreateControls()
{
    const bool stereo = GetNumOutputChannels() != 1;
    engine->SetStereoInput(stereo);
    engine->SetStereoOutput(stereo);

    // The defaults are the record the constructor pushed, so no push follows.
    const auto sliderDefault = [&](std::int32_t index) -> double {
        switch (index) {
        case kWidth: return DisplayToNormalized(index, record.width);
        case kBreathMix: return DisplayToNormalized(index, static_cast<float>(record.breathMix));
        case kLength: return DisplayToNormalized(index, record.length);
        case kBreathFrequency: return DisplayToNormalized(index, static_cast<float>(record.breathFrequency));
        case kGain: return DisplayToNormalized(index, record.gain);
        case kPulseWidth: return DisplayToNormalized(index, static_cast<float>(record.pulseWidth));
        default: return curves->GetPointControlValue(index);
        }
    };
    const auto itemDefault = [&](std::int32_t index) -> std::int32_t {
        switch (index) {
        case kModelVoiceType: return record.modelVoiceType;
        case kVocalRange: return record.vocalRange;
        case kPrecision: return record.precision;
        case kSourceGlottal: return record.sourceGlottal;
        case kBypass: return record.bypass ? 1 : 0;
        case kLevelMatching: return record.levelMatching ? 1 : 0;
        default: return 0;
        }
    };

    for (std::int32_t index = 1; index <= kControlCount; ++index) {
        const ControlRow& row = kControls[index - 1];
        switch (row.kind) {
        case ControlKind::kSlider:
            AddControl(new CPluginControl_Linear(row.id, row.names, 0.0, 1.0, kSliderStep, sliderDefault(index), true,
                                                 kFirstUnitPrefix, kLastUnitPrefix, 1));
            break;
        case ControlKind::kList:
            AddControl(new CPluginControl_List(row.id, row.names,
                                               std::vector<std::string>(row.items, row.items + row.itemCount),
                                               itemDefault(index), true));
            break;
        case ControlKind::kSwitch:
            AddControl(new CPluginControl_OnOff(row.id, row.names, itemDefault(index), true, nullptr, nullptr));
            break;
        }
    }
}

CPlugInView* CVMorphProcess::CreateCustomView()
{
    return BuildLayoutView(kLaryneLayout);
}

// --- Value mapping -----------------------------------------------------------------------------------

double CVMorphProcess::NormalizedToDisplay(std::int32_t index, float v)
{
    switch (index) {
    case kWidth:
    case kLength: return WidthCurve(1.0f - v);
    case kBreathMix: return (1.0 - static_cast<double>(v)) * 100.0 + 0.1;
    case kBreathFrequency: return BreathCurve(1.0f - v) + 0.1;
    case kGain: return (0.5 - static_cast<double>(v)) * 48.0;
    case kPulseWidth: return (1.0 - static_cast<double>(v)) * 99.0 + 1.1;
    default: return static_cast<double>(v);
    }
}

double CVMorphProcess::DisplayToNormalized(std::int32_t index, float x)
{
    const auto display = static_cast<double>(x);
    switch (index) {
    case kWidth:
    case kLength: return 1.0 - WidthCurveInverse(x);
    case kBreathMix: return 1.0 - display * 0.01;
    case kBreathFrequency: return 1.0 - BreathCurveInverse(x);
    case kGain: return 0.5 - display * 0.020833333333333332; // 1/48
    case kPulseWidth: return 1.0 - (display - 1.0) * 0.010101010101010102; // 1/99
    default: return display;
    }
}

// The curves of width, length and breath frequency have no position for a number at or below
// their asymptote (ExpCurveInverse gives no number), and the control would read that as its
// minimum, the largest value. Such a number takes the nearer end instead: the curve ends are
// the limits.
double CVMorphProcess::EnteredToNormalized(std::int32_t index, float number)
{
    const double x = DisplayToNormalized(index, number);
    if (!std::isnan(x))
        return x;
    const auto entered = static_cast<double>(number);
    const double atZero = NormalizedToDisplay(index, 0.0f);
    const double atOne = NormalizedToDisplay(index, 1.0f);
    return std::fabs(entered - atZero) < std::fabs(entered - atOne) ? 0.0 : 1.0;
}

double CVMorphProcess::SliderValue(std::int32_t index) const
{
    return dynamic_cast<const CPluginControl_Continuous&>(*GetControl(index)).GetValueAsDouble();
}

std::int32_t CVMorphProcess::ItemIndex(std::int32_t index) const
{
    return dynamic_cast<const CPluginControl_Discrete&>(*GetControl(index)).GetValueIndex();
}

// --- Control changes ---------------------------------------------------------------------------------

void CVMorphProcess::UpdateControlValue(std::int32_t index)
{
    if (index < 1 || index > kControlCount || GetControl(index) == nullptr)
        return;
    const auto display = [&] { return NormalizedToDisplay(index, static_cast<float>(SliderValue(index))); };
    switch (index) {
    case kWidth:
        record.width = static_cast<float>(display());
        curves->SetWidth(record.width);
        RedrawGraph();
        break;
    case kBreathMix:
        record.breathMix = WholePart(display());
        PushBreath();
        break;
    case kLength:
        record.length = static_cast<float>(display());
        PushLength();
        RedrawGraph();
        break;
    case kBreathFrequency:
        record.breathFrequency = WholePart(display());
        PushBreath();
        break;
    case kGain:
        record.gain = static_cast<float>(display());
        PushGain();
        break;
    case kModelVoiceType:
        record.modelVoiceType = ItemIndex(index);
        PushModelGlottal();
        break;
    case kVocalRange:
        record.vocalRange = ItemIndex(index);
        PushVocalRange();
        break;
    case kPrecision:
        record.precision = ItemIndex(index);
        PushPrecision();
        break;
    case kSourceGlottal:
        record.sourceGlottal = ItemIndex(index);
        PushSourceGlottal();
        break;
    case kPulseWidth:
        record.pulseWidth = WholePart(display());
        PushModelGlottal();
        break;
    case kBypass:
        record.bypass = ItemIndex(index) != 0;
        PushBypass();
        break;
    case kLevelMatching:
        record.levelMatching = ItemIndex(index) != 0;
        PushLevelMatching();
        break;
    case kShapingReset:
        if (ItemIndex(index) != 0)
            ResetShape();
        break;
    default:
        curves->SetPointFromControl(index, static_cast<float>(SliderValue(index)));
        RedrawGraph();
        break;
    }
}

// Shaping Reset turned on: the points go back to their reset positions, and each point control
// back to its default through the normal change path, so that hosts and views follow.
void CVMorphProcess::ResetShape()
{
    resetReleaseTick = TbTickCount() + kResetHoldTicks;
    curves->Reset();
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
    const std::int32_t status = CProcess::SetControlValue(index, value);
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
    SetControlValue(kPulseWidth, pulse.RealToControlValue(PulseWidthToNormalized(PulseWidthOf(*glottalModels, type))));
}

// --- Value texts -------------------------------------------------------------------------------------

std::int32_t CVMorphProcess::GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                            std::int32_t length)
{
    const ControlRow* row = FindControlRow(index);
    if (row == nullptr || row->text.width == 0 || GetControl(index) == nullptr)
        return CProcess::GetValueString(index, value, text, length);
    // The current value is shown, not `value`.
    char shown[64];
    std::snprintf(shown, sizeof shown, "%*.*f", row->text.width, row->text.decimals,
                  NormalizedToDisplay(index, static_cast<float>(SliderValue(index))));
    WriteValueText(shown, text, length);
    return 0;
}

std::int32_t CVMorphProcess::SetValueFromString(std::int32_t index, std::int32_t* value, const char* text)
{
    const ControlRow* row = FindControlRow(index);
    if (row == nullptr || row->entry == Entry::kLibrary || GetControl(index) == nullptr || value == nullptr)
        return CProcess::SetValueFromString(index, value, text);
    std::optional<float> number;
    if (row->entry == Entry::kReal)
        number = ReadEnteredReal(text);
    else if (const auto whole = ReadEnteredWhole(text))
        number = static_cast<float>(*whole);
    const double x = number && !std::isnan(*number) ? EnteredToNormalized(index, *number) : SliderValue(index);
    *value = dynamic_cast<const CPluginControl_Continuous&>(*GetControl(index)).RealToControlValue(x);
    return 0;
}

std::int32_t CVMorphProcess::GetValueStringOfLength(std::int32_t index, std::int32_t value, char* text,
                                                    std::int32_t length)
{
    return ValueStringOfLength(*this, index, value, text, length);
}

// --- Pushes ------------------------------------------------------------------------------------------

void CVMorphProcess::PushGain()
{
    engine->SetOutputGain(DBToGain(static_cast<double>(record.gain)));
}

void CVMorphProcess::PushLength()
{
    record.length = static_cast<float>(curves->SetLength(record.length));
}

void CVMorphProcess::PushBreath()
{
    engine->SetBreath(record.breathMix * 0.01, record.breathFrequency);
}

void CVMorphProcess::PushVocalRange()
{
    engine->SetVocalRange(record.vocalRange);
}

void CVMorphProcess::PushPrecision()
{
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
    const auto type = static_cast<short>(record.sourceGlottal);
    short count = 0;
    const double* taps = glottalModels->BuildSourceFilter(record.sourceGlottal, glottalModels->GetRelativeLength(type),
                                                          glottalModels->GetExponentA(type),
                                                          glottalModels->GetExponentB(type), &count);
    engine->SetSourceGlottal(count, taps);
}

void CVMorphProcess::PushModelGlottal()
{
    const auto type = static_cast<short>(record.modelVoiceType);
    short count = 0;
    const double* taps = glottalModels->BuildModelFilter(record.modelVoiceType, record.pulseWidth * 0.01,
                                                         glottalModels->GetExponentA(type),
                                                         glottalModels->GetExponentB(type), &count);
    engine->SetModelGlottal(count, taps);
}

// --- Host set-up calls -------------------------------------------------------------------------------

std::int32_t CVMorphProcess::GetLatency(std::int32_t* samples)
{
    if (samples != nullptr)
        *samples = engine->GetLatency();
    return 0;
}

std::int32_t CVMorphProcess::OnReset(bool reset)
{
    engineResetFlag = false;
    if (reset) {
        engine->RequestReset();
        engineResetFlag = true;
    }
    return CProcess::OnReset(reset);
}

std::int32_t CVMorphProcess::SetSampleRate(std::int32_t rate)
{
    if (rate != 0) {
        engine->SetSampleRate(rate);
        // The rate the engine will run at, whether or not a running block has taken it up yet.
        glottalModels->SetSampleRate(Downsample_DSP::InternalRateFor(rate));
        PushSourceGlottal();
        PushModelGlottal();
    }
    return CProcess::SetSampleRate(rate);
}

// Attach and detach alike look the graph up again; it stays valid as long as the root view.
void CVMorphProcess::AttachView(std::int32_t attach)
{
    CProcess::AttachView(attach);
    if (CPlugInView* root = GetRootView()) {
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
        idleStamp = now + 2;
        if (graphView != nullptr)
            graphView->RefreshFromDSP(engineResetFlag);
    }
    if (resetReleaseTick != 0 && now > resetReleaseTick) {
        const auto& reset = dynamic_cast<const CPluginControl_Discrete&>(*GetControl(kShapingReset));
        SetControlValue(kShapingReset, reset.IndexToControlValue(0));
        resetReleaseTick = 0;
    }
}

// --- Renders -----------------------------------------------------------------------------------------

void CVMorphProcess::ProcessInChunks(float** inputs, float** outputs, std::int32_t count, bool secondInput,
                                     bool secondOutput)
{
    while (count != 0) {
        const std::int32_t n = std::min(blockSize, count);
        engine->Process(inputs, outputs, n);
        inputs[0] += n;
        outputs[0] += n;
        if (secondInput)
            inputs[1] += n;
        if (secondOutput)
            outputs[1] += n;
        count -= n;
    }
}

CEffectProcess* CVMorphProcessAS::Create()
{
    return new (std::nothrow) CVMorphProcessAS;
}

std::int32_t CVMorphProcessAS::ProcessAudio(bool bypassed)
{
    static constexpr float kSilence = 0.0f;
    std::int32_t count = 0;
    std::int32_t pairs = 0;
    float* pairInputs[kMaxChannels] = {nullptr, nullptr};
    float* pairOutputs[kMaxChannels] = {nullptr, nullptr};
    if (GetNumOutputChannels() <= 0)
        return 0;
    for (std::int32_t channel = 0; channel < GetNumOutputChannels(); ++channel) {
        AudioSuiteConnection* output = GetOutputConnection(channel);
        if (output == nullptr)
            continue;
        AudioSuiteConnection* input = GetInputConnection(channel);
        const float* source = &kSilence;
        std::ptrdiff_t step = 0;
        if (input != nullptr) {
            source = input->buffer;
            step = 1;
            count = input->sampleCount;
        } else if (const AudioSuiteConnection* first = GetInputConnection(0)) {
            count = first->sampleCount;
        }
        if (!bypassed && step == 1 && pairs < kMaxChannels) {
            pairInputs[pairs] = input->buffer;
            pairOutputs[pairs] = output->buffer;
            ++pairs;
        } else {
            for (std::int32_t i = 0; i < count; ++i)
                output->buffer[i] = source[i * step];
        }
        output->sampleCount = count;
        if (input != nullptr)
            input->sampleCount = 0;
    }
    if (pairs == 0)
        return count;
    const bool stereo = pairs != 1;
    GetEngine().SetStereoInput(stereo);
    GetEngine().SetStereoOutput(stereo);
    if (count == 0)
        return 0;
    ProcessInChunks(pairInputs, pairOutputs, count, pairs == 2, pairs == 2);
    return count;
}

CEffectProcess* CVMorphProcessRTAS::Create()
{
    return new (std::nothrow) CVMorphProcessRTAS;
}

void CVMorphProcessRTAS::CreateControls()
{
    CVMorphProcess::CreateControls();
}

void CVMorphProcessRTAS::RenderAudio(float** inputs, float** outputs, std::int32_t count)
{
    ProcessInChunks(inputs, outputs, count, GetNumInputChannels() == 2, GetNumOutputChannels() == 2);
}

} // namespace laryne
