/*
 * Connects the host's controls to the de-essing engine. Each slider's update stores its
 * display-unit value in the parameter record and passes that stored float to the engine. The
 * constructor pushes the whole default record once. Each slider gets its position/display
 * conversion from a pair of file-local functions, and the compression slider is shown and typed as
 * a ratio instead of an angle. The gain-reduction meter is derived from the engine's input and
 * output peaks, the reported latency is the engine's look-ahead, and both host forms pass each
 * whole buffer to the engine with replace set.
 */
#include "plugins/lispa/cvdesser_process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>

#include "platform/library/effect_meter.h"
#include "platform/library/plugin_abi.h"
#include "platform/library/plugin_control.h"
#include "plugins/lispa/ds_dsp_object.h"
#include "plugins/lispa/lispa_layout.h"
#include "toolkit/dsp/exp_curve.h"
#include "toolkit/host/process_renders.h"
#include "toolkit/host/value_text.h"

namespace lispa {

namespace {

// The factors the ratio texts were tuned with (a little off pi / 180 and 180 / pi).
constexpr double kRadiansPerDegree = 0.017453292473666667;
constexpr double kDegreesPerRadian = 57.295779664999536;
// Cap on the shown ratio; near 0 degrees the tangent grows without bound.
constexpr double kLargestRatio = 99.0;

// Display units: dB, Hz, degrees and ms. The high-pass curve falls: 15000 Hz at position 0,
// 5000 Hz at 0.5 and 100 Hz at 1 (the editor draws that slider reversed).
double ThresholdDisplay(float v) { return (static_cast<double>(v) - 1.0) * 80.0; }
// The factor 1/80 held in single precision.
double ThresholdPosition(float d) { return static_cast<double>(d) * static_cast<double>(0.0125f) + 1.0; }
double HighPassDisplay(float v) { return ExpCurve(15000.0f, 5000.0f, 100.0f, v); }
double HighPassPosition(float d) { return ExpCurveInverse(15000.0f, 5000.0f, 100.0f, d); }
// Position 0 is 45 degrees (1:1), 0.5 is the default 22.5, and 1 is 0 degrees.
double AngleDisplay(float v) { return (1.0 - static_cast<double>(v)) * 45.0; }
double AnglePosition(float d) { return 1.0 - static_cast<double>(d) * (1.0 / 45.0); }
// Positions 0 to 1 span 3 to 100 ms; the default 10 ms sits at 7/97, about 0.072.
double AttackDisplay(float v) { return static_cast<double>(v) * 97.0 + 3.0; }
double AttackPosition(float d) { return (static_cast<double>(d) - 3.0) * (1.0 / 97.0); }
// Positions 0 to 1 span 3 to 200 ms; the default 20 ms sits at 17/197, about 0.086.
double ReleaseDisplay(float v) { return static_cast<double>(v) * 197.0 + 3.0; }
double ReleasePosition(float d) { return (static_cast<double>(d) - 3.0) * (1.0 / 197.0); }

} // namespace

// --- Construction ----------------------------------------------------------------------------------

CVDesserProcess::CVDesserProcess() : MeteredProcess({FourCharCode("mtr1")})
{
    // The record is set back to its defaults before the engine exists, so that the first push
    // sends exactly those values.
    record = ParameterRecord{};
    // The engine must exist before PushAllParameters, which dereferences it.
    engine = std::make_unique<DS_DSPObject>();
    PushAllParameters();
}

CVDesserProcess::~CVDesserProcess() = default;

// The engine keeps its own 44100 Hz until the host sets the rate.
void CVDesserProcess::PushAllParameters()
{
    // Each call replaces the engine's own default with the record's value; the engine starts at 0
    // dB, 45 degrees, 5000 Hz and 2 ms attack, which differ from the record.
    engine->SetThreshold(static_cast<double>(record.threshold));
    engine->SetHighPassFrequency(static_cast<double>(record.highPassFrequency));
    engine->SetSlopeAngle(static_cast<double>(record.compressionAngle));
    engine->SetAttack(static_cast<double>(record.attack));
    engine->SetRelease(static_cast<double>(record.release));
}

void CVDesserProcess::CreateControls()
{
    // The defaults are the record the constructor pushed, so no push follows.
    Controls().CreateControls(*this);
    // The bypass row is the table's last, index 6.
    SetMasterBypassControl(kMasterBypass);
    AddMeter(new EffectMeter("Gain Reduction", 3, 0));
}

CPlugInView* CVDesserProcess::CreateCustomView()
{
    return BuildLayoutView(kLispaLayout, kWindowWidth, kWindowHeight);
}

// --- Controls --------------------------------------------------------------------------------------

const ControlRow<CVDesserProcess> CVDesserProcess::kControlRows[] = {
    {.id = FourCharCode("sld1"), .names = "Threshold\nThrsh\nThr", .kind = ControlKind::kSlider,
     .toDisplay = ThresholdDisplay, .toNormalized = ThresholdPosition, .format = "%3.0f", .entry = Entry::kWhole,
     .initial = [](const CVDesserProcess& p) { return static_cast<double>(p.record.threshold); },
     .update = [](CVDesserProcess& p, std::int32_t, double d) {
         // The value is rounded to float first and the engine gets that float, so the record and
         // the engine never disagree. The same holds for every slider below.
         p.record.threshold = static_cast<float>(d);
         p.engine->SetThreshold(static_cast<double>(p.record.threshold));
     }},
    {.id = FourCharCode("sld2"), .names = "HighPass Freq\nHiPas\nHPF", .kind = ControlKind::kSlider,
     .toDisplay = HighPassDisplay, .toNormalized = HighPassPosition, .format = "%5.0f", .entry = Entry::kWhole,
     .initial = [](const CVDesserProcess& p) { return static_cast<double>(p.record.highPassFrequency); },
     .update = [](CVDesserProcess& p, std::int32_t, double d) {
         p.record.highPassFrequency = static_cast<float>(d);
         p.engine->SetHighPassFrequency(static_cast<double>(p.record.highPassFrequency));
     }},
    // Shown and typed as a ratio (CompressionText, CompressionFromText).
    {.id = FourCharCode("sld3"), .names = "Compression\nCompr\nCmp", .kind = ControlKind::kSlider,
     .toDisplay = AngleDisplay, .toNormalized = AnglePosition,
     .initial = [](const CVDesserProcess& p) { return static_cast<double>(p.record.compressionAngle); },
     .update = [](CVDesserProcess& p, std::int32_t, double d) {
         p.record.compressionAngle = static_cast<float>(d);
         p.engine->SetSlopeAngle(static_cast<double>(p.record.compressionAngle));
     }},
    {.id = FourCharCode("sld4"), .names = "Attack\nAttck\nAtk", .kind = ControlKind::kSlider,
     .toDisplay = AttackDisplay, .toNormalized = AttackPosition, .format = "%3.0f", .entry = Entry::kWhole,
     .initial = [](const CVDesserProcess& p) { return static_cast<double>(p.record.attack); },
     .update = [](CVDesserProcess& p, std::int32_t, double d) {
         p.record.attack = static_cast<float>(d);
         p.engine->SetAttack(static_cast<double>(p.record.attack));
     }},
    {.id = FourCharCode("sld5"), .names = "Release\nRels\nRls", .kind = ControlKind::kSlider,
     .toDisplay = ReleaseDisplay, .toNormalized = ReleasePosition, .format = "%4.0f", .entry = Entry::kWhole,
     .initial = [](const CVDesserProcess& p) { return static_cast<double>(p.record.release); },
     .update = [](CVDesserProcess& p, std::int32_t, double d) {
         p.record.release = static_cast<float>(d);
         p.engine->SetRelease(static_cast<double>(p.record.release));
     }},
    // Declared the master bypass: read through the library's state, kept out of the settings.
    {.id = FourCharCode("bypa"), .names = "Master Bypass\nBypass", .kind = ControlKind::kSwitch,
     .update = [](CVDesserProcess& p, std::int32_t, double) { p.engine->SetBypass(p.GetMasterBypass()); }},
};

const ControlTable<CVDesserProcess>& CVDesserProcess::Controls()
{
    // Keeps the row array and the declared control count in step at compile time.
    static_assert(std::size(kControlRows) == kControlCount);
    // A function-local static, built on the first call; C++ makes that first initialization
    // thread-safe.
    static const ControlTable<CVDesserProcess> table(kControlRows);
    return table;
}

// --- Value texts -------------------------------------------------------------------------------------

std::int32_t CVDesserProcess::GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                             std::int32_t length)
{
    // Only the compression slider gets ratio text, and only once its control exists; everything
    // else, including a missing control, falls to the table.
    if (index == kCompression && GetControl(index) != nullptr) {
        CompressionText(text, length);
        return 0;
    }
    return Controls().ValueString(*this, index, value, text, length);
}

