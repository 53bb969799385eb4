/*
 * Routes every host selector to a routine that checks its arguments and then calls the effect
 * group, an instance's process or a control. LookUpRoutine maps a selector to one of the routines
 * in the anonymous namespace, cast to the common OrmaRoutine type. Each routine wraps its body in
 * Guarded, so a failed check or a library error becomes a status code rather than an exception
 * crossing the boundary. Instance routines first pass through RequireProcess or RequireControl,
 * which is what makes the later `instance->process` dereferences and index-based calls valid.
 * Records and texts go back to the host either through CopyRecord, which honours the caller's
 * structSize, through WriteCText, or through WriteLengthPrefixed.
 */
#include "platform/library/dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/library/dae_error.h"
#include "platform/library/effect_group.h"
#include "platform/library/effect_process.h"
#include "platform/library/effect_type.h"
#include "platform/library/module_state.h"
#include "platform/library/name_list.h"
#include "platform/library/page_table_resource.h"
#include "platform/library/plugin_control.h"
#include "platform/library/views/editor_window.h"
#include "platform/toolbox/toolbox.h"

// Every routine runs its body inside Guarded: no exception leaves the module, a CDAEError
// answers its code and anything else ORMA_STATUS_EXCEPTION. Arguments are checked before the
// library sees them: null pointers, indexes and sizes answer ORMA_STATUS_BAD_ARGUMENT.

