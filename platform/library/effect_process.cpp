/*
 * Implements the process classes the host drives: CProcess owns its controls, indexed from 1, and
 * its root view and answers control queries; CEffectProcess adds meters, the master bypass and the
 * settings chunk; the AudioSuite and RTAS subclasses wire host buffers into the render. Initialize
 * must run once with a type before use; it copies the channel counts, then builds the controls,
 * sizes the meter arrays and creates the view, so controls and meters exist before the view does.
 * Every control change goes through StoreControlValue, which updates the control, its bound views
 * and UpdateControlValue, and the chunk methods turn controls into named records through
 * chunkParser and back.
 */
#include "platform/library/effect_process.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/library/dae_error.h"
#include "platform/library/editor_link.h"
#include "platform/library/effect_group.h"
#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/module_state.h"
#include "platform/library/name_list.h"
#include "platform/library/plugin_control.h"
#include "platform/toolbox/toolbox.h"

namespace {

constexpr std::uint32_t kSettingsChunkId = ORMA_SETTINGS_CHUNK_ID;

// A length-prefixed text holds at most 255 characters.
constexpr std::size_t kMaxLengthPrefixed = 255;

} // namespace

// --- CProcess -----------------------------------------------------------------------------------------

CProcess::CProcess() : sampleRate(GetPlugInGroup() != nullptr ? GetPlugInGroup()->GetSampleRate() : 44100)
{
}

CProcess::~CProcess()
{
    // The views go before the controls they are bound to.
    if (rootView != nullptr)
        DestroyRootView(rootView);
}

void CProcess::Initialize(CEffectType* type)
{
    // A null type is rejected before any member changes.
    if (type == nullptr)
        throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
    effectType = type;
    inputChannels = type->GetNumInputChannels();
    outputChannels = type->GetNumOutputChannels();
    CreateControls();
    CreateMeterArrays();
    rootView = CreateCustomView();
}

std::int32_t CProcess::GetEffectKind() const
{
    // Before Initialize there is no type and the kind is 0.
    return effectType != nullptr ? effectType->GetKind() : 0;
}

std::int32_t CProcess::SetSampleRate(std::int32_t rate)
{
    sampleRate = rate;
    return 0;
}

std::int32_t CProcess::GetLatency(std::int32_t* samples)
{
    if (samples != nullptr)
        *samples = 0;
    return 0;
}

std::int32_t CProcess::OnReset(bool)
{
    return 0;
}

void CProcess::Idle()
{
}

void CProcess::AttachView(std::int32_t attach)
{
    // Before Initialize, or when CreateCustomView returned null, there is no tree and this does
    // nothing.
    if (rootView != nullptr)
        LinkControlViews(*rootView, *this, attach != 0);
}

std::int32_t CProcess::AddControl(CPluginControl* control)
{
    std::unique_ptr<CPluginControl> owned(control);
    if (!owned)
        throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
    controls.push_back(std::move(owned));
    // The returned index is 1-based: the first control added gets 1, the index GetControl expects.
    return GetNumControls();
}

CPluginControl* CProcess::GetControl(std::int32_t index) const
{
    // Index 0 and anything past the count give null, which the callers below turn into a
    // bad-argument status, false or 0.
    if (index < 1 || index > GetNumControls())
        return nullptr;
    return controls[static_cast<std::size_t>(index - 1)].get();
}

std::int32_t CProcess::StoreControlValue(std::int32_t index, std::int32_t value)
{
    CPluginControl* control = GetControl(index);
    if (control == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    // Views are refreshed after the control holds the new value, and UpdateControlValue runs last,
    // so an override sees the stored value with the views already current.
    control->SetValue(value);
    if (rootView != nullptr)
        ShowControlValue(*rootView, index);
    UpdateControlValue(index);
    return 0;
}

void CProcess::UpdateControlValue(std::int32_t)
{
}

std::int32_t CProcess::SetControlValue(std::int32_t index, std::int32_t value)
{
    return StoreControlValue(index, value);
}

std::int32_t CProcess::GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                      std::int32_t length)
{
    const CPluginControl* control = GetControl(index);
    if (control == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    // A missing buffer or a length of 0 or less is a success with nothing written.
    if (text == nullptr || length <= 0)
        return 0;
    std::string shown = control->GetValueString(value);
    // One byte goes to the length prefix, and the prefix allows at most 255 characters. Example:
    // length 32 leaves room for 31 characters.
    const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(length) - 1, kMaxLengthPrefixed);
    if (shown.size() > room)
        shown.resize(room);
    TbCToPascal(text, shown.c_str());
    return 0;
}

