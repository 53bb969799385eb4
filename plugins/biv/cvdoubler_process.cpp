/*
 * Links the BIV host controls to the voice engine and the tract shape. The constructor builds the
 * engine, the glottal model and the shape, then pushes the default record. Each control row
 * converts between slider position and display units, and its update lambda writes the record
 * before pushing the value on. Timing is pushed in samples of the stored rate. A rate change
 * redesigns the glottal filters through the engine's callback. On mono output, the pans are hidden
 * in the editor and show "n/a" as text. Both process forms are explicitly instantiated at the end.
 */
#include "plugins/biv/cvdoubler_process.h"

#include <iterator>

#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"
#include "platform/library/views/plugin_view.h"
#include "plugins/biv/biv_controls.h"
#include "plugins/biv/biv_layout.h"
#include "plugins/biv/laryne_shape.h"
#include "plugins/biv/rw_dsp_object.h"
#include "toolkit/dsp/glottal.h"
#include "toolkit/host/value_text.h"

namespace biv {

namespace {

// The glottal pulse of both filters: list index 1 of glottal_subset, "medium". BIV has no
// glottal controls, so the model filter undoes the source filter and the timbre stage changes
// the tract alone.
constexpr int kGlottalType = 1;

// Display units from the normalised position v, and back.
double TimbreDisplay(float v) { return 0.8 * static_cast<double>(v) - 0.4; }
// Inverse of TimbreDisplay: display -0.4 to 0.4 maps to positions 0 to 1. For example, x = 0 gives
// (0 + 0.4) x 1.25 = 0.5, the slider's midpoint.
double TimbrePosition(float x) { return (static_cast<double>(x) + 0.4) * 1.25; }
// Vibrato runs from -1 at v = 0 to 1 at v = 1. The default of 0 sits at v = 0.5.
double VibratoDisplay(float v) { return 2.0 * static_cast<double>(v) - 1.0; }
double VibratoPosition(float x) { return (static_cast<double>(x) + 1.0) * 0.5; }
// Pitch and timing variation both run from 10 to 100. The default of 10 gives position (10 - 10) /
// 90 = 0, the bottom.
double VariationDisplay(float v) { return 90.0 * static_cast<double>(v) + 10.0; }
double VariationPosition(float x) { return (static_cast<double>(x) - 10.0) * 0.011111111111111112; } // 1/90
// Levels run from -50 dB at v = 0 to 0 dB at v = 1, so the 0 dB defaults sit at the top.
double LevelDisplay(float v) { return 50.0 * static_cast<double>(v) - 50.0; }
double LevelPosition(float x) { return (static_cast<double>(x) + 50.0) * 0.02; }
// Pans run from 100 (right) at v = 0 to -100 (left) at v = 1.
double PanDisplay(float v) { return 100.0 - 200.0 * static_cast<double>(v); }
// For example, the default input pan of -100 gives (100 + 100) x 0.005 = 1, and the output pan of
// 100 gives 0.
double PanPosition(float x) { return (100.0 - static_cast<double>(x)) * 0.005; }

} // namespace

// --- Construction ----------------------------------------------------------------------------------

CVDoublerProcess::CVDoublerProcess()
{
    // The record is set to its defaults before anything reads it, because PushAllParameters sends
    // every field to the engine.
    record = ParameterRecord{};
    engine = std::make_unique<RW_DSPObject>();
    glottalModel = std::make_unique<glottal_subset>();
    // Its constructor sets the identity map at once.
    shape = std::make_unique<Laryne_shape>(engine.get());
    // PushTiming reads the process's stored rate. If that rate is still 0 here, the engine gets a
    // timing depth of 0 until the control changes.
    PushAllParameters();
    blockSize = kBlockSize;
    engine->SetBlockSize(kBlockSize);
    // CreateControls sets the real flags once the channel counts are known.
    engine->SetStereoInput(false);
    engine->SetStereoOutput(false);
}

CVDoublerProcess::~CVDoublerProcess() = default;

void CVDoublerProcess::PushAllParameters()
{
    // The record holds the offset, so a timbre of 0 gives a tract scale of 1.0.
    shape->SetScale(static_cast<double>(record.timbre) + 1.0);
    engine->SetVocalRange(record.vocalRange);
    engine->SetOriginalLevel(static_cast<double>(record.originalLevel));
    engine->SetInputPan(static_cast<double>(record.inputPan));
    engine->SetDoubleLevel(static_cast<double>(record.doubleLevel));
    engine->SetOutputPan(static_cast<double>(record.outputPan));
    engine->SetPitchVariation(record.pitchVariation);
    engine->SetVibratoVariation(record.vibratoVariation);
    PushTiming();
}

void CVDoublerProcess::CreateControls()
{
    // Any channel count other than 1, 0 included, is treated as stereo.
    engine->SetStereoInput(GetNumInputChannels() != 1);
    engine->SetStereoOutput(GetNumOutputChannels() != 1);
    // The defaults are the record the constructor pushed, so no push follows.
    Controls().CreateControls(*this);
    // Index 10 is the last row, "bypa".
    SetMasterBypassControl(kMasterBypass);
}

CPlugInView* CVDoublerProcess::CreateCustomView()
{
    // Stereo output uses the layout unchanged. Only mono output passes the per-view callback.
    if (GetNumOutputChannels() != 1)
        return BuildLayoutView(kDoublerLayout, kWindowWidth, kWindowHeight);
    // Mono output has no pans: their sliders leave the window, and their boxes stay in it,
    // inactive, showing "n/a".
    return BuildLayoutView(kDoublerLayout, kWindowWidth, kWindowHeight, [](CPlugInView& view) {
        // The callback runs for each view and changes only the four pan views; all other IDs pass
        // through untouched.
        const std::uint32_t id = view.GetID();
        if (id == FourCharCode("SLD7") || id == FourCharCode("SLD8")) {
            view.SetActive(false);
            view.MoveOffscreen();
        } else if (id == FourCharCode("TXT7") || id == FourCharCode("TXT8")) {
            view.SetActive(false);
        }
    });
}

// --- Controls --------------------------------------------------------------------------------------

const ControlRow<CVDoublerProcess> CVDoublerProcess::kControlRows[] = {
    {.id = FourCharCode("sld1"), .names = "Vocal Timbre\nTmbre\nTmb", .kind = ControlKind::kSlider,
     .toDisplay = TimbreDisplay, .toNormalized = TimbrePosition, .format = "%2.2f", .entry = Entry::kReal,
     .initial = [](const CVDoublerProcess& p) { return static_cast<double>(p.record.timbre); },
     .update = [](CVDoublerProcess& p, std::int32_t, double d) {
         p.record.timbre = static_cast<float>(d);
         // A tract scale from 0.6 (shorter) to 1.4 (longer).
         p.shape->SetScale(d + 1.0);
     }},
    {.id = FourCharCode("sld2"), .names = "Vibrato variation\nVibrato\nVib", .kind = ControlKind::kSlider,
     .toDisplay = VibratoDisplay, .toNormalized = VibratoPosition, .format = "%2.2f", .entry = Entry::kReal,
     .initial = [](const CVDoublerProcess& p) { return static_cast<double>(p.record.vibratoVariation); },
     .update = [](CVDoublerProcess& p, std::int32_t, double d) {
         p.record.vibratoVariation = static_cast<float>(d);
         p.engine->SetVibratoVariation(static_cast<float>(d));
     }},
    {.id = FourCharCode("sld3"), .names = "Pitch variation\nPitch\nPtc", .kind = ControlKind::kSlider,
     .toDisplay = VariationDisplay, .toNormalized = VariationPosition, .format = "%2.0f", .entry = Entry::kWhole,
     .initial = [](const CVDoublerProcess& p) { return static_cast<double>(p.record.pitchVariation); },
     .update = [](CVDoublerProcess& p, std::int32_t, double d) {
         p.record.pitchVariation = static_cast<float>(d);
         p.engine->SetPitchVariation(static_cast<float>(d));
     }},
    {.id = FourCharCode("sld4"), .names = "Timing variation\nTiming\nTim", .kind = ControlKind::kSlider,
     .toDisplay = VariationDisplay, .toNormalized = VariationPosition, .format = "%3.0f", .entry = Entry::kWhole,
     .initial = [](const CVDoublerProcess& p) { return static_cast<double>(p.record.timingVariation); },
     .update = [](CVDoublerProcess& p, std::int32_t, double d) {
         p.record.timingVariation = static_cast<float>(d);
         // The record keeps milliseconds; PushTiming turns them into samples with the current
         // rate.
         p.PushTiming();
     }},
    {.id = FourCharCode("sld5"), .names = "Original level\nOrgLvl\nOrg", .kind = ControlKind::kSlider,
     .toDisplay = LevelDisplay, .toNormalized = LevelPosition, .format = "%3.0f", .entry = Entry::kWhole,
     .initial = [](const CVDoublerProcess& p) { return static_cast<double>(p.record.originalLevel); },
     .update = [](CVDoublerProcess& p, std::int32_t, double d) {
         p.record.originalLevel = static_cast<float>(d);
         p.engine->SetOriginalLevel(d);
     }},
    {.id = FourCharCode("sld6"), .names = "Double level\nDblLvl\nDbl", .kind = ControlKind::kSlider,
     .toDisplay = LevelDisplay, .toNormalized = LevelPosition, .format = "%3.0f", .entry = Entry::kWhole,
     .initial = [](const CVDoublerProcess& p) { return static_cast<double>(p.record.doubleLevel); },
     .update = [](CVDoublerProcess& p, std::int32_t, double d) {
         p.record.doubleLevel = static_cast<float>(d);
         p.engine->SetDoubleLevel(d);
     }},
    {.id = FourCharCode("sld7"), .names = "Input pan\nIPan\nIPn", .kind = ControlKind::kSlider,
     .toDisplay = PanDisplay, .toNormalized = PanPosition, .format = "%3.0f", .entry = Entry::kWhole,
     .initial = [](const CVDoublerProcess& p) { return static_cast<double>(p.record.inputPan); },
     .update = [](CVDoublerProcess& p, std::int32_t, double d) {
         p.record.inputPan = static_cast<float>(d);
         p.engine->SetInputPan(d);
     }},
    {.id = FourCharCode("sld8"), .names = "Output pan\nOPan\nOPn", .kind = ControlKind::kSlider,
     .toDisplay = PanDisplay, .toNormalized = PanPosition, .format = "%3.0f", .entry = Entry::kWhole,
     .initial = [](const CVDoublerProcess& p) { return static_cast<double>(p.record.outputPan); },
     .update = [](CVDoublerProcess& p, std::int32_t, double d) {
         p.record.outputPan = static_cast<float>(d);
         p.engine->SetOutputPan(d);
     }},
    {.id = FourCharCode("revt"), .names = "Vocal range\nVocRnge\nVRg\n", .kind = ControlKind::kList,
     .items = kVocalRanges, .initial = [](const CVDoublerProcess& p) { return static_cast<double>(p.record.vocalRange); },
     .update = [](CVDoublerProcess& p, std::int32_t, double item) {
         // The list item becomes the record's index from 0 to 3, the same value that
         // PushAllParameters sends.
         p.record.vocalRange = static_cast<std::int32_t>(item);
         p.engine->SetVocalRange(p.record.vocalRange);
     }},
    // Declared the master bypass: the library reads its state for the engine and the offline
    // render, and leaves it out of the settings chunk.
    {.id = FourCharCode("bypa"), .names = "Master Bypass\nBypass", .kind = ControlKind::kSwitch,
     .update = [](CVDoublerProcess& p, std::int32_t, double) { p.engine->SetBypass(p.GetMasterBypass()); }},
};

const ControlTable<CVDoublerProcess>& CVDoublerProcess::Controls()
{
    // Makes sure the row count matches kControlCount, so the indexes in biv_controls.h stay
    // aligned with the rows.
    static_assert(std::size(kControlRows) == kControlCount);
    // A function-local static is built once, on the first call; the language makes that
    // initialisation thread-safe.
    static const ControlTable<CVDoublerProcess> table(kControlRows);
    return table;
}

// --- Value texts -------------------------------------------------------------------------------------

std::int32_t CVDoublerProcess::GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                              std::int32_t length)
{
    // A count of 0 also counts as mono here. The text is written and 0 is returned without
    // consulting the table.
    if ((index == kInputPan || index == kOutputPan) && GetNumOutputChannels() <= 1) {
        WriteValueText("n/a", text, length);
        return 0;
    }
    return Controls().ValueString(*this, index, value, text, length);
}