namespace {

// Runs body and turns its outcome into a status. The body's own return value is passed through, so
// a routine can answer a library status that is not zero. Example: Require(false) throws
// CDAEError(ORMA_STATUS_BAD_ARGUMENT) and Guarded returns that code.
template <typename Body>
std::int32_t Guarded(Body body) noexcept
{
    // A nonzero failure recorded when the module loaded answers every routine, and the body is not
    // run at all.
    if (const std::int32_t failure = GetModuleLoadFailure(); failure != 0)
        return failure;
    // Only exceptions thrown inside body are caught here; the load check above lies outside the
    // try.
    try {
        return body();
    } catch (const CDAEError& error) {
        // StatusOf maps a CDAEError with code 0 to ORMA_STATUS_EXCEPTION, so a caught error can
        // never read as success.
        return StatusOf(error);
    } catch (...) {
        // Any other exception type, including standard library ones such as std::bad_alloc from a
        // vector or make_unique, ends up here.
        return ORMA_STATUS_EXCEPTION;
    }
}

// The one way argument checks fail. The throw unwinds to Guarded, so a routine stops at its first
// failing check and writes nothing after it.
void Require(bool condition)
{
    if (!condition)
        throw CDAEError(ORMA_STATUS_BAD_ARGUMENT);
}

CEffectGroup& RequireGroup()
{
    // A null group answers ORMA_STATUS_NO_GROUP rather than a bad argument, because the host
    // passed nothing wrong.
    CEffectGroup* group = GetPlugInGroup();
    if (group == nullptr)
        throw CDAEError(ORMA_STATUS_NO_GROUP);
    return *group;
}

CEffectProcess& RequireProcess(OrmaInstance* instance)
{
    // Checks both the record and its process. Callers then read instance->process directly,
    // relying on this check having passed.
    Require(instance != nullptr && instance->process != nullptr);
    return *instance->process;
}

CPluginControl& RequireControl(OrmaInstance* instance, std::int32_t index)
{
    // The index is checked only through GetControl returning null. A routine that calls this may
    // therefore pass the same index to other process methods afterwards.
    CPluginControl* control = RequireProcess(instance).GetControl(index);
    Require(control != nullptr);
    return *control;
}

// The effect type (product, type) of this module's maker.
CEffectType& RequireEffectType(std::uint32_t manufacturer, std::uint32_t product, std::uint32_t type)
{
    // The manufacturer is checked before the product and type are looked up. A foreign
    // manufacturer therefore answers WRONG_MANUFACTURER, even for a product and type this group
    // does know.
    CEffectGroup& group = RequireGroup();
    if (manufacturer != group.GetManufacturerID())
        throw CDAEError(ORMA_STATUS_WRONG_MANUFACTURER);
    CEffectType* effectType = group.FindEffectType(product, type);
    if (effectType == nullptr)
        throw CDAEError(ORMA_STATUS_UNKNOWN_EFFECT_TYPE);
    return *effectType;
}

// Fills a caller's record of structSize bytes from a complete one.
template <typename Record>
void CopyRecord(const Record& complete, Record* destination)
{
    // The caller must give at least a 32-bit structSize. A zero or garbage-small size is rejected
    // rather than copying nothing.
    Require(destination != nullptr && destination->structSize >= sizeof(std::uint32_t));
    // Copies the smaller of the two sizes. Example: a caller's structSize of 100 with a 64-byte
    // Record copies 64 bytes and leaves the caller's last 36 bytes as they were. A structSize of 8
    // copies only the first 8 bytes.
    const std::size_t size = std::min<std::size_t>(destination->structSize, sizeof(Record));
    Record copy = complete;
    // The copy carries the caller's own structSize, so the size field the caller reads back is the
    // one it wrote.
    copy.structSize = destination->structSize;
    std::memcpy(static_cast<void*>(destination), &copy, size);
}

// Hands out a text as a NUL-terminated C text cut to capacity; *length receives its full length.
void WriteCText(std::string_view whole, char* text, std::int32_t capacity, std::int32_t* length)
{
    // A capacity of 0 with a null text is allowed; it only reports the length. A host can call
    // once that way, then again with length + 1 bytes.
    Require(length != nullptr && capacity >= 0 && (text != nullptr || capacity == 0));
    // Keeps the narrowing to int32 below exact.
    Require(whole.size() <= INT32_MAX);
    *length = static_cast<std::int32_t>(whole.size());
    if (capacity > 0) {
        // Leaves one byte for the NUL. Example: "abcdef" with capacity 4 writes "abc" plus a NUL
        // and reports a length of 6; a capacity of 1 writes only the NUL.
        const std::size_t n = std::min<std::size_t>(whole.size(), static_cast<std::size_t>(capacity) - 1);
        std::memcpy(text, whole.data(), n);
        text[n] = '\0';
    }
}

// --- Module and group ------------------------------------------------------------------------------

std::int32_t GetAbiVersion(std::int32_t* version)
{
    return Guarded([&] {
        // Needs no group, so it answers even where the group routines fail with NO_GROUP, though
        // it still answers a recorded load failure.
        Require(version != nullptr);
        *version = ORMA_ABI_VERSION;
        return 0;
    });
}

std::int32_t GetManufacturerName(std::int32_t maxLength, unsigned char* name)
{
    return Guarded([&] {
        Require(name != nullptr);
        // maxLength is passed to the group unchecked, and the group's answer is written into name
        // by WriteLengthPrefixed.
        WriteLengthPrefixed(RequireGroup().GetManufacturerName(maxLength), name);
        return 0;
    });
}

std::int32_t GetPlugInName(std::int32_t maxLength, unsigned char* name)
{
    return Guarded([&] {
        Require(name != nullptr);
        WriteLengthPrefixed(RequireGroup().GetProductName(maxLength), name);
        return 0;
    });
}

std::int32_t GetManufacturerCode(std::uint32_t* code)
{
    return Guarded([&] {
        // The same manufacturer ID that RequireEffectType compares the host's manufacturer
        // argument with.
        Require(code != nullptr);
        *code = RequireGroup().GetManufacturerID();
        return 0;
    });
}

std::int32_t GetVersion(std::int32_t* version)
{
    return Guarded([&] {
        Require(version != nullptr);
        *version = RequireGroup().GetVersion();
        return 0;
    });
}

std::int32_t GetGestalt(std::int32_t selector, std::int32_t value, std::int32_t* answer)
{
    return Guarded([&] {
        // selector and value go to the group as given; the group's answer is returned with status
        // 0.
        Require(answer != nullptr);
        *answer = RequireGroup().GetGestalt(selector, value);
        return 0;
    });
}

std::int32_t GetSettingsPath(unsigned char* path)
{
    return Guarded([&] {
        Require(path != nullptr);
        WriteLengthPrefixed(RequireGroup().GetSettingsPath(), path);
        return 0;
    });
}

std::int32_t CountEffectTypes(std::int32_t* count)
{
    return Guarded([&] {
        // The count bounds the typeIndex that GetEffectTypeInfo and GetEffectTypeName accept;
        // their index checks are GetEffectType returning null.
        Require(count != nullptr);
        *count = RequireGroup().GetNumEffectTypes();
        return 0;
    });
}

std::int32_t GetEffectTypeInfo(std::int32_t typeIndex, OrmaEffectTypeInfo* info)
{
    return Guarded([&] {
        // The record is built complete here and then narrowed to the caller's structSize by
        // CopyRecord.
        CEffectGroup& group = RequireGroup();
        const CEffectType* type = group.GetEffectType(typeIndex);
        Require(type != nullptr);
        OrmaEffectTypeInfo complete{};
        complete.manufacturer = group.GetManufacturerID();
        complete.product = type->GetProductID();
        complete.type = type->GetTypeID();
        complete.kind = type->GetKind();
        complete.inputChannels = type->GetNumInputChannels();
        complete.outputChannels = type->GetNumOutputChannels();
        // All three stem format slots are filled, one per index 0..2.
        for (int i = 0; i < 3; ++i)
            complete.stemFormats[i] = type->GetStemFormat(i);
        complete.propertyValue = type->GetProperty32Value();
        const auto& properties = type->GetProperties();
        // propertyCount reports every property, even when the array holds fewer. Example: 10
        // properties with an 8-slot array give a count of 10 and copy the first 8.
        complete.propertyCount = static_cast<std::int32_t>(properties.size());
        std::copy_n(properties.begin(), std::min(properties.size(), std::size(complete.properties)),
                    complete.properties);
        // The page table name goes into the full local record first, so a caller with a short
        // structSize may receive none of it.
        WriteLengthPrefixed(type->GetPageTableName(), complete.pageTableName);
        CopyRecord(complete, info);
        return 0;
    });
}

std::int32_t GetEffectTypeName(std::int32_t typeIndex, std::int32_t maxLength, unsigned char* name)
{
    return Guarded([&] {
        const CEffectType* type = RequireGroup().GetEffectType(typeIndex);
        // The index is checked before the name pointer; either failing answers BAD_ARGUMENT.
        Require(type != nullptr && name != nullptr);
        WriteLengthPrefixed(type->GetName(maxLength), name);
        return 0;
    });
}

std::int32_t GetPageTable(char* text, std::int32_t capacity, std::int32_t* length)
{
    return Guarded([&] {
        // The page table text is the same for every call and every instance; only capacity limits
        // how much of it is written.
        WriteCText(GetPageTableResource(), text, capacity, length);
        return 0;
    });
}

std::int32_t GetTickCount(std::uint32_t* ticks)
{
    return Guarded([&] {
        // The tick value comes from the toolbox clock, which SetTickCount and AdvanceTicks below
        // change.
        Require(ticks != nullptr);
        *ticks = TbTickCount();
        return 0;
    });
}

std::int32_t SetTickCount(std::uint32_t ticks)
{
    return Guarded([&] {
        // The value is handed to the toolbox unchecked; it is not tied to any instance.
        TbSetTickCount(ticks);
        return 0;
    });
}

std::int32_t AdvanceTicks(std::uint32_t ticks)
{
    return Guarded([&] {
        // Passes the amount through to the toolbox as given.
        TbAdvanceTicks(ticks);
        return 0;
    });
}

std::int32_t ResetEffectType(std::uint32_t manufacturer, std::uint32_t product, std::uint32_t type,
                             std::int32_t flag)
{
    return Guarded([&] {
        // Fails with the manufacturer or type status before any instance is touched.
        const CEffectType& effectType = RequireEffectType(manufacturer, product, type);
        std::int32_t first = 0;
        // Walks the module's whole instance list and resets only those created for this effect
        // type. Instances are matched by the identity of the type object, not by its IDs.
        for (OrmaInstance* instance = FirstInstance(); instance != nullptr; instance = instance->next) {
            if (instance->type != &effectType)
                continue;
            const std::int32_t status = instance->process->OnReset(flag != 0);
            // Keeps the first nonzero status, but every matching instance is still reset. Example:
            // statuses 0, -5 and -9 answer -5. With no matching instance the answer is 0.
            if (first == 0)
                first = status;
        }
        return first;
    });
}

// --- Instances -------------------------------------------------------------------------------------

std::int32_t CreateInstance(std::uint32_t manufacturer, std::uint32_t product, std::uint32_t type,
                            OrmaInstance** instance)
{
    return Guarded([&] {
        // Cleared first so that every failure after this check leaves the caller's pointer null.
        Require(instance != nullptr);
        *instance = nullptr;
        CEffectType& effectType = RequireEffectType(manufacturer, product, type);
        const ProcessFactory factory = effectType.GetProcessFactory();
        // A type without a factory, or a factory returning null, answers NO_GROUP as a status,
        // without throwing.
        if (factory == nullptr)
            return static_cast<std::int32_t>(ORMA_STATUS_NO_GROUP);
        // The unique_ptr owns the process until it is released into the record, so an exception
        // from Initialize or make_unique deletes it.
        std::unique_ptr<CEffectProcess> process(factory());
        if (!process)
            return static_cast<std::int32_t>(ORMA_STATUS_NO_GROUP);
        process->Initialize(&effectType);
        auto record = std::make_unique<OrmaInstance>();
        record->type = &effectType;
        // Each cast is null when the process is not of that kind. RenderAudioSuite and
        // RenderRealTime refuse an instance whose matching pointer is null.
        record->audioSuite = dynamic_cast<CEffectProcessAS*>(process.get());
        record->realTime = dynamic_cast<CEffectProcessRTAS*>(process.get());
        record->process = process.release();
        // Registered before the caller gets the pointer. The registered list is the one that
        // ResetEffectType walks through FirstInstance.
        RegisterInstance(record.get());
        *instance = record.release();
        return 0;
    });
}

std::int32_t DeleteInstanceRoutine(OrmaInstance* instance)
{
    return Guarded([&] {
        // Validates the record before it is handed to DeleteInstance. After a 0 answer the host
        // must not pass this pointer again.
        RequireProcess(instance);
        DeleteInstance(instance);
        return 0;
    });
}

std::int32_t SetSampleRate(OrmaInstance* instance, std::int32_t rate)
{
    // The rate is not checked here; the process answers its own status for it.
    return Guarded([&] { return RequireProcess(instance).SetSampleRate(rate); });
}

std::int32_t Reset(OrmaInstance* instance, std::int32_t flag)
{
    // The host's integer flag becomes a bool: any nonzero value means true.
    return Guarded([&] { return RequireProcess(instance).OnReset(flag != 0); });
}

std::int32_t GetLatency(OrmaInstance* instance, std::int32_t* samples)
{
    return Guarded([&] {
        CEffectProcess& process = RequireProcess(instance);
        // Zeroed before the call, so a process that leaves it alone reports zero latency.
        Require(samples != nullptr);
        *samples = 0;
        return process.GetLatency(samples);
    });
}

std::int32_t Idle(OrmaInstance* instance)
{
    return Guarded([&] {
        RequireProcess(instance).Idle();
        return 0;
    });
}

std::int32_t GetInstanceSettingsPath(OrmaInstance* instance, unsigned char* path)
{
    return Guarded([&] {
        CEffectProcess& process = RequireProcess(instance);
        Require(path != nullptr);
        // Unlike the group's settings path, the process writes the path and answers its own
        // status.
        return process.GetSettingsPath(path);
    });
}

// --- Controls --------------------------------------------------------------------------------------

std::int32_t CountControls(OrmaInstance* instance, std::int32_t* count)
{
    return Guarded([&] {
        CEffectProcess& process = RequireProcess(instance);
        Require(count != nullptr);
        *count = process.GetNumControls();
        return 0;
    });
}

std::int32_t GetControlInfo(OrmaInstance* instance, std::int32_t index, OrmaControlInfo* info)
{
    return Guarded([&] {
        // Validates both the instance and the index, which is why the process calls below may use
        // index directly.
        CPluginControl& control = RequireControl(instance, index);
        CEffectProcess& process = *instance->process;
        OrmaControlInfo complete{};
        complete.id = process.GetControlID(index);
        complete.kind = process.IsControlContinuous(index) ? ORMA_CONTROL_CONTINUOUS : ORMA_CONTROL_DISCRETE;
        complete.steps = process.GetControlNumSteps(index);
        // Minimum and maximum come from the control's kind: real limits for a continuous control,
        // index limits for a discrete one. A control of neither kind keeps 0 for both.
        if (const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(&control)) {
            complete.minimum = continuous->GetMin();
            complete.maximum = continuous->GetMax();
        } else if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(&control)) {
            complete.minimum = discrete->GetMinIndex();
            complete.maximum = discrete->GetMaxIndex();
        }
        complete.itemCount = process.GetControlItemCount(index);
        complete.automatable = process.IsControlAutomatable(index) ? 1 : 0;
        // The control's default is written first. The process may then overwrite it, and the
        // status of that call is ignored.
        complete.defaultValue = control.GetDefaultValue();
        process.GetControlDefaultValue(index, &complete.defaultValue);
        complete.stored = process.IsControlStored(index) ? 1 : 0;
        // Marks only the control whose index equals the process's master bypass control.
        complete.masterBypass = index == process.GetMasterBypassControl() ? 1 : 0;
        CopyRecord(complete, info);
        return 0;
    });
}