std::int32_t CProcess::SetValueFromString(std::int32_t index, std::int32_t* value, const char* text)
{
    const CPluginControl* control = GetControl(index);
    if (control == nullptr || value == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    // The parsed value goes straight into *value; the text itself is not checked here.
    control->SetValueFromString(text, value);
    return 0;
}

std::int32_t CProcess::GetValueStringOfLength(std::int32_t index, std::int32_t value, char* text,
                                              std::int32_t length)
{
    return CopyValueStringOfLength(*this, index, value, text, length);
}

std::int32_t CopyValueStringOfLength(CProcess& process, std::int32_t index, std::int32_t value, char* text,
                                     std::int32_t length)
{
    // Example: a length of 131 becomes 31; lengths below 100 pass unchanged.
    if (length >= 100)
        length -= 100;
    // The zeroed buffer makes buffer[0] read as an empty text when GetValueString writes nothing,
    // as for a bad index or a length of 0.
    unsigned char buffer[kMaxLengthPrefixed + 1] = {0};
    // The length is capped at the buffer's 256 bytes, so at most 255 characters plus the prefix
    // land in it.
    process.GetValueString(index, value, buffer, std::min<std::int32_t>(length, sizeof buffer));
    if (text == nullptr || length < 0)
        return 0;
    // GetValueString kept at most length-1 characters, so the copy plus its terminator fits in
    // length bytes. Example: length 31 gives at most 30 characters and 31 bytes.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), buffer[0]);
    std::memcpy(text, buffer + 1, n);
    text[n] = '\0';
    return 0;
}

bool CProcess::IsControlAutomatable(std::int32_t index)
{
    const CPluginControl* control = GetControl(index);
    return control != nullptr && control->IsAutomatable();
}

std::int32_t CProcess::GetControlNumSteps(std::int32_t index)
{
    const CPluginControl* control = GetControl(index);
    return control != nullptr ? control->GetNumSteps() : 0;
}

std::int32_t CProcess::GetControlName(std::int32_t index, unsigned char* name)
{
    const CPluginControl* control = GetControl(index);
    if (control == nullptr || name == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    WriteLengthPrefixed(LongName(control->GetNameList()), name);
    return 0;
}

std::int32_t CProcess::GetControlNameOfLength(std::int32_t index, std::int32_t maxLength, unsigned char* name)
{
    const CPluginControl* control = GetControl(index);
    if (control == nullptr || name == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    WriteLengthPrefixed(control->GetName(maxLength), name);
    return 0;
}

std::int32_t CProcess::CallGetControlName(std::int32_t index, std::int32_t maxLength, unsigned char* name)
{
    // A maxLength of 0 or less selects the name list's long name; a positive one selects the
    // control's name chosen for that many characters.
    return maxLength > 0 ? GetControlNameOfLength(index, maxLength, name) : GetControlName(index, name);
}

std::int32_t CProcess::GetControlDefaultValue(std::int32_t index, std::int32_t* value)
{
    const CPluginControl* control = GetControl(index);
    if (control == nullptr || value == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    *value = control->GetDefaultValue();
    return 0;
}

std::int32_t CProcess::SetControlDefaultValue(std::int32_t index, std::int32_t value)
{
    CPluginControl* control = GetControl(index);
    if (control == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    control->SetDefaultValue(value);
    return 0;
}

bool CProcess::IsControlContinuous(std::int32_t index)
{
    const CPluginControl* control = GetControl(index);
    return control != nullptr && control->IsContinuous();
}

std::int32_t CProcess::GetControlItemCount(std::int32_t index)
{
    // Only discrete controls have items; continuous controls and bad indices give 0.
    const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(GetControl(index));
    return discrete != nullptr ? discrete->GetItemCount() : 0;
}

std::uint32_t CProcess::GetControlID(std::int32_t index)
{
    const CPluginControl* control = GetControl(index);
    return control != nullptr ? control->GetID() : 0;
}

void CProcess::ClearClipFlag(bool clip)
{
    SetClipFlag(clip);
}

std::int32_t CProcess::ProcessAudioSuite()
{
    // The base class has no offline render and always throws; CEffectProcessAS supplies one.
    throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
}

// --- CDSPProcess --------------------------------------------------------------------------------------

CDSPProcess::CDSPProcess() = default;
CDSPProcess::~CDSPProcess() = default;

// --- CEffectProcess -----------------------------------------------------------------------------------

CEffectProcess::CEffectProcess()
{
    // The size is computed by GetChunkSize; -152 is what the registration carries.
    RegisterChunk(kSettingsChunkId, "Complete Controls State", -152);
}

CEffectProcess::~CEffectProcess() = default;

void CEffectProcess::CreateControls()
{
}

CPlugInView* CEffectProcess::CreateCustomView()
{
    return nullptr;
}

void CEffectProcess::CreateMeterArrays()
{
    // Initialize calls this after CreateControls, so meters added there are counted.
    meters.CreateArrays();
}

void CEffectProcess::SetMasterBypassControl(std::int32_t index)
{
    masterBypassIndex = index;
}

bool CEffectProcess::GetMasterBypass() const
{
    const CPluginControl* control = GetControl(masterBypassIndex);
    return control != nullptr && control->GetValue() >= 0;
}

bool CEffectProcess::IsAudioSuiteBypassed() const
{
    const CPluginControl* control = GetControl(masterBypassIndex);
    // AudioSuite bypass needs a positive bypass control value; with no bypass control the render
    // is never bypassed.
    return control != nullptr && control->GetValue() > 0;
}

void CEffectProcess::AddMeter(EffectMeter* meter)
{
    meters.Add(meter);
}

std::int32_t CEffectProcess::GetMeterValues(std::int32_t* values, char* clips)
{
    // ReadMeters passes its own fresh arrays here, so neither pointer is null and each holds
    // GetNumMeters entries.
    std::fill_n(values, GetNumMeters(), 0);
    std::fill_n(clips, GetNumMeters(), char{0});
    return 0;
}

std::int32_t CEffectProcess::PollMeters(std::int32_t* values, char* clips)
{
    meters.ReadMeters(*this, EffectMeterList::kProcessReader, values, clips);
    return 0;
}

std::int32_t CEffectProcess::ReadMetersForHost(std::int32_t* values, char* clips)
{
    meters.ReadMeters(*this, EffectMeterList::kHostReader, values, clips);
    return 0;
}

std::int32_t CEffectProcess::ResetClip()
{
    // The reset read asks the process afresh and zeroes the held values and clips; the process's
    // own clip flag is cleared after it.
    meters.ReadMeters(*this, EffectMeterList::kResetReader, nullptr, nullptr);
    ClearClipFlag(false);
    return 0;
}

std::int32_t CEffectProcess::GetSettingsPath(unsigned char* path)
{
    if (path == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    CEffectGroup* group = GetPlugInGroup();
    // Without a group the path is written as an empty text and an error status returned, so the
    // buffer still holds a valid text.
    WriteLengthPrefixed(group != nullptr ? group->GetSettingsPath() : std::string(), path);
    return group != nullptr ? 0 : ORMA_STATUS_NO_GROUP;
}

void CEffectProcess::RegisterChunk(std::uint32_t id, const char* name, std::int32_t size)
{
    // Only the registration is kept; the chunk calls below accept the settings chunk ID alone.
    chunks.push_back({id, name != nullptr ? name : "", size});
}

std::int32_t CEffectProcess::GetChunkSize(std::uint32_t id, std::int32_t* size)
{
    if (id != kSettingsChunkId || size == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    // A negative chunkSize means not yet computed; the size is then taken once from the current
    // controls and cached, so later control changes don't alter the reported size.
    if (chunkSize < 0) {
        CollectControlsState();
        chunkSize = static_cast<std::int32_t>(chunkParser.GetRecordSize());
    }
    *size = chunkSize;
    return 0;
}

std::int32_t CEffectProcess::GetChunk(std::uint32_t id, unsigned char* record, std::size_t capacity)
{
    if (id != kSettingsChunkId)
        return ORMA_STATUS_BAD_ARGUMENT;
    // The record is rebuilt from the current control values on every call, unlike the cached size.
    CollectControlsState();
    return chunkParser.Write(record, capacity) ? 0 : ORMA_STATUS_BAD_ARGUMENT;
}

std::int32_t CEffectProcess::SetChunk(std::uint32_t id, const unsigned char* record, std::size_t size)
{
    // Other chunk IDs are accepted and ignored, unlike GetChunk, which rejects them.
    if (id != kSettingsChunkId)
        return 0;
    chunkParser.Parse(record, size);
    for (std::int32_t index = 1; index <= GetNumControls(); ++index) {
        // The master bypass is never restored from a chunk, so loading settings leaves bypass as
        // it is.
        if (index != masterBypassIndex)
            ApplyChunkValue(index);
    }
    return 0;
}

std::int32_t CEffectProcess::CompareActiveChunk(std::uint32_t id, const unsigned char* record, std::size_t size,
                                                bool* equal)
{
    if (equal == nullptr)
        return ORMA_STATUS_BAD_ARGUMENT;
    *equal = true;
    // An unknown chunk ID counts as equal; for the settings chunk, equal stays false until every
    // stored control has matched, so the early return below reports a difference.
    if (id != kSettingsChunkId)
        return 0;
    chunkParser.Parse(record, size);
    *equal = false;
    for (std::int32_t index = 1; index <= GetNumControls(); ++index) {
        if (index != masterBypassIndex && !ChunkEntryEqualsControl(index))
            return 0;
    }
    *equal = true;
    return 0;
}

bool CEffectProcess::IsControlStored(std::int32_t index) const
{
    const CPluginControl* control = GetControl(index);
    if (control == nullptr)
        return false;
    const CPluginControl* bypass = GetControl(masterBypassIndex);
    // The bypass is matched by ID as well as by index, so another control sharing its ID is left
    // out of the record too.
    if (bypass != nullptr && control->GetID() == bypass->GetID())
        return false;
    // Only continuous and discrete controls have a stored form; any other kind is skipped.
    return dynamic_cast<const CPluginControl_Continuous*>(control) != nullptr ||
           dynamic_cast<const CPluginControl_Discrete*>(control) != nullptr;
}

void CEffectProcess::CollectControlsState()
{
    chunkParser.Clear();
    for (std::int32_t index = 1; index <= GetNumControls(); ++index) {
        if (!IsControlStored(index))
            continue;
        const CPluginControl* control = GetControl(index);
        // Each record entry is named by the control's four-character ID; two controls with the
        // same ID give two entries of the same name.
        const std::string name = FourCharText(control->GetID());
        // Continuous controls are stored as their real value and discrete ones as their item
        // index.
        if (const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(control))
            chunkParser.AddDouble(name, continuous->GetValueAsDouble());
        else if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control))
            chunkParser.AddLong(name, discrete->GetValueIndex());
    }
}

void CEffectProcess::ApplyChunkValue(std::int32_t index)
{
    const CPluginControl* control = GetControl(index);
    if (control == nullptr)
        return;
    // A control missing from the record keeps its current value.
    const ChunkDataParser::Entry* entry = chunkParser.Find(FourCharText(control->GetID()));
    if (entry == nullptr)
        return;
    std::int32_t value;
    if (const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(control)) {
        // A wrong-typed or NaN entry is skipped rather than converted.
        if (entry->type != ChunkDataParser::kDouble || std::isnan(entry->real))
            return;
        value = continuous->RealToControlValue(entry->real);
    } else if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control)) {
        if (entry->type != ChunkDataParser::kLong)
            return;
        value = discrete->IndexToControlValue(entry->integer);
    } else {
        return;
    }
    // A control that already holds the stored value keeps the engine as it is: setting it again
    // would push its value back through the display mapping, a hair off the default that a new
    // instance's engine has, and a preset of the defaults would then change the sound.
    if (value == control->GetValue())
        return;
    // Going through SetControlValue refreshes bound views and runs UpdateControlValue, as a host
    // change does.
    SetControlValue(index, value);
}

bool CEffectProcess::ChunkEntryEqualsControl(std::int32_t index)
{
    const CPluginControl* control = GetControl(index);
    // Only called with indices within the control count, so control is not null here.
    const ChunkDataParser::Entry* entry = chunkParser.Find(FourCharText(control->GetID()));
    if (entry == nullptr)
        return true;
    if (const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(control)) {
        // Missing or wrong-typed entries count as equal, matching ApplyChunkValue, which leaves
        // such controls unchanged.
        if (entry->type != ChunkDataParser::kDouble)
            return true;
        const auto text = [&](std::int32_t value) {
            std::string shown = continuous->GetValueString(value);
            shown.resize(std::min(shown.size(), kMaxLengthPrefixed));
            return shown;
        };
        // Continuous values compare by their shown text, trimmed to 255 characters as for the
        // host, so two values that display alike count as equal even when their integer values
        // differ.
        return text(continuous->RealToControlValue(entry->real)) == text(continuous->GetValue());
    }
    if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control)) {
        if (entry->type != ChunkDataParser::kLong)
            return true;
        // Both sides go through IndexToControlValue, so two indices that map to the same control
        // value count as equal.
        return discrete->IndexToControlValue(entry->integer) ==
               discrete->IndexToControlValue(discrete->GetValueIndex());
    }
    return true;
}

// --- CEffectProcessAS ---------------------------------------------------------------------------------

CEffectProcessAS::CEffectProcessAS() = default;
CEffectProcessAS::~CEffectProcessAS() = default;

AudioSuiteConnection* CEffectProcessAS::GetInputConnection(std::int32_t channel)
{
    // Channels that got no buffer in the last SetConnections answer null.
    if (channel < 0 || channel >= kMaxChannels || !hasInput[channel])
        return nullptr;
    return &inputs[channel];
}

AudioSuiteConnection* CEffectProcessAS::GetOutputConnection(std::int32_t channel)
{
    if (channel < 0 || channel >= kMaxChannels || !hasOutput[channel])
        return nullptr;
    return &outputs[channel];
}

void CEffectProcessAS::SetConnections(const float* const* inputBuffers, std::int32_t inputCount,
                                      float* const* outputBuffers, std::int32_t outputCount,
                                      std::int32_t sampleCount)
{
    for (std::int32_t channel = 0; channel < kMaxChannels; ++channel) {
        // The records hold plain pointers; the render only reads the input buffers.
        float* input = channel < inputCount && inputBuffers != nullptr
                           ? const_cast<float*>(inputBuffers[channel])
                           : nullptr;
        float* output = channel < outputCount && outputBuffers != nullptr ? outputBuffers[channel] : nullptr;
        // Channels past a count, or with a null buffer list, get null pointers and are marked
        // absent; every record gets the same sample count.
        hasInput[channel] = input != nullptr;
        hasOutput[channel] = output != nullptr;
        inputs[channel] = {input, sampleCount};
        outputs[channel] = {output, sampleCount};
    }
}

std::int32_t CEffectProcessAS::ProcessAudioSuite()
{
    // The bypass state is read once per call and handed to ProcessAudio; the samples it reports
    // are counted before being returned.
    const std::int32_t processed = ProcessAudio(IsAudioSuiteBypassed());
    AddProcessedSamples(processed);
    return processed;
}

// --- CEffectProcessRTAS -------------------------------------------------------------------------------

CEffectProcessRTAS::CEffectProcessRTAS() = default;
CEffectProcessRTAS::~CEffectProcessRTAS() = default;

std::int32_t CEffectProcessRTAS::RenderBlock(const float* const* inputs, float* const* outputs,
                                             std::int32_t count)
{
    const std::int32_t inputCount = GetNumInputChannels();
    const std::int32_t outputCount = GetNumOutputChannels();
    for (std::int32_t channel = 0; channel < kMaxChannels; ++channel) {
        // A mono-input type's second slot repeats the first channel, so that reading it stays
        // inside the host's buffers.
        inputPointers[channel] = const_cast<float*>(inputs[channel < inputCount ? channel : 0]);
        // Output slots past the type's channel count are null.
        outputPointers[channel] = channel < outputCount ? outputs[channel] : nullptr;
    }
    std::int32_t status = 0;
    try {
        RenderAudio(inputPointers, outputPointers, count);
        return 0;
    } catch (const CDAEError& error) {
        status = StatusOf(error);
    } catch (...) {
        status = ORMA_STATUS_EXCEPTION;
    }
    // The block is dropped: silence rather than whatever the render left half-written.
    for (std::int32_t channel = 0; channel < outputCount; ++channel)
        std::fill_n(outputs[channel], count, 0.0f);
    return status;
}
