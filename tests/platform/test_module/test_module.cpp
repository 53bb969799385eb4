/*
 * Implements the test gain module. The group registers five effect types under one product code,
 * and the shared process turns control changes into an atomic parameter record that both the
 * offline and real-time render paths read. UpdateControlValue stores gain, polarity, latency, mute
 * and bypass. ProcessChannel reads them, passes each sample through a per-channel ring to apply
 * the delay, scales it and raises a shared peak, which GetMeterValues takes and resets. A reset
 * only sets a flag, and the next render of channel 0 honours it by zeroing the delay lines.
 */
#include "tests/platform/test_module/test_module.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"
#include "platform/toolbox/toolbox.h"
#include "toolkit/dsp/check.h"
#include "toolkit/host/group_scaffolding.h"
#include "toolkit/host/workarounds.h"

ORMA_EXPORT_WORKAROUND(BiQuadWorkaround)
ORMA_EXPORT_WORKAROUND(DownsampleWorkaround)

namespace {
// One product code for all five effect types.
constexpr std::uint32_t kProduct = FourCharCode("OTst");
} // namespace

// --- Group ---------------------------------------------------------------------------------------

ORMA_PLUGIN_GROUP(CTestGroup, "ORMA Test Module\nORMATest\nOTst")
ORMA_MODULE_GROUP(CTestGroup)

void CTestGroup::Initialize()
{
    CDSPProcessGroup::Initialize();
}

void CTestGroup::CreateEffectTypes()
{
    // mono is the template: the other types copy its settings, then change name, stem formats,
    // factory or page table.
    auto mono = std::make_unique<CEffectTypeAS>(FourCharCode("tsAS"), kProduct, 0, 1);
    mono->SetName("Test Gain\nTGain");
    mono->SetProperty32Value(6);
    mono->AddProperty(8);
    mono->SetStemFormats(0, 0, 0);
    mono->SetProcessFactory(CTestProcessAS::Create, 0);

    auto stereo = std::make_unique<CEffectTypeAS>(FourCharCode("tsSA"), kProduct, 0, 1);
    // Copying before renaming keeps mono's properties and factory while the new name and stem
    // formats replace its own.
    stereo->CopySettingsFrom(mono.get());
    stereo->SetName("Test Gain stereo\nTGainS");
    stereo->SetStemFormats(1, 1, 0);

    auto realTimeMono = std::make_unique<CEffectTypeRTAS>(FourCharCode("tsRT"), kProduct, 0, 1);
    // Keeps mono's name and swaps in the real-time factory.
    realTimeMono->CopySettingsFrom(mono.get());
    realTimeMono->SetProcessFactory(CTestProcessRTAS::Create, 0);
    realTimeMono->SetPageTableName("MonoPageTables");
    realTimeMono->AddProperty(48);

    auto realTimeStereo = std::make_unique<CEffectTypeRTAS>(FourCharCode("tsSR"), kProduct, 0, 1);
    // Copies from realTimeMono, not mono, so the real-time factory, the page-table setting and the
    // added property carry over.
    realTimeStereo->CopySettingsFrom(realTimeMono.get());
    realTimeStereo->SetStemFormats(1, 1, 0);
    realTimeStereo->SetPageTableName("StereoPageTables");

    auto realTimeMonoToStereo = std::make_unique<CEffectTypeRTAS>(FourCharCode("tsMS"), kProduct, 0, 1);
    // Inherits StereoPageTables from the stereo real-time type; only the input stem format
    // changes.
    realTimeMonoToStereo->CopySettingsFrom(realTimeStereo.get());
    realTimeMonoToStereo->SetStemFormats(0, 1, 0);

    // The unique_ptrs free every type if an earlier step throws; release hands ownership to the
    // group only once all five are built.
    AddEffectType(mono.release());
    AddEffectType(stereo.release());
    AddEffectType(realTimeMono.release());
    AddEffectType(realTimeStereo.release());
    AddEffectType(realTimeMonoToStereo.release());
}

// --- Process -------------------------------------------------------------------------------------

CTestProcess::CTestProcess() = default;
CTestProcess::~CTestProcess() = default;

void CTestProcess::CreateControls()
{
    // The default DecibelsToNormalized(0.0) = 0.5 is the 0 dB identity; the slider's 0..1 spans
    // -24..+24 dB.
    AddControl(new CPluginControl_Linear(FourCharCode("gain"), "Output Gain\nGain\nGn", 0.0, 1.0, 0.016,
                                         DecibelsToNormalized(0.0), true, kFirstUnitPrefix, kLastUnitPrefix, 1));
    AddControl(new CPluginControl_List(FourCharCode("pola"), "Polarity\nPolar\nPol\nPo",
                                       {"normal", "inverted", "silent"}, 0, true));
    AddControl(new CPluginControl_Linear(FourCharCode("ltcy"), "Latency\nLtcy\nLat", 0.0, kMaxLatency, 1.0, 0.0,
                                         true, kFirstUnitPrefix, kLastUnitPrefix, 1));
    AddControl(new CPluginControl_OnOff(FourCharCode("mute"), "Mute\nMute\nMt", 0, true, nullptr, nullptr));
    AddControl(new CPluginControl_OnOff(FourCharCode("bypa"), "Master Bypass\nBypass", 0, true, nullptr, nullptr));
    SetMasterBypassControl(kBypass);
    AddMeter(new EffectMeter("Output", 1, 0));
}