// The ratio 1/tan(angle): 45 degrees is 1.0:1, the default 22.5 degrees 2.4:1, 5 degrees 11:1;
// below about 0.58 degrees it shows 99:1.
void CVDesserProcess::CompressionText(unsigned char* text, std::int32_t length) const
{
    const double angle =
        NormalizedToDisplay(kCompression, static_cast<float>(Controls().SliderValue(*this, kCompression)));
    // 1/tan(angle) equals tan(90 - angle). For 22.5 degrees this is tan(67.5°), about 2.414, which
    // prints as "2.4:1" because it is below 10.
    const double ratio = std::min(std::tan((90.0 - angle) * kRadiansPerDegree), kLargestRatio);
    char shown[32];
    std::snprintf(shown, sizeof shown, ratio < 10.0 ? "%2.1f:1" : "%2.0f:1", ratio);
    WriteValueText(shown, text, length);
}

std::int32_t CVDesserProcess::SetValueFromString(std::int32_t index, std::int32_t* value, const char* text)
{
    // The ratio parser writes through value, so a null value goes to the table's handling instead.
    if (index == kCompression && GetControl(index) != nullptr && value != nullptr)
        return CompressionFromText(value, text);
    return Controls().ValueFromString(*this, index, value, text);
}

// A typed ratio r is the angle 90 - atan(r) in degrees; a ratio below 1 lies beyond 45 degrees,
// which the control clamps to 1:1. Text without a number, or "nan", keeps the control as it is.
std::int32_t CVDesserProcess::CompressionFromText(std::int32_t* value, const char* text) const
{
    // The compression control has to be a continuous control; a reference dynamic_cast that fails
    // throws std::bad_cast.
    const auto& control = dynamic_cast<const CPluginControl_Continuous&>(*GetControl(kCompression));
    // Start from the current position, so that unparsable text writes the unchanged value back.
    double position = control.GetValueAsDouble();
    if (const auto ratio = ReadEnteredReal(text); ratio && !std::isnan(*ratio)) {
        // For example, typing "4" gives atan(4), about 75.96 degrees, so the angle is about 14.04
        // degrees and the position is about 1 - 14.04/45 = 0.688.
        const double angle = 90.0 - std::atan(static_cast<double>(*ratio)) * kDegreesPerRadian;
        position = DisplayToNormalized(kCompression, static_cast<float>(angle));
    }
    *value = control.RealToControlValue(position);
    return 0;
}