// --- Pushes ------------------------------------------------------------------------------------------

void CVDoublerProcess::PushTiming()
{
    const std::int32_t rate = GetSampleRate();
    // For example, 10 ms at 44100 Hz gives trunc(10 x 44100 x 0.001) = 441 samples. The cast
    // truncates toward zero.
    const int samples = rate == 0 ? 0 : static_cast<int>(static_cast<double>(record.timingVariation) * rate * 0.001);
    engine->SetTimingVariation(samples);
}

void CVDoublerProcess::PushGlottalFilters()
{
    // The relative length comes from the model at whatever rate it was last given.
    const double length = glottalModel->GetRelativeLength(static_cast<short>(kGlottalType));
    // The same pulse type is passed as both the source and the model filter.
    engine->SetGlottalFilters(GlottalFilterPair::Design(*glottalModel, kGlottalType, kGlottalType, length),
                              glottalModel->GetSampleRate());
}

// --- Host set-up calls -------------------------------------------------------------------------------

std::int32_t CVDoublerProcess::GetLatency(std::int32_t* samples)
{
    // A null pointer is accepted; 0 is returned either way.
    if (samples != nullptr)
        *samples = engine->GetLatency();
    return 0;
}

std::int32_t CVDoublerProcess::OnReset(bool reset)
{
    // Only a true reset asks the engine to reset; both cases still reach the base class.
    if (reset)
        engine->RequestReset();
    return CProcess::OnReset(reset);
}

