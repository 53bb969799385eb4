#include "plugins/korde/cvmaximizer_process.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>

#include "platform/library/effect_meter.h"
#include "platform/library/plugin_abi.h"
#include "platform/library/plugin_control.h"
#include "plugins/korde/korde_layout.h"
#include "plugins/korde/mx_dsp_object.h"
#include "toolkit/dsp/exp_curve.h"
#include "toolkit/host/process_renders.h"
#include "toolkit/host/value_text.h"

namespace korde {

namespace {

constexpr int kMeters = 2;

// Display units: dB and ms. The Impact curve runs backwards over the travel: 5000 ms at
// position 0, 250 ms at 0.5 and 1 ms at 1, so more Impact is a shorter fast release.
double GainDisplay(float v) { return static_cast<double>(v) * 30.0; }
double GainPosition(float d) { return static_cast<double>(d) * (1.0 / 30.0); }
double ImpactDisplay(float v) { return ExpCurve(1.0f, 250.0f, 5000.0f, 1.0f - v); }
double ImpactPosition(float d) { return 1.0 - ExpCurveInverse(1.0f, 250.0f, 5000.0f, d); }
double CeilingDisplay(float v) { return (static_cast<double>(v) - 1.0) * 30.0; }
double CeilingPosition(float d) { return static_cast<double>(d) * (1.0 / 30.0) + 1.0; }

} // namespace

// --- Construction ----------------------------------------------------------------------------------

CVMaximizerProcess::CVMaximizerProcess() : MeteredProcess({FourCharCode("mtr1"), FourCharCode("mtr2")})
{
    record = ParameterRecord{};
    engine = std::make_unique<MX_DSPObject>();
    PushAllParameters();
}

CVMaximizerProcess::~CVMaximizerProcess() = default;

// The engine keeps its own 44100 Hz until the host sets the rate.
void CVMaximizerProcess::PushAllParameters()
{
    engine->SetGain(static_cast<double>(record.gain));
    engine->SetImpact(static_cast<double>(record.impact));
    engine->SetCeiling(static_cast<double>(record.ceiling));
}

void CVMaximizerProcess::CreateControls()
{
    const bool stereo = GetNumOutputChannels() != 1;
    engine->SetStereoInput(stereo);
    engine->SetStereoOutput(stereo);
    // The defaults are the record the constructor pushed, so no push follows.
    Controls().CreateControls(*this);
    SetMasterBypassControl(kMasterBypass);
    AddMeter(new EffectMeter("Input", 0, 0));
    AddMeter(new EffectMeter("Output", 1, 0));
}

CPlugInView* CVMaximizerProcess::CreateCustomView()
{
    return BuildLayoutView(kKordeLayout, kWindowWidth, kWindowHeight);
}

// --- Controls --------------------------------------------------------------------------------------

const ControlRow<CVMaximizerProcess> CVMaximizerProcess::kControlRows[] = {
    {.id = FourCharCode("sld1"), .names = "Gain\nGain\nGan", .kind = ControlKind::kSlider, .toDisplay = GainDisplay,
     .toNormalized = GainPosition, .format = "%2.1f", .entry = Entry::kReal,
     .initial = [](const CVMaximizerProcess& p) { return static_cast<double>(p.record.gain); },
     .update = [](CVMaximizerProcess& p, std::int32_t, double d) {
         p.record.gain = static_cast<float>(d);
         p.engine->SetGain(static_cast<double>(p.record.gain));
     }},
    // Shown and typed as a percentage of the travel (ImpactText, ImpactFromText), not in ms.
    {.id = FourCharCode("sld2"), .names = "Impact\nImpt\nImp", .kind = ControlKind::kSlider,
     .toDisplay = ImpactDisplay, .toNormalized = ImpactPosition,
     .initial = [](const CVMaximizerProcess& p) { return static_cast<double>(p.record.impact); },
     .update = [](CVMaximizerProcess& p, std::int32_t, double d) {
         p.record.impact = static_cast<float>(d);
         p.engine->SetImpact(static_cast<double>(p.record.impact));
     }},
    {.id = FourCharCode("sld3"), .names = "Ceiling\nCeil\nCel", .kind = ControlKind::kSlider,
     .toDisplay = CeilingDisplay, .toNormalized = CeilingPosition, .format = "%3.1f", .entry = Entry::kReal,
     .initial = [](const CVMaximizerProcess& p) { return static_cast<double>(p.record.ceiling); },
     .update = [](CVMaximizerProcess& p, std::int32_t, double d) {
         p.record.ceiling = static_cast<float>(d);
         p.engine->SetCeiling(static_cast<double>(p.record.ceiling));
     }},
    // Declared the master bypass: read through the library's state, kept out of the settings.
    {.id = FourCharCode("bypa"), .names = "Master Bypass\nBypass", .kind = ControlKind::kSwitch,
     .update = [](CVMaximizerProcess& p, std::int32_t, double) { p.engine->SetBypass(p.GetMasterBypass()); }},
};

const ControlTable<CVMaximizerProcess>& CVMaximizerProcess::Controls()
{
    static_assert(std::size(kControlRows) == kControlCount);
    static const ControlTable<CVMaximizerProcess> table(kControlRows);
    return table;
}

// --- Value texts -------------------------------------------------------------------------------------

std::int32_t CVMaximizerProcess::GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                                std::int32_t length)
{
    if (index == kImpact && GetControl(index) != nullptr) {
        ImpactText(text, length);
        return 0;
    }
    return Controls().ValueString(*this, index, value, text, length);
}