std::int32_t GetControlName(OrmaInstance* instance, std::int32_t index, std::int32_t maxLength,
                            unsigned char* name)
{
    return Guarded([&] {
        RequireControl(instance, index);
        Require(name != nullptr);
        // Starts the name empty, so a process that writes nothing leaves an empty length-prefixed
        // name.
        name[0] = 0;
        return instance->process->CallGetControlName(index, maxLength, name);
    });
}

std::int32_t GetControlNameList(OrmaInstance* instance, std::int32_t index, char* text, std::int32_t capacity,
                                std::int32_t* length)
{
    return Guarded([&] {
        // Returns the control's name list in full length, cut to capacity as WriteCText does.
        WriteCText(RequireControl(instance, index).GetNameList(), text, capacity, length);
        return 0;
    });
}

std::int32_t GetControlValue(OrmaInstance* instance, std::int32_t index, std::int32_t* value)
{
    return Guarded([&] {
        const CPluginControl& control = RequireControl(instance, index);
        Require(value != nullptr);
        *value = control.GetValue();
        return 0;
    });
}

std::int32_t SetControlValue(OrmaInstance* instance, std::int32_t index, std::int32_t value)
{
    return Guarded([&] {
        RequireControl(instance, index);
        // The value is stored through the process, which answers its own status. It is not checked
        // against the control's range here.
        return instance->process->StoreControlValue(index, value);
    });
}