// --- Meters ------------------------------------------------------------------------------------------

// v = 1 means no gain reduction, 0 a reduction of 30 dB or more; no signal reads as none.
std::int32_t CVDesserProcess::GetMeterValues(std::int32_t* values, char* clips)
{
    double in = 0.0;
    double out = 0.0;
    engine->ReadPeaks(&in, &out);
    double v = 1.0;
    // With no input peak, or an output that is exactly zero, the meter stays at 1.
    if (in != 0.0 && out / in != 0.0) {
        // The gain is out/in in dB divided by the range: 15 dB down gives 0.5 and 30 dB down gives
        // 0. Anything deeper is clamped to 0 below.
        v = 1.0 + GainToDB(out / in) / kMeterRangeDB;
        if (v < 0.0)
            v = 0.0;
    }
    // There is one meter, so only the first slot is filled.
    StoreMeterLevel(*this, v, &values[0], &clips[0]);
    return 0;
}

// --- Host set-up calls -------------------------------------------------------------------------------

std::int32_t CVDesserProcess::GetLatency(std::int32_t* samples)
{
    // A null pointer is tolerated, and the call returns 0 either way.
    if (samples != nullptr)
        *samples = engine->GetDelaySamples();
    return 0;
}

// --- Renders -----------------------------------------------------------------------------------------

CEffectProcess* CVDesserProcessAS::Create()
{
    // Allocation failure returns null instead of throwing.
    return new (std::nothrow) CVDesserProcessAS;
}

std::int32_t CVDesserProcessAS::GetLatency(std::int32_t* samples)
{
    if (!IsAudioSuiteBypassed())
        return CVDesserProcess::GetLatency(samples);
    if (samples != nullptr)
        *samples = 0;
    return 0;
}

std::int32_t CVDesserProcessAS::ProcessAudio(bool bypassed) noexcept
{
    OfflineChannels channels = CollectOfflineChannels(*this, bypassed);
    // With no channel pairs to process, the engine is not run and the count is still returned.
    if (channels.pairs == 0)
        return channels.count;
    // Replace is set, so the engine overwrites the output buffer rather than adding to it.
    GetEngine().Process(channels.inputs, channels.outputs, channels.count, true);
    // Meters are polled here only when the process runs as an AudioSuite effect.
    if (GetEffectKind() == ORMA_EFFECT_KIND_AUDIOSUITE)
        PollMetersOffline();
    return channels.count;
}

CEffectProcess* CVDesserProcessRTAS::Create()
{
    return new (std::nothrow) CVDesserProcessRTAS;
}

void CVDesserProcessRTAS::RenderAudio(float** inputs, float** outputs, std::int32_t count) noexcept
{
    // Replace is set, so the whole block's output is overwritten with the de-essed first channel.
    GetEngine().Process(inputs, outputs, count, true);
}

} // namespace lispa
