/*
 * Implements the SORVA process around its engine. The constructor builds the engine and pushes the
 * default record. CreateControls then gives the engine its block size and channel layout before
 * the control table is built. Each control row turns slider positions into display units and back,
 * and its update writes the record first and then the engine from the record. Value texts, reset
 * requests and sample rates are intercepted here before the library's own handling.
 */
#include "plugins/sorva/cvsorva_process.h"

#include <iterator>

#include "platform/library/four_char_code.h"
#include "platform/library/views/plugin_view.h"
#include "plugins/sorva/kp_dsp_object.h"
#include "plugins/sorva/sorva_controls.h"
#include "plugins/sorva/sorva_layout.h"
#include "toolkit/host/value_text.h"

namespace sorva {

// --- Construction ----------------------------------------------------------------------------------

CVSorvaProcess::CVSorvaProcess()
{
    // Puts the record at its defaults, which the control rows also report as their initial values.
    record = ParameterRecord{};
    engine = std::make_unique<KP_DSPObject>();
    // The engine must exist before this, since every push goes straight to it.
    PushAllParameters();
}

CVSorvaProcess::~CVSorvaProcess() = default;

// The bypass is not pushed: the engine starts with it off.
void CVSorvaProcess::PushAllParameters()
{
    PushVoiceCount();
    engine->SetVibratoVariation(record.vibratoVariation);
    engine->SetPitchVariation(record.pitchVariation);
    engine->SetTimingVariation(record.timingVariation);
    engine->SetStereoSpread(record.stereoSpread);
}

void CVSorvaProcess::PushVoiceCount()
{
    // voiceIndex stays inside kVoiceTable, because the list row's update refuses indexes outside
    // it.
    engine->SetVoiceCount(kVoiceTable[record.voiceIndex]);
}

void CVSorvaProcess::CreateControls()
{
    blockSize = kBlockSize;
    engine->SetBlockSize(kBlockSize);
    // Any channel count other than 1 counts as stereo, on input and on output alike.
    engine->SetStereoInput(GetNumInputChannels() != 1);
    engine->SetStereoOutput(GetNumOutputChannels() != 1);
    // The defaults are the record the constructor pushed, so no push follows.
    Controls().CreateControls(*this);
    // Names the bypass control by its index, so the library keeps its bypass state in that
    // control.
    SetMasterBypassControl(kMasterBypass);
}

CPlugInView* CVSorvaProcess::CreateCustomView()
{
    const bool monoOutput = GetNumOutputChannels() == 1;
    // monoOutput is captured by value and the callback runs for each view, acting only on the
    // spread's slider and value box.
    return BuildLayoutView(kSorvaLayout, kWindowWidth, kWindowHeight, [monoOutput](CPlugInView& view) {
        if (!monoOutput)
            return;
        // Without a second output channel there is nothing to spread: the slider leaves the window,
        // the value box stays in view, inactive, and shows "n/a".
        if (view.GetID() == FourCharCode("SLD4")) {
            view.SetActive(false);
            view.MoveOffscreen();
        } else if (view.GetID() == FourCharCode("TXT4")) {
            view.SetActive(false);
        }
    });
}

// --- Controls --------------------------------------------------------------------------------------

namespace {

// Display units: vibrato and pitch 10 to 100, timing 20 to 200, spread 0 to 100 (percent).
double VariationDisplay(float v) { return 90.0 * static_cast<double>(v) + 10.0; }
// The inverse of VariationDisplay: display 30 gives (30 - 10) / 90 = 0.222, and 90 x 0.222 + 10
// gives 30 back.
double VariationPosition(float x) { return (static_cast<double>(x) - 10.0) * 0.011111111111111112; } // 1/90
double TimingDisplay(float v) { return 180.0 * static_cast<double>(v) + 20.0; }
// Timing 100 gives (100 - 20) / 180 = 0.444, and 180 x 0.444 + 20 gives 100 back.
double TimingPosition(float x) { return (static_cast<double>(x) - 20.0) * 0.005555555555555556; } // 1/180
double SpreadDisplay(float v) { return 100.0 * static_cast<double>(v); }
// Spread maps straight through percent: 100 gives 1.0.
double SpreadPosition(float x) { return static_cast<double>(x) * 0.01; }

// Whole numbers only, matching the whole-number entry of each slider row.
constexpr const char* kVariationFormat = "%2.0f";

} // namespace

// The row order is the control index order; the static_assert in Controls checks that the count
// matches kControlCount.
const ControlRow<CVSorvaProcess> CVSorvaProcess::kControlRows[] = {
    {.id = FourCharCode("sld1"), .names = "Vibrato Variation\nVibr\nVib", .kind = ControlKind::kSlider,
     .toDisplay = VariationDisplay, .toNormalized = VariationPosition, .format = kVariationFormat,
     .entry = Entry::kWhole,
     .initial = [](const CVSorvaProcess& p) { return static_cast<double>(p.record.vibratoVariation); },
     .update = [](CVSorvaProcess& p, std::int32_t, double d) {
         // The record holds display units, so this value goes unchanged to the engine.
         p.record.vibratoVariation = static_cast<float>(d);
         p.engine->SetVibratoVariation(p.record.vibratoVariation);
     }},
    {.id = FourCharCode("sld2"), .names = "Pitch Variation\nPtch\nPtc", .kind = ControlKind::kSlider,
     .toDisplay = VariationDisplay, .toNormalized = VariationPosition, .format = kVariationFormat,
     .entry = Entry::kWhole,
     .initial = [](const CVSorvaProcess& p) { return static_cast<double>(p.record.pitchVariation); },
     .update = [](CVSorvaProcess& p, std::int32_t, double d) {
         p.record.pitchVariation = static_cast<float>(d);
         p.engine->SetPitchVariation(p.record.pitchVariation);
     }},
    {.id = FourCharCode("sld3"), .names = "Timing Variation\nTime\nTim", .kind = ControlKind::kSlider,
     .toDisplay = TimingDisplay, .toNormalized = TimingPosition, .format = kVariationFormat, .entry = Entry::kWhole,
     .initial = [](const CVSorvaProcess& p) { return static_cast<double>(p.record.timingVariation); },
     .update = [](CVSorvaProcess& p, std::int32_t, double d) {
         p.record.timingVariation = static_cast<float>(d);
         p.engine->SetTimingVariation(p.record.timingVariation);
     }},
    // Its text is "n/a" with mono output (GetValueString).
    {.id = FourCharCode("sld4"), .names = "Stereo Spread\nSprd\nSpr", .kind = ControlKind::kSlider,
     .toDisplay = SpreadDisplay, .toNormalized = SpreadPosition, .format = kVariationFormat, .entry = Entry::kWhole,
     .initial = [](const CVSorvaProcess& p) { return static_cast<double>(p.record.stereoSpread); },
     .update = [](CVSorvaProcess& p, std::int32_t, double d) {
         p.record.stereoSpread = static_cast<float>(d);
         p.engine->SetStereoSpread(p.record.stereoSpread);
     }},
    {.id = FourCharCode("vcnt"), .names = "# of Voices\n#Voices\n#Vc\n", .kind = ControlKind::kList,
     .items = kVoiceItems, .initial = [](const CVSorvaProcess& p) { return static_cast<double>(p.record.voiceIndex); },
     .update = [](CVSorvaProcess& p, std::int32_t, double item) {
         // The 0.01 keeps an item that arrives as 1.9999 from truncating to 1.
         const auto index = static_cast<std::int32_t>(item + 0.01);
         // An out-of-range item leaves the record and the engine untouched.
         if (index < 0 || index >= static_cast<std::int32_t>(std::size(kVoiceTable)))
             return;
         p.record.voiceIndex = index;
         p.PushVoiceCount();
     }},
    // The master bypass: read through the library's bypass state; switching it on resets the engine.
    {.id = FourCharCode("bypa"), .names = "Master Bypass\nBypass", .kind = ControlKind::kSwitch,
     .update = [](CVSorvaProcess& p, std::int32_t, double) { p.engine->SetBypass(p.GetMasterBypass()); }},
};

const ControlTable<CVSorvaProcess>& CVSorvaProcess::Controls()
{
    static_assert(std::size(kControlRows) == kControlCount);
    // A function-local static, built on the first call only; C++ makes that first build happen
    // once even when threads race to it.
    static const ControlTable<CVSorvaProcess> table(kControlRows);
    return table;
}

// --- Value texts -------------------------------------------------------------------------------------

std::int32_t CVSorvaProcess::GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                            std::int32_t length)
{
    // Uses <= 1 here, while CreateCustomView tests == 1; both treat one output as mono.
    if (index == kStereoSpread && GetNumOutputChannels() <= 1) {
        WriteValueText("n/a", text, length);
        return 0;
    }
    // Every other control, and the spread with stereo output, is formatted by its row.
    return Controls().ValueString(*this, index, value, text, length);
}

// --- Host set-up calls -------------------------------------------------------------------------------

std::int32_t CVSorvaProcess::OnReset(bool reset)
{
    // Only a true reset reaches the engine, as a request; the base class sees every call.
    if (reset)
        engine->RequestReset();
    return CProcess::OnReset(reset);
}

std::int32_t CVSorvaProcess::SetSampleRate(std::int32_t rate)
{
    // A zero rate never reaches the engine, but the base class still receives it.
    if (rate != 0)
        engine->SetSampleRate(rate);
    return CProcess::SetSampleRate(rate);
}

} // namespace sorva

// Compiles both forms here once; the extern template lines in the header keep other sources from
// compiling them again.
template class OfflineProcessForm<sorva::CVSorvaProcessAS, sorva::CVSorvaProcess>;
template class RealTimeProcessForm<sorva::CVSorvaProcessRTAS, sorva::CVSorvaProcess>;