std::int32_t GetValueText(OrmaInstance* instance, std::int32_t index, std::int32_t value, std::int32_t length,
                          char* text, std::int32_t capacity)
{
    return Guarded([&] {
        RequireControl(instance, index);
        // A positive capacity is required because at least the terminating NUL is always written.
        Require(text != nullptr && capacity > 0);
        // The plug-ins' texts hold at most 255 characters whatever the length asks for, and they
        // write length + 1 bytes (a length of 100 or more meaning length - 100): a length kept
        // within 0..355 keeps them inside this buffer.
        char buffer[512] = {};
        const std::int32_t status =
            instance->process->GetValueStringOfLength(index, value, buffer, std::clamp(length, 0, 355));
        // Terminates the buffer whatever the plug-in wrote, so the strlen below stays inside the
        // 512 bytes.
        buffer[sizeof buffer - 1] = '\0';
        // Example: a 20-character text with capacity 8 hands out the first 7 characters and a NUL.
        // The process status is returned even when the text was cut.
        const std::size_t n = std::min(std::strlen(buffer), static_cast<std::size_t>(capacity) - 1);
        std::memcpy(text, buffer, n);
        text[n] = '\0';
        return status;
    });
}

std::int32_t SetValueFromText(OrmaInstance* instance, std::int32_t index, const char* text, std::int32_t* value)
{
    return Guarded([&] {
        const CPluginControl& control = RequireControl(instance, index);
        Require(text != nullptr);
        const std::int32_t current = control.GetValue();
        // Starts from the current value, so a parse that does not set entered leaves it unchanged.
        std::int32_t entered = current;
        // A parse failure answers its status before anything is stored, and value is left
        // unwritten.
        if (const std::int32_t status = instance->process->SetValueFromString(index, &entered, text); status != 0)
            return status;
        std::int32_t status = 0;
        // Stores only on a change, so entering the current value makes no store call.
        if (entered != current)
            status = instance->process->StoreControlValue(index, entered);
        if (value != nullptr)
            *value = control.GetValue();
        return status;
    });
}