void CTestProcess::UpdateControlValue(std::int32_t index)
{
    // Both casts are taken up front; each case uses only the one matching its control, and the
    // other may be null.
    CPluginControl* control = GetControl(index);
    const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(control);
    const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control);
    switch (index) {
    case kGain:
        // A slider at 0.75 is (0.75 - 0.5) * 48 = 12 dB, which DBToGain turns into the linear
        // factor the render multiplies by.
        gain.store(DBToGain(NormalizedToDecibels(continuous->GetValueAsDouble())), std::memory_order_relaxed);
        break;
    case kPolarity: polarity.store(discrete->GetValueIndex(), std::memory_order_relaxed); break;
    case kLatency: {
        // Rounds to whole samples, so 12.6 becomes 13.
        const auto samples = static_cast<std::int32_t>(std::lround(continuous->GetValueAsDouble()));
        // Refuses more than a tenth of a second: at 8000 Hz, 800 samples pass and 801 throws
        // before the store, so the old latency stays.
        CheckOrThrow(samples * 10 <= GetSampleRate());
        latency.store(samples, std::memory_order_relaxed);
        break;
    }
    case kMute: mute.store(discrete->GetValueIndex() != 0, std::memory_order_relaxed); break;
    case kBypass: bypass.store(GetMasterBypass(), std::memory_order_relaxed); break;
    default: break;
    }
}

std::int32_t CTestProcess::SetSampleRate(std::int32_t rate)
{
    // A zero or negative rate throws before the base sees it, so the previous rate stays in force.
    CheckOrThrow(rate > 0);
    return CProcess::SetSampleRate(rate);
}

std::int32_t CTestProcess::GetLatency(std::int32_t* samples)
{
    *samples = latency.load(std::memory_order_relaxed);
    // The same stored value the render uses before clamping it to 0..kMaxLatency.
    return 0;
}

std::int32_t CTestProcess::OnReset(bool reset)
{
    // Only a true reset requests clearing; the ring itself is left to the audio thread, which may
    // be reading it now.
    if (reset)
        resetRequested.store(true, std::memory_order_relaxed);
    return CProcess::OnReset(reset);
}

std::int32_t CTestProcess::GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                          std::int32_t length)
{
    if (index != kGain)
        return CProcess::GetValueString(index, value, text, length);
    // No room for any text, so nothing is written.
    if (length <= 0)
        return 0;
    const auto* control = dynamic_cast<const CPluginControl_Continuous*>(GetControl(index));
    char shown[64];
    // A slider at 0.75 prints "12.0 dB".
    std::snprintf(shown, sizeof shown, "%.1f dB", NormalizedToDecibels(control->GetValueAsDouble()));
    std::string cut = shown;
    // Keeps at most length - 1 characters: with length 5, "12.0 dB" becomes "12.0".
    if (cut.size() >= static_cast<std::size_t>(length))
        cut.resize(static_cast<std::size_t>(length) - 1);
    TbCToPascal(text, cut.c_str());
    return 0;
}

std::int32_t CTestProcess::SetValueFromString(std::int32_t index, std::int32_t* value, const char* text)
{
    if (index != kGain)
        return CProcess::SetValueFromString(index, value, text);
    const auto* control = dynamic_cast<const CPluginControl_Continuous*>(GetControl(index));
    double dB = 0.0;
    // "6" gives 6 / 48 + 0.5 = 0.625; text that does not parse keeps the current value instead of
    // failing.
    const double v = std::sscanf(text, "%lf", &dB) == 1 ? DecibelsToNormalized(dB) : control->GetValueAsDouble();
    *value = control->RealToControlValue(v);
    return 0;
}

std::int32_t CTestProcess::GetMeterValues(std::int32_t* values, char* clips)
{
    // Reads and zeroes the peak in one step, so each read reports the output since the previous
    // read.
    const float level = peak.exchange(0.0f, std::memory_order_relaxed);
    // Full scale or above reports -1 with the clip mark and sets the clip flag, which stays set
    // until ClearClipFlag.
    if (level >= 1.0f) {
        values[0] = -1;
        clips[0] = 1;
        SetClipFlag(true);
    } else {
        // Maps 0..1 onto the 32-bit range: 0.5 gives 1073741824, and a level below 1 stays below
        // 2^31.
        values[0] = static_cast<std::int32_t>(static_cast<double>(level) * 2147483648.0);
        clips[0] = 0;
    }
    return 0;
}

