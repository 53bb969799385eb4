#pragma once

// The process bases every plug-in's process builds on.
//
// Class structure (one CEffectProcess and one CProcess per object):
//
//     CProcess  <-virtual-  CDSPProcess  <-  CEffectProcess
//     CEffectProcess  <-virtual-  the plug-in's process (CVMorphProcess, ...)
//     CEffectProcess  <-virtual-  CEffectProcessAS, CEffectProcessRTAS
//     plug-in process + CEffectProcessAS    ->  the AudioSuite form (CVMorphProcessAS)
//     plug-in process + CEffectProcessRTAS  ->  the real-time form (CVMorphProcessRTAS)
//
// Life of an instance: the type's factory builds the form and returns its CEffectProcess part;
// the library calls CProcess::Initialize once (channel counts from the type, CreateControls,
// the meter arrays, CreateCustomView); then the host's calls arrive in any order; the library
// deletes the object through its CEffectProcess part.
//
// Control indexes run from 1 to GetNumControls(), in the order of AddControl. Two change paths:
//   store path   (host: automation, control surface, restored setting): the library stores the
//                value, then calls UpdateControlValue(index);
//   plug-in path (editor, the plug-in's own code, applying a settings chunk): the process's
//                virtual SetControlValue, whose library body is the store path.
//
// Threads: RenderAudio (CEffectProcessRTAS) runs on the host's audio thread and ProcessAudio
// (CEffectProcessAS) on its offline thread; every other operation on its user-interface thread.
// Control values cross as relaxed atomics; nothing here locks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/library/chunk_data_parser.h"
#include "platform/library/effect_meter.h"

class CEffectType;
class CPluginControl;
class CPlugInView; // the view half of the library

// Channels a process can have: stem formats are mono or stereo.
inline constexpr std::int32_t kMaxChannels = 2;

class CProcess {
public:
    CProcess();
    virtual ~CProcess();
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // Library, once, right after the factory. Exceptions pass to the caller.
    void Initialize(CEffectType* type);
    CEffectType* GetEffectType() const { return effectType; }
    // The kind of the process's effect type: ORMA_EFFECT_KIND_AUDIOSUITE (1) or _REALTIME.
    std::int32_t GetEffectKind() const;
    std::int32_t GetNumInputChannels() const { return inputChannels; }
    std::int32_t GetNumOutputChannels() const { return outputChannels; }

    // --- Host calls (user-interface thread) -------------------------------------------------------
    // Stores the rate (Hz); until then the process has the group's rate. Returns 0.
    virtual std::int32_t SetSampleRate(std::int32_t rate);
    std::int32_t GetSampleRate() const { return sampleRate; }
    // The delay the processing adds, in host samples: 0.
    virtual std::int32_t GetLatency(std::int32_t* samples);
    virtual std::int32_t OnReset(bool reset);
    virtual void Idle();
    // 1 links every control to the views bound to its identifier, 0 unlinks them.
    virtual void AttachView(std::int32_t attach);
    CPlugInView* GetRootView() const { return rootView; }

    // --- Controls ---------------------------------------------------------------------------------
    // Owns the control; its index is the new control count. Returns that index.
    std::int32_t AddControl(CPluginControl* control);
    std::int32_t GetNumControls() const { return static_cast<std::int32_t>(controls.size()); }
    // Null outside 1..GetNumControls().
    CPluginControl* GetControl(std::int32_t index) const;
    // The store path: stores the value, shows it in the bound views, then UpdateControlValue.
    // ORMA_STATUS_BAD_ARGUMENT for an index out of range.
    std::int32_t StoreControlValue(std::int32_t index, std::int32_t value);

    // Called after every stored change; the plug-in reads the control and pushes its engine.
    virtual void UpdateControlValue(std::int32_t index);
    // A change that starts in the plug-in. Library body: the store path.
    virtual std::int32_t SetControlValue(std::int32_t index, std::int32_t value);

    // The library's value text of `value` (list item, "On"/"Off", slider text) as a
    // length-prefixed text in a buffer of `length` bytes: cut to length - 1 characters.
    // A length of 0 or less writes nothing.
    virtual std::int32_t GetValueString(std::int32_t index, std::int32_t value, unsigned char* text,
                                        std::int32_t length);
    // The library's text entry; text it cannot read leaves *value as it was. Returns 0.
    virtual std::int32_t SetValueFromString(std::int32_t index, std::int32_t* value, const char* text);
    // A length of 100 or more means length - 100. GetValueString with that length, then
    // min(length, text length) characters and a NUL into text (length + 1 bytes); a negative
    // length writes nothing.
    virtual std::int32_t GetValueStringOfLength(std::int32_t index, std::int32_t value, char* text,
                                                std::int32_t length);