std::int32_t RealToControlValue(OrmaInstance* instance, std::int32_t index, double real, std::int32_t* value)
{
    return Guarded([&] {
        const CPluginControl& control = RequireControl(instance, index);
        // NaN is refused before any conversion. For a discrete control, round and clamp would
        // carry NaN into the int32 conversion.
        Require(value != nullptr && !std::isnan(real));
        if (const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(&control)) {
            *value = continuous->RealToControlValue(real);
        } else {
            const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(&control);
            // A control that is neither continuous nor discrete answers BAD_ARGUMENT.
            Require(discrete != nullptr);
            // Rounds to the nearest item and clamps it to the control's index range. Example: 2.6
            // with indexes 0..4 gives item 3, and 9.0 gives item 4.
            const double item = std::clamp(std::round(real), static_cast<double>(discrete->GetMinIndex()),
                                           static_cast<double>(discrete->GetMaxIndex()));
            *value = discrete->IndexToControlValue(static_cast<std::int32_t>(item));
        }
        return 0;
    });
}

std::int32_t ControlValueToReal(OrmaInstance* instance, std::int32_t index, std::int32_t value, double* real)
{
    return Guarded([&] {
        const CPluginControl& control = RequireControl(instance, index);
        Require(real != nullptr);
        if (const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(&control)) {
            *real = continuous->ControlValueToReal(value);
        } else {
            const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(&control);
            // The real for a discrete control is its item index, the inverse of the rounding done
            // in RealToControlValue.
            Require(discrete != nullptr);
            *real = discrete->ControlValueToIndex(value);
        }
        return 0;
    });
}

// --- Audio -----------------------------------------------------------------------------------------

void Silence(float* const* outputs, std::int32_t outputCount, std::int32_t sampleCount)
{
    // Null output channels are skipped. The caller bounds outputCount, and sampleCount has already
    // been checked to be non-negative.
    for (std::int32_t channel = 0; channel < outputCount; ++channel) {
        if (outputs[channel] != nullptr)
            std::fill_n(outputs[channel], sampleCount, 0.0f);
    }
}

std::int32_t RenderAudioSuite(OrmaInstance* instance, const float* const* inputs, std::int32_t inputCount,
                              float* const* outputs, std::int32_t outputCount, std::int32_t sampleCount,
                              std::int32_t* processed)
{
    return Guarded([&] {
        RequireProcess(instance);
        // Only an AudioSuite process may render here. The counts are checked non-negative before
        // they become loop bounds.
        Require(instance->audioSuite != nullptr && sampleCount >= 0 && inputCount >= 0 && outputCount >= 0);
        // Null channel arrays are allowed only together with a count of 0.
        Require((inputs != nullptr || inputCount == 0) && (outputs != nullptr || outputCount == 0));
        CEffectProcessAS& process = *instance->audioSuite;
        // The buffers are connected for this call only, before processing starts.
        process.SetConnections(inputs, inputCount, outputs, outputCount, sampleCount);
        std::int32_t count = 0;
        try {
            count = process.ProcessAudioSuite();
        } catch (...) {
            // Outputs are zeroed before the exception goes on, so the host never keeps a
            // half-written block. At most kMaxChannels channels are silenced.
            Silence(outputs, std::min(outputCount, kMaxChannels), sampleCount);
            // The rethrown exception reaches Guarded, which answers its status.
            throw;
        }
        // processed is optional. Without an exception the answer is 0 whatever count the process
        // returned.
        if (processed != nullptr)
            *processed = count;
        return 0;
    });
}