void CTestProcess::ClearClipFlag(bool)
{
    // Clears whatever the argument says.
    SetClipFlag(false);
}

void CTestProcess::ClearDelayIfRequested()
{
    // exchange clears the flag as it reads it, so one request zeroes the lines once.
    if (resetRequested.exchange(false, std::memory_order_relaxed)) {
        // Zeroes every channel's ring but leaves the write positions where they are.
        for (auto& channel : ring)
            channel.fill(0.0f);
    }
}

void CTestProcess::ProcessChannel(std::int32_t channel, const float* input, float* output, std::int32_t n,
                                  bool bypassed)
{
    // Both render loops visit channel 0 first, so every channel of the block sees the cleared
    // lines.
    if (channel == 0)
        ClearDelayIfRequested();
    // The clamp keeps the read index inside the ring, since 1000 is less than kRingSize 1024.
    const std::int32_t delay = std::clamp(latency.load(std::memory_order_relaxed), 0, kMaxLatency);
    // Mute and polarity 2 both force a scale of 0, and polarity 1 flips the sign.
    const bool silent = mute.load(std::memory_order_relaxed) || polarity.load(std::memory_order_relaxed) == 2;
    const double sign = polarity.load(std::memory_order_relaxed) == 1 ? -1.0 : 1.0;
    const double scale = silent ? 0.0 : sign * gain.load(std::memory_order_relaxed);
    auto& delayLine = ring[static_cast<std::size_t>(channel)];
    std::int32_t& write = writePosition[static_cast<std::size_t>(channel)];
    float blockPeak = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) {
        // A NaN throws mid-block, after the earlier samples of this block have been written.
        CheckOrThrow(!std::isnan(input[i]));
        delayLine[static_cast<std::size_t>(write)] = input[i];
        // The write comes before the read, so delay 0 returns the sample just stored; with write 3
        // and delay 10 the read index is (3 + 1024 - 10) % 1024 = 1017.
        const float delayed = delayLine[static_cast<std::size_t>((write + kRingSize - delay) % kRingSize)];
        write = (write + 1) % kRingSize;
        // Bypass still delays the signal and skips only the scale, so its timing matches the
        // reported latency.
        output[i] = bypassed ? delayed : static_cast<float>(static_cast<double>(delayed) * scale);
        blockPeak = std::max(blockPeak, std::fabs(output[i]));
    }
    // Only raises the shared peak; GetMeterValues is what lowers it.
    if (blockPeak > peak.load(std::memory_order_relaxed))
        peak.store(blockPeak, std::memory_order_relaxed);
}

// --- Offline form --------------------------------------------------------------------------------

CEffectProcess* CTestProcessAS::Create()
{
    // nothrow makes an allocation failure answer null to the library instead of throwing.
    return new (std::nothrow) CTestProcessAS;
}

std::int32_t CTestProcessAS::ProcessAudio(bool bypassed)
{
    // One count for every channel, taken before any input record is marked consumed: the first
    // input's, else the first output's.
    std::int32_t count = 0;
    // Walks backwards so the lowest connected channel sets count last, and the input loop after it
    // overrides any output count.
    for (std::int32_t channel = GetNumOutputChannels() - 1; channel >= 0; --channel) {
        if (const AudioSuiteConnection* output = GetOutputConnection(channel))
            count = output->sampleCount;
    }
    for (std::int32_t channel = GetNumInputChannels() - 1; channel >= 0; --channel) {
        if (const AudioSuiteConnection* input = GetInputConnection(channel))
            count = input->sampleCount;
    }
    for (std::int32_t channel = 0; channel < GetNumOutputChannels(); ++channel) {
        AudioSuiteConnection* output = GetOutputConnection(channel);
        if (output == nullptr)
            continue;
        if (AudioSuiteConnection* input = GetInputConnection(channel)) {
            ProcessChannel(channel, input->buffer, output->buffer, count, bypassed);
            // Zeroing the input count marks the record consumed, which is why every count was
            // gathered first.
            input->sampleCount = 0;
        } else {
            // An output with no input gets count zeros.
            std::fill_n(output->buffer, count, 0.0f);
        }
        output->sampleCount = count;
    }
    return count;
}

// --- Real-time form ------------------------------------------------------------------------------

CEffectProcess* CTestProcessRTAS::Create()
{
    return new (std::nothrow) CTestProcessRTAS;
}

void CTestProcessRTAS::CreateControls()
{
    CTestProcess::CreateControls();
}

// Renders channels in ascending order, so channel 0, which handles the reset request, always goes
// first.
void CTestProcessRTAS::RenderAudio(float** inputs, float** outputs, std::int32_t count)
{
    for (std::int32_t channel = 0; channel < GetNumOutputChannels(); ++channel)
        ProcessChannel(channel, inputs[channel], outputs[channel], count, IsBypassed());
}