    virtual bool IsControlAutomatable(std::int32_t index);
    virtual std::int32_t GetControlNumSteps(std::int32_t index);
    // The long name (first variant), length-prefixed, in 256 bytes.
    virtual std::int32_t GetControlName(std::int32_t index, unsigned char* name);
    // The name chosen for at most maxLength characters, length-prefixed, in 256 bytes.
    virtual std::int32_t GetControlNameOfLength(std::int32_t index, std::int32_t maxLength, unsigned char* name);
    // The host's name query: GetControlNameOfLength for a positive maxLength, else GetControlName.
    virtual std::int32_t CallGetControlName(std::int32_t index, std::int32_t maxLength, unsigned char* name);
    virtual std::int32_t GetControlDefaultValue(std::int32_t index, std::int32_t* value);
    virtual std::int32_t SetControlDefaultValue(std::int32_t index, std::int32_t value);
    virtual bool IsControlContinuous(std::int32_t index);
    // Discrete: the number of indexes; continuous (or no such control): 0.
    virtual std::int32_t GetControlItemCount(std::int32_t index);
    virtual std::uint32_t GetControlID(std::int32_t index);

    // --- Clip flag --------------------------------------------------------------------------------
    void SetClipFlag(bool clip) { clipFlag.store(clip, std::memory_order_relaxed); }
    bool GetClipFlag() const { return clipFlag.load(std::memory_order_relaxed); }
    // Library body: stores the argument.
    virtual void ClearClipFlag(bool clip);

    // --- Offline processing -----------------------------------------------------------------------
    // CEffectProcessAS: ProcessAudio with the bypass state, counted. Elsewhere: throws
    // CDAEError(ORMA_STATUS_BAD_ARGUMENT).
    virtual std::int32_t ProcessAudioSuite();
    std::int64_t GetProcessedSampleCount() const { return processedSamples; }

protected:
    // Initialize's steps, in this order after the channel counts; CEffectProcess answers them.
    virtual void CreateControls() = 0;
    virtual void CreateMeterArrays() = 0;
    virtual CPlugInView* CreateCustomView() = 0;

    void AddProcessedSamples(std::int64_t count) { processedSamples += count; }

private:
    CEffectType* effectType = nullptr;
    std::int32_t inputChannels = 1;
    std::int32_t outputChannels = 1;
    std::int32_t sampleRate;
    std::vector<std::unique_ptr<CPluginControl>> controls;
    std::atomic<bool> clipFlag{false};
    CPlugInView* rootView = nullptr;
    std::int64_t processedSamples = 0;
};

// The value text of a given length as every process answers it: a length of 100 or more means
// length - 100; the process's GetValueString with that length, then min(length, text length)
// characters and a NUL into text (length + 1 bytes); a negative length writes nothing. Returns 0.
std::int32_t CopyValueStringOfLength(CProcess& process, std::int32_t index, std::int32_t value, char* text,
                                     std::int32_t length);

class CDSPProcess : public virtual CProcess {
public:
    CDSPProcess();
    ~CDSPProcess() override;
};

class CEffectProcess : public CDSPProcess {
public:
    // Registers the settings chunk 'elck' "Complete Controls State".
    CEffectProcess();
    ~CEffectProcess() override;

    // The plug-in's controls, added with AddControl in index order. Library body: none.
    void CreateControls() override;
    // The editor's root view, built once; the process owns it. Library body: none (null).
    CPlugInView* CreateCustomView() override;

    // --- Master bypass ----------------------------------------------------------------------------
    // Declares a control (after adding it) as the master bypass: it stays out of the settings
    // chunk and drives the AudioSuite bypass state.
    void SetMasterBypassControl(std::int32_t index);
    // 0 when none is declared.
    std::int32_t GetMasterBypassControl() const { return masterBypassIndex; }
    // On when the master-bypass control's value is not negative; false without one.
    bool GetMasterBypass() const;
    // The AudioSuite bypass state: the master-bypass control holds a value above 0.
    bool IsAudioSuiteBypassed() const;

    // --- Meters -----------------------------------------------------------------------------------
    // In CreateControls: appends a meter (owned); its position is its number.
    void AddMeter(EffectMeter* meter);
    std::int32_t GetNumMeters() const { return meters.GetCount(); }
    const EffectMeter& GetMeter(std::int32_t number) const { return meters.GetMeter(number); }
    // Fresh values for the meter list (see effect_meter.h). Library body: 0, no clip.
    virtual std::int32_t GetMeterValues(std::int32_t* values, char* clips);
    // Reads every meter through the list as the process's own reader. Returns 0.
    std::int32_t PollMeters(std::int32_t* values, char* clips);
    // Reads every meter through the list as the host. Returns 0.
    std::int32_t ReadMetersForHost(std::int32_t* values, char* clips);
    // Reads once through the list with the reset flag (fresh values, held values and clip
    // flags then 0), then ClearClipFlag. Returns 0.
    virtual std::int32_t ResetClip();