std::int32_t RenderRealTime(OrmaInstance* instance, const float* const* inputs, std::int32_t inputCount,
                            float* const* outputs, std::int32_t outputCount, std::int32_t sampleCount)
{
    return Guarded([&] {
        const CEffectProcess& process = RequireProcess(instance);
        Require(instance->realTime != nullptr && sampleCount >= 0 && inputs != nullptr && outputs != nullptr);
        // The arrays must hold at least the process's channel counts. Only those leading channels
        // are checked for null below.
        Require(inputCount >= process.GetNumInputChannels() && outputCount >= process.GetNumOutputChannels());
        for (std::int32_t channel = 0; channel < process.GetNumInputChannels(); ++channel)
            Require(inputs[channel] != nullptr);
        for (std::int32_t channel = 0; channel < process.GetNumOutputChannels(); ++channel)
            Require(outputs[channel] != nullptr);
        // The block renders through the real-time interface, and its status is the answer.
        return instance->realTime->RenderBlock(inputs, outputs, sampleCount);
    });
}

// --- Settings chunks -------------------------------------------------------------------------------

std::int32_t CountChunks(OrmaInstance* instance, std::int32_t* count)
{
    return Guarded([&] {
        const CEffectProcess& process = RequireProcess(instance);
        Require(count != nullptr);
        *count = static_cast<std::int32_t>(process.GetRegisteredChunks().size());
        return 0;
    });
}

std::int32_t GetChunkInfo(OrmaInstance* instance, std::int32_t chunkIndex, std::uint32_t* chunkId,
                          unsigned char* name)
{
    return Guarded([&] {
        const auto& chunks = RequireProcess(instance).GetRegisteredChunks();
        // Checks the index against the list before it is used as a subscript.
        Require(chunkIndex >= 0 && static_cast<std::size_t>(chunkIndex) < chunks.size());
        Require(chunkId != nullptr && name != nullptr);
        const auto& chunk = chunks[static_cast<std::size_t>(chunkIndex)];
        *chunkId = chunk.id;
        WriteLengthPrefixed(chunk.name, name);
        return 0;
    });
}

std::int32_t GetChunkSize(OrmaInstance* instance, std::uint32_t chunkId, std::int32_t* size)
{
    // The process is given chunkId and size and answers its own status; nothing else is checked
    // here.
    return Guarded([&] { return RequireProcess(instance).GetChunkSize(chunkId, size); });
}

std::int32_t GetChunk(OrmaInstance* instance, std::uint32_t chunkId, void* record, std::int32_t capacity)
{
    return Guarded([&] {
        CEffectProcess& process = RequireProcess(instance);
        // capacity is checked non-negative before it becomes a size_t, so a negative value cannot
        // turn into a huge capacity.
        Require(record != nullptr && capacity >= 0);
        return process.GetChunk(chunkId, static_cast<unsigned char*>(record), static_cast<std::size_t>(capacity));
    });
}

std::int32_t SetChunk(OrmaInstance* instance, std::uint32_t chunkId, const void* record, std::int32_t size)
{
    return Guarded([&] {
        CEffectProcess& process = RequireProcess(instance);
        // A null record is allowed only together with a size of 0.
        Require(size >= 0 && (record != nullptr || size == 0));
        return process.SetChunk(chunkId, static_cast<const unsigned char*>(record), static_cast<std::size_t>(size));
    });
}

std::int32_t CompareChunk(OrmaInstance* instance, std::uint32_t chunkId, const void* record, std::int32_t size,
                          std::int32_t* equal)
{
    return Guarded([&] {
        CEffectProcess& process = RequireProcess(instance);
        Require(equal != nullptr && size >= 0 && (record != nullptr || size == 0));
        bool same = false;
        // The record is compared with the active chunk that has this ID.
        const std::int32_t status = process.CompareActiveChunk(
            chunkId, static_cast<const unsigned char*>(record), static_cast<std::size_t>(size), &same);
        *equal = same ? 1 : 0;
        return status;
    });
}

// --- Meters ----------------------------------------------------------------------------------------

std::int32_t CountMeters(OrmaInstance* instance, std::int32_t* count)
{
    return Guarded([&] {
        const CEffectProcess& process = RequireProcess(instance);
        Require(count != nullptr);
        *count = process.GetNumMeters();
        return 0;
    });
}

std::int32_t GetMeterInfo(OrmaInstance* instance, std::int32_t meterIndex, std::int32_t* kind, unsigned char* name)
{
    return Guarded([&] {
        const CEffectProcess& process = RequireProcess(instance);
        // The index is checked against the meter count before GetMeter is called.
        Require(meterIndex >= 0 && meterIndex < process.GetNumMeters() && kind != nullptr && name != nullptr);
        const EffectMeter& meter = process.GetMeter(meterIndex);
        *kind = meter.GetKind();
        WriteLengthPrefixed(meter.GetName(), name);
        return 0;
    });
}

std::int32_t ReadMeters(OrmaInstance* instance, std::int32_t* values, char* clips, std::int32_t capacity)
{
    return Guarded([&] {
        CEffectProcess& process = RequireProcess(instance);
        // With no meters the answer is 0 before any pointer check, so null buffers are accepted
        // then.
        if (process.GetNumMeters() == 0)
            return 0;
        // Both arrays need room for every meter, one value and one clip flag each.
        Require(values != nullptr && clips != nullptr && capacity >= process.GetNumMeters());
        return process.ReadMetersForHost(values, clips);
    });
}