std::int32_t CVDoublerProcess::SetSampleRate(std::int32_t rate)
{
    // A rate of 0 is not sent to the engine, but the base class still stores it.
    if (rate != 0) {
        // The glottal filters for the rate cross before the rate is asked for, so that the block
        // that carries it out runs with them.
        engine->SetSampleRate(rate, [this](double internalRate) {
            // The model is set to the engine's internal rate, which the engine passes in, before
            // the filters are designed from it.
            glottalModel->SetSampleRate(internalRate);
            PushGlottalFilters();
        });
    }
    // The timing depth is not recomputed here, so the engine keeps the sample count worked out at
    // the old rate.
    return CProcess::SetSampleRate(rate);
}

// --- The offline form ----------------------------------------------------------------------------

std::int32_t CVDoublerProcessAS::GetLatency(std::int32_t* samples)
{
    // When the AudioSuite bypass is off, the shared process latency is reported.
    if (!IsAudioSuiteBypassed())
        return CVDoublerProcess::GetLatency(samples);
    if (samples != nullptr)
        *samples = 0;
    return 0;
}

} // namespace biv

// Explicit instantiation definitions that match the extern declarations in the header, so other
// sources use these rather than instantiating their own.
template class OfflineProcessForm<biv::CVDoublerProcessAS, biv::CVDoublerProcess>;
template class RealTimeProcessForm<biv::CVDoublerProcessRTAS, biv::CVDoublerProcess>;