    // --- Settings ---------------------------------------------------------------------------------
    // The group's settings folder path, length-prefixed, at most 255 characters, in 256 bytes.
    virtual std::int32_t GetSettingsPath(unsigned char* path);

    struct RegisteredChunk {
        std::uint32_t id;
        std::string name;
        std::int32_t size;
    };
    void RegisterChunk(std::uint32_t id, const char* name, std::int32_t size);
    const std::vector<RegisteredChunk>& GetRegisteredChunks() const { return chunks; }

    // 'elck': the record size (payload + 56), computed at the first call and kept.
    // Other identifiers: ORMA_STATUS_BAD_ARGUMENT.
    std::int32_t GetChunkSize(std::uint32_t id, std::int32_t* size);
    // 'elck': collects the controls and writes the record into capacity bytes
    // (ORMA_STATUS_BAD_ARGUMENT, nothing written, when it does not fit).
    std::int32_t GetChunk(std::uint32_t id, unsigned char* record, std::size_t capacity);
    // 'elck': parses the record (size: the bytes really there) and applies it to every control
    // but the master bypass, in index order. Other identifiers: nothing. Returns 0.
    std::int32_t SetChunk(std::uint32_t id, const unsigned char* record, std::size_t size);
    // 'elck': parses the record and compares it with the current values. Other identifiers:
    // equal. Returns 0.
    std::int32_t CompareActiveChunk(std::uint32_t id, const unsigned char* record, std::size_t size,
                                    bool* equal);
    // Whether the settings chunk carries control `index`: a continuous or discrete control
    // whose identifier is not the master bypass's.
    bool IsControlStored(std::int32_t index) const;
    // Clears the parser and adds ('d', id, real) per continuous control and ('l', id, index) per
    // discrete control, in index order, for every stored control.
    void CollectControlsState();
    // Sets control `index` from its parsed entry through the virtual SetControlValue; a control
    // without an entry of its kind (or with a NaN value), or that already holds the entry's value,
    // keeps its value and is not set.
    void ApplyChunkValue(std::int32_t index);

protected:
    void CreateMeterArrays() final;

private:
    bool ChunkEntryEqualsControl(std::int32_t index);

    std::int32_t masterBypassIndex = 0;
    EffectMeterList meters;
    std::vector<RegisteredChunk> chunks;
    ChunkDataParser chunkParser;
    std::int32_t chunkSize = -1;
};

// One buffer the offline render reads or writes: the render sets an output record's count to
// the count it used and a present input record's count to 0 (consumed).
struct AudioSuiteConnection {
    float* buffer;
    std::int32_t sampleCount;
};

class CEffectProcessAS : public virtual CEffectProcess {
public:
    CEffectProcessAS();
    ~CEffectProcessAS() override;

    // The plug-in's offline render of the connection records; returns the count processed.
    virtual std::int32_t ProcessAudio(bool bypassed) = 0;
    // Null when the channel has no record.
    AudioSuiteConnection* GetInputConnection(std::int32_t channel);
    AudioSuiteConnection* GetOutputConnection(std::int32_t channel);

    // Library: fills the records from the host's buffers. A null pointer, or a channel at or
    // beyond the count, has no record. Input buffers are only read.
    void SetConnections(const float* const* inputs, std::int32_t inputCount, float* const* outputs,
                        std::int32_t outputCount, std::int32_t sampleCount);
    // ProcessAudio(IsAudioSuiteBypassed()); the count is added to the processed-sample count.
    std::int32_t ProcessAudioSuite() override;

private:
    AudioSuiteConnection inputs[kMaxChannels] = {};
    AudioSuiteConnection outputs[kMaxChannels] = {};
    bool hasInput[kMaxChannels] = {};
    bool hasOutput[kMaxChannels] = {};
};

class CEffectProcessRTAS : public virtual CEffectProcess {
public:
    CEffectProcessRTAS();
    ~CEffectProcessRTAS() override;

    // Audio thread: one block, one buffer pointer per channel. The arrays are the library's own
    // copies: the render may advance the pointers. For a type with fewer inputs than outputs
    // the extra input slots repeat the first channel's pointer.
    virtual void RenderAudio(float** inputs, float** outputs, std::int32_t count) = 0;

    // Library, audio thread: copies the host's pointers and renders. An exception drops the
    // block: the outputs are filled with silence and its status is returned (a CDAEError's
    // code, else ORMA_STATUS_EXCEPTION). Allocates nothing.
    std::int32_t RenderBlock(const float* const* inputs, float* const* outputs, std::int32_t count);

private:
    float* inputPointers[kMaxChannels] = {};
    float* outputPointers[kMaxChannels] = {};
};