std::int32_t ResetClip(OrmaInstance* instance)
{
    return Guarded([&] { return RequireProcess(instance).ResetClip(); });
}

// --- Editor window ---------------------------------------------------------------------------------

std::int32_t EditorGetSize(OrmaInstance* instance, std::int32_t* width, std::int32_t* height)
{
    return Guarded([&] {
        const CEffectProcess& process = RequireProcess(instance);
        Require(width != nullptr && height != nullptr);
        *width = 0;
        *height = 0;
        // Without a root view the size stays 0 by 0.
        if (process.GetRootView() != nullptr)
            GetEditorSize(process, width, height);
        return 0;
    });
}

std::int32_t EditorAttach(OrmaInstance* instance, std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                          std::int32_t rowBytes)
{
    return Guarded([&] {
        CEffectProcess& process = RequireProcess(instance);
        // rowBytes of 0 is allowed. Otherwise the check below applies.
        Require(pixels != nullptr && width > 0 && height > 0 && rowBytes >= 0);
        // Needs at least four bytes per pixel. Example: width 256 needs rowBytes of 1024 or more;
        // 1023 gives 255 and fails.
        Require(rowBytes == 0 || rowBytes / 4 >= width);
        AttachEditorWindow(process, pixels, width, height, rowBytes);
        return 0;
    });
}

std::int32_t EditorDetach(OrmaInstance* instance)
{
    return Guarded([&] {
        CEffectProcess& process = RequireProcess(instance);
        // Detaching needs a root view, so a second detach answers BAD_ARGUMENT.
        Require(process.GetRootView() != nullptr);
        DetachEditorWindow(process);
        return 0;
    });
}

std::int32_t EditorDraw(OrmaInstance* instance)
{
    return Guarded([&] {
        // Draws with no argument checks beyond the instance itself.
        DrawEditorWindow(RequireProcess(instance));
        return 0;
    });
}

std::int32_t EditorMouse(OrmaInstance* instance, const OrmaEditorPoint* path, std::int32_t count)
{
    return Guarded([&] {
        CEffectProcess& process = RequireProcess(instance);
        // An empty path is refused, so the vector below always holds at least one point.
        Require(path != nullptr && count > 0);
        std::vector<TbPoint> points(static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < points.size(); ++i)
            points[i] = TbPoint{static_cast<std::int16_t>(std::clamp(path[i].y, -32768, 32767)),
                                static_cast<std::int16_t>(std::clamp(path[i].x, -32768, 32767))};
        // The whole path is handed over in one call, in the order the host gave it.
        ClickEditorWindow(process, points.data(), points.size());
        return 0;
    });
}

// --- The table -------------------------------------------------------------------------------------

// The routine must have exactly the signature of its selector's typedef: a function pointer of
// any other type does not convert to it.
template <typename Routine>
OrmaRoutine As(std::type_identity_t<Routine> routine)
{
    // Every routine is stored as the common OrmaRoutine type. A caller must convert it back to the
    // selector's own type before calling it.
    return reinterpret_cast<OrmaRoutine>(routine);
}

} // namespace