void CVMaximizerProcess::ImpactText(unsigned char* text, std::int32_t length) const
{
    char shown[32];
    std::snprintf(shown, sizeof shown, "%3.0f", Controls().SliderValue(*this, kImpact) * 100.0);
    WriteValueText(shown, text, length);
}

std::int32_t CVMaximizerProcess::SetValueFromString(std::int32_t index, std::int32_t* value, const char* text)
{
    if (index == kImpact && GetControl(index) != nullptr && value != nullptr)
        return ImpactFromText(value, text);
    return Controls().ValueFromString(*this, index, value, text);
}

// A whole percentage of the travel, no curve; the control clamps it to 0..100. Text without a
// number keeps the control as it is.
std::int32_t CVMaximizerProcess::ImpactFromText(std::int32_t* value, const char* text) const
{
    const auto& control = dynamic_cast<const CPluginControl_Continuous&>(*GetControl(kImpact));
    double position = control.GetValueAsDouble();
    if (const auto percent = ReadEnteredWhole(text))
        position = *percent * 0.01;
    *value = control.RealToControlValue(position);
    return 0;
}

// --- Meters ------------------------------------------------------------------------------------------

// Meter 0 the input, meter 1 the output: v = 0 for levels 60 dB or more below full scale, 1 at
// full scale (1.0), which reads as a clip.
std::int32_t CVMaximizerProcess::GetMeterValues(std::int32_t* values, char* clips)
{
    double peaks[kMeters] = {0.0, 0.0};
    engine->ReadPeaks(&peaks[0], &peaks[1]);
    for (int i = 0; i < kMeters; ++i) {
        double v = 1.0 + GainToDB(peaks[i]) / kMeterRangeDB;
        if (v < 0.0)
            v = 0.0;
        StoreMeterLevel(*this, v, &values[i], &clips[i]);
    }
    return 0;
}

// --- Renders -----------------------------------------------------------------------------------------

CEffectProcess* CVMaximizerProcessAS::Create()
{
    return new (std::nothrow) CVMaximizerProcessAS;
}

std::int32_t CVMaximizerProcessAS::ProcessAudio(bool bypassed) noexcept
{
    OfflineChannels channels = CollectOfflineChannels(*this, bypassed);
    if (channels.pairs == 0)
        return channels.count;
    // With the channel flags off the engine takes the first pair only.
    GetEngine().Process(channels.inputs, channels.outputs, channels.count);
    if (GetEffectKind() == ORMA_EFFECT_KIND_AUDIOSUITE)
        PollMetersOffline();
    return channels.count;
}

CEffectProcess* CVMaximizerProcessRTAS::Create()
{
    return new (std::nothrow) CVMaximizerProcessRTAS;
}

void CVMaximizerProcessRTAS::RenderAudio(float** inputs, float** outputs, std::int32_t count) noexcept
{
    GetEngine().Process(inputs, outputs, count);
}

} // namespace korde