// A switch rather than a table: no static data that would need building before the first call.
OrmaRoutine LookUpRoutine(std::int32_t selector)
{
    // Several selectors share one routine type. For example, delete, idle, reset clip, editor
    // detach and editor draw all use OrmaInstanceRoutine.
    switch (selector) {
    case ORMA_SEL_GET_ABI_VERSION: return As<OrmaGetAbiVersionRoutine>(&GetAbiVersion);
    case ORMA_SEL_GET_MANUFACTURER_NAME: return As<OrmaGetGroupNameRoutine>(&GetManufacturerName);
    case ORMA_SEL_GET_PLUGIN_NAME: return As<OrmaGetGroupNameRoutine>(&GetPlugInName);
    case ORMA_SEL_GET_MANUFACTURER_CODE: return As<OrmaGetManufacturerCodeRoutine>(&GetManufacturerCode);
    case ORMA_SEL_GET_VERSION: return As<OrmaGetVersionRoutine>(&GetVersion);
    case ORMA_SEL_GET_GESTALT: return As<OrmaGetGestaltRoutine>(&GetGestalt);
    case ORMA_SEL_GET_SETTINGS_PATH: return As<OrmaGetSettingsPathRoutine>(&GetSettingsPath);
    case ORMA_SEL_COUNT_EFFECT_TYPES: return As<OrmaCountRoutine>(&CountEffectTypes);
    case ORMA_SEL_GET_EFFECT_TYPE_INFO: return As<OrmaGetEffectTypeInfoRoutine>(&GetEffectTypeInfo);
    case ORMA_SEL_GET_EFFECT_TYPE_NAME: return As<OrmaGetEffectTypeNameRoutine>(&GetEffectTypeName);
    case ORMA_SEL_GET_PAGE_TABLE: return As<OrmaGetPageTableRoutine>(&GetPageTable);
    case ORMA_SEL_GET_TICK_COUNT: return As<OrmaGetTickCountRoutine>(&GetTickCount);
    case ORMA_SEL_SET_TICK_COUNT: return As<OrmaTicksRoutine>(&SetTickCount);
    case ORMA_SEL_ADVANCE_TICKS: return As<OrmaTicksRoutine>(&AdvanceTicks);
    case ORMA_SEL_RESET_EFFECT_TYPE: return As<OrmaResetEffectTypeRoutine>(&ResetEffectType);
    case ORMA_SEL_CREATE_INSTANCE: return As<OrmaCreateInstanceRoutine>(&CreateInstance);
    case ORMA_SEL_DELETE_INSTANCE: return As<OrmaInstanceRoutine>(&DeleteInstanceRoutine);
    case ORMA_SEL_SET_SAMPLE_RATE: return As<OrmaInstanceIntegerRoutine>(&SetSampleRate);
    case ORMA_SEL_RESET: return As<OrmaInstanceIntegerRoutine>(&Reset);
    case ORMA_SEL_GET_LATENCY: return As<OrmaInstanceGetIntegerRoutine>(&GetLatency);
    case ORMA_SEL_IDLE: return As<OrmaInstanceRoutine>(&Idle);
    case ORMA_SEL_GET_INSTANCE_SETTINGS_PATH: return As<OrmaGetInstanceSettingsPathRoutine>(&GetInstanceSettingsPath);
    case ORMA_SEL_COUNT_CONTROLS: return As<OrmaInstanceGetIntegerRoutine>(&CountControls);
    case ORMA_SEL_GET_CONTROL_INFO: return As<OrmaGetControlInfoRoutine>(&GetControlInfo);
    case ORMA_SEL_GET_CONTROL_NAME: return As<OrmaGetControlNameRoutine>(&GetControlName);
    case ORMA_SEL_GET_CONTROL_VALUE: return As<OrmaGetControlValueRoutine>(&GetControlValue);
    case ORMA_SEL_SET_CONTROL_VALUE: return As<OrmaSetControlValueRoutine>(&SetControlValue);
    case ORMA_SEL_GET_VALUE_TEXT: return As<OrmaGetValueTextRoutine>(&GetValueText);
    case ORMA_SEL_SET_VALUE_FROM_TEXT: return As<OrmaSetValueFromTextRoutine>(&SetValueFromText);
    case ORMA_SEL_REAL_TO_CONTROL_VALUE: return As<OrmaRealToControlValueRoutine>(&RealToControlValue);
    case ORMA_SEL_CONTROL_VALUE_TO_REAL: return As<OrmaControlValueToRealRoutine>(&ControlValueToReal);
    case ORMA_SEL_GET_CONTROL_NAME_LIST: return As<OrmaGetControlNameListRoutine>(&GetControlNameList);
    case ORMA_SEL_RENDER_AUDIOSUITE: return As<OrmaRenderAudioSuiteRoutine>(&RenderAudioSuite);
    case ORMA_SEL_RENDER_REALTIME: return As<OrmaRenderRealTimeRoutine>(&RenderRealTime);
    case ORMA_SEL_COUNT_CHUNKS: return As<OrmaInstanceGetIntegerRoutine>(&CountChunks);
    case ORMA_SEL_GET_CHUNK_INFO: return As<OrmaGetChunkInfoRoutine>(&GetChunkInfo);
    case ORMA_SEL_GET_CHUNK_SIZE: return As<OrmaGetChunkSizeRoutine>(&GetChunkSize);
    case ORMA_SEL_GET_CHUNK: return As<OrmaGetChunkRoutine>(&GetChunk);
    case ORMA_SEL_SET_CHUNK: return As<OrmaSetChunkRoutine>(&SetChunk);
    case ORMA_SEL_COMPARE_CHUNK: return As<OrmaCompareChunkRoutine>(&CompareChunk);
    case ORMA_SEL_COUNT_METERS: return As<OrmaInstanceGetIntegerRoutine>(&CountMeters);
    case ORMA_SEL_GET_METER_INFO: return As<OrmaGetMeterInfoRoutine>(&GetMeterInfo);
    case ORMA_SEL_READ_METERS: return As<OrmaReadMetersRoutine>(&ReadMeters);
    case ORMA_SEL_RESET_CLIP: return As<OrmaInstanceRoutine>(&ResetClip);
    case ORMA_SEL_EDITOR_GET_SIZE: return As<OrmaEditorGetSizeRoutine>(&EditorGetSize);
    case ORMA_SEL_EDITOR_ATTACH: return As<OrmaEditorAttachRoutine>(&EditorAttach);
    case ORMA_SEL_EDITOR_DETACH: return As<OrmaInstanceRoutine>(&EditorDetach);
    case ORMA_SEL_EDITOR_DRAW: return As<OrmaInstanceRoutine>(&EditorDraw);
    case ORMA_SEL_EDITOR_MOUSE: return As<OrmaEditorMouseRoutine>(&EditorMouse);
    // An unknown selector answers a null routine rather than a status.
    default: return nullptr;
    }
}
