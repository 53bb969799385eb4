/*
 * Wraps one plug-in instance through the owning Module's routine table. The constructor creates
 * the handle, then caches the control and meter descriptions, and deletes the handle again if
 * either read throws. Every other method looks up its routine by selector with Require, which
 * throws when the module lacks it, and passes the handle. Module::Check turns each non-OK status
 * into a HostError. Control indices run from 1 and meter indices from 0, matching the loops that
 * read them. The shared_ptr to the module keeps it loaded until the destructor has deleted the
 * handle.
 */
#include "host/instance.h"

#include "host/four_char.h"
#include "host/host_error.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Value texts are asked for with the plug-ins' length convention: 100 + n means "at most n".
constexpr std::int32_t kValueTextLength = 100 + 255;
// Room for 255 characters plus a terminator, matching the "at most 255" asked through
// kValueTextLength.
constexpr std::int32_t kValueTextCapacity = 256;
// No settings record of a plug-in comes near this; a larger answer is a fault, not a size to allocate.
constexpr std::int32_t kLargestSettingsRecord = 1 << 20;
// Nor does any name list come near this.
constexpr std::int32_t kLongestNameList = 1 << 16;

// The non-empty variants of a name list, in its order.
std::vector<std::string> SplitNameList(std::string_view list)
{
    std::vector<std::string> names;
    while (!list.empty()) {
        // find returns npos when no newline is left, and min clamps it to the size so the last
        // piece is taken whole. For example, "Gain\n\nG" gives {"Gain", "G"}, because the empty
        // piece between the newlines is dropped.
        const std::size_t end = std::min(list.find('\n'), list.size());
        if (end > 0)
            names.emplace_back(list.substr(0, end));
        // end + 1 skips the newline; on the last piece it is clamped, so remove_prefix never
        // passes the end.
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return names;
}

}  // namespace

Instance::Instance(std::shared_ptr<Module> owner, const EffectType& effectType)
    : module(std::move(owner)), type(effectType)
{
    // The render routines are required and cached here, so the noexcept render calls never look
    // them up or throw.
    renderRealTime = module->Require<OrmaRenderRealTimeRoutine>(ORMA_SEL_RENDER_REALTIME);
    renderAudioSuite = module->Require<OrmaRenderAudioSuiteRoutine>(ORMA_SEL_RENDER_AUDIOSUITE);
    const auto create = module->Require<OrmaCreateInstanceRoutine>(ORMA_SEL_CREATE_INSTANCE);
    Check(create(type.manufacturer, type.product, type.code, &handle),
          "creating an instance of '" + FourCharText(type.code) + "'");
    // Even an OK status is a failure without a handle, since every later call passes it.
    if (!handle)
        throw Failure("module " + module->ShortName() + " made no instance of '" + FourCharText(type.code) + "'");
    // The destructor does not run for a constructor that throws, so the handle created above is
    // deleted here before rethrowing.
    try {
        ReadControls();
        ReadMeterInfo();
    } catch (...) {
        module->Find<OrmaInstanceRoutine>(ORMA_SEL_DELETE_INSTANCE)(handle);
        throw;
    }
}

Instance::~Instance()
{
    // Find rather than Require, so a module without the delete routine makes the destructor do
    // nothing instead of throwing.
    if (const auto destroy = module->Find<OrmaInstanceRoutine>(ORMA_SEL_DELETE_INSTANCE))
        destroy(handle);
}

std::string Instance::ControlWhat(const char* what, int index) const
{
    // ControlWhat("name", 3) gives "name of control 3", the what-part of Check's messages.
    return std::string(what) + " of control " + std::to_string(index);
}

void Instance::SetSampleRate(int newRate)
{
    const std::int32_t status = module->Require<OrmaInstanceIntegerRoutine>(ORMA_SEL_SET_SAMPLE_RATE)(handle, newRate);
    if (status != ORMA_STATUS_OK)
        throw Failure(module->ShortName() + " cannot run at " + std::to_string(newRate) + " Hz (status " +
                      StatusText(status) + ")");
    // Stored only after the plug-in accepts the rate, so SampleRate keeps the last accepted rate.
    rate = newRate;
}

bool Instance::TrySetSampleRate(int newRate)
{
    if (module->Require<OrmaInstanceIntegerRoutine>(ORMA_SEL_SET_SAMPLE_RATE)(handle, newRate) != ORMA_STATUS_OK)
        return false;
    // On refusal rate is left as it was, like SetSampleRate's throw.
    rate = newRate;
    return true;
}

std::int64_t Instance::Latency() const
{
    std::int32_t samples = 0;
    Check(module->Require<OrmaInstanceGetIntegerRoutine>(ORMA_SEL_GET_LATENCY)(handle, &samples), "latency");
    // A negative count is refused; otherwise the int32 widens to the int64 result.
    if (samples < 0)
        throw Failure(module->ShortName() + " reports a negative latency (" + std::to_string(samples) + ")");
    return samples;
}

void Instance::Reset(bool flag)
{
    // The flag reaches the plug-in as 1 or 0.
    Check(module->Require<OrmaInstanceIntegerRoutine>(ORMA_SEL_RESET)(handle, flag ? 1 : 0), "reset");
}

void Instance::Idle() { Check(module->Require<OrmaInstanceRoutine>(ORMA_SEL_IDLE)(handle), "idle"); }

std::pair<std::int32_t, std::int32_t> Instance::EditorSize() const
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Find rather than Require: without the size routine the zeros stand and no error is raised.
    if (const auto getSize = module->Find<OrmaEditorGetSizeRoutine>(ORMA_SEL_EDITOR_GET_SIZE))
        Check(getSize(handle, &width, &height), "editor size");
    return {width, height};
}

void Instance::AttachEditor(std::uint8_t* pixels, std::int32_t width, std::int32_t height)
{
    Check(module->Require<OrmaEditorAttachRoutine>(ORMA_SEL_EDITOR_ATTACH)(handle, pixels, width, height, 0),
          "attaching the editor");
}

void Instance::DetachEditor()
{
    Check(module->Require<OrmaInstanceRoutine>(ORMA_SEL_EDITOR_DETACH)(handle), "detaching the editor");
}

void Instance::DrawEditor()
{
    Check(module->Require<OrmaInstanceRoutine>(ORMA_SEL_EDITOR_DRAW)(handle), "drawing the editor");
}

void Instance::EditorMouse(std::span<const OrmaEditorPoint> path)
{
    // The points go as a pointer to the first one and a count narrowed to int32.
    Check(module->Require<OrmaEditorMouseRoutine>(ORMA_SEL_EDITOR_MOUSE)(handle, path.data(),
                                                                        static_cast<std::int32_t>(path.size())),
          "the editor's mouse");
}

std::vector<std::string> Instance::ControlNames(int index) const
{
    std::vector<std::string> names;
    // The name-list routine returns every variant in one newline-separated text; without it the
    // variants are found by WalkControlNames.
    if (const auto listOf = module->Find<OrmaGetControlNameListRoutine>(ORMA_SEL_GET_CONTROL_NAME_LIST)) {
        // First try with the fixed buffer; length reports the full list size, which may exceed it.
        std::string list(ORMA_NAME_BUFFER_SIZE, '\0');
        std::int32_t length = 0;
        Check(listOf(handle, index, list.data(), static_cast<std::int32_t>(list.size()), &length),
              ControlWhat("name list", index));
        // A reported length beyond kLongestNameList is treated as a fault rather than allocated.
        if (length < 0 || length > kLongestNameList)
            throw Failure(module->ShortName() + " reports a name list of " + std::to_string(length) +
                          " bytes for control " + std::to_string(index));
        // A length at least the buffer size left no room for a terminator, so the call is repeated
        // with length + 1 bytes: a 300-byte list gets a 301-byte buffer.
        if (static_cast<std::size_t>(length) >= list.size()) {
            list.assign(static_cast<std::size_t>(length) + 1, '\0');
            Check(listOf(handle, index, list.data(), length + 1, &length), ControlWhat("name list", index));
        }
        // Cut at the first NUL or the reported length, whichever is shorter, so neither zero
        // padding nor an overstated length reaches the names.
        list.resize(std::min(std::strlen(list.c_str()), static_cast<std::size_t>(length)));
        names = SplitNameList(list);
    } else {
        names = WalkControlNames(index);
    }
    // An empty result becomes the single name FourCharText(0), four '?' characters, so LongName
    // and ShortName always find an element.
    if (names.empty())
        names.push_back(FourCharText(0));
    return names;
}

std::vector<std::string> Instance::WalkControlNames(int index) const
{
    // The module picks the first variant that fits a length, or cuts the last one. Asking for ever
    // shorter names walks the variants; the walk ends at an empty variant or at the first cut, and
    // takes a variant that is a prefix of the one before, one character shorter, for a cut.
    const auto nameOf = module->Require<OrmaGetControlNameRoutine>(ORMA_SEL_GET_CONTROL_NAME);
    std::vector<std::string> names;
    // 255 is the most a length-prefixed name can hold.
    int maxLength = 255;
    while (maxLength > 0) {
        unsigned char text[ORMA_NAME_BUFFER_SIZE] = {};
        Check(nameOf(handle, index, maxLength, text), ControlWhat("name", index));
        std::string name = FromLengthPrefixed(text);
        // Example with variants "Gain" and "Gn": asking 255 gives "Gain" and maxLength becomes 3.
        // Asking 3 gives "Gn", which is kept, and maxLength becomes 1. Asking 1 gives "G", whose
        // size equals maxLength and which is a prefix of "Gn", so it counts as a cut and the walk
        // stops with {"Gain", "Gn"}.
        const bool cut = !names.empty() && static_cast<int>(name.size()) == maxLength &&
                         names.back().compare(0, name.size(), name) == 0;
        if (name.empty() || cut)
            break;
        // Asking for one character less than the last name makes the module move on to a shorter
        // variant or cut one.
        maxLength = static_cast<int>(name.size()) - 1;
        names.push_back(std::move(name));
    }
    return names;
}

void Instance::ReadControls()
{
    std::int32_t count = 0;
    Check(module->Require<OrmaInstanceGetIntegerRoutine>(ORMA_SEL_COUNT_CONTROLS)(handle, &count), "control count");
    const auto info = module->Require<OrmaGetControlInfoRoutine>(ORMA_SEL_GET_CONTROL_INFO);
    // Controls are numbered 1 through count, the plug-in's order.
    for (int index = 1; index <= count; ++index) {
        OrmaControlInfo record{};
        // The record's own size is passed inside it, along with the zeroed fields.
        record.structSize = sizeof record;
        Check(info(handle, index, &record), ControlWhat("description", index));
        ControlInfo control;
        control.index = index;
        control.id = record.id;
        // Any kind other than ORMA_CONTROL_CONTINUOUS is taken as discrete.
        control.continuous = record.kind == ORMA_CONTROL_CONTINUOUS;
        control.steps = record.steps;
        control.minimum = record.minimum;
        control.maximum = record.maximum;
        control.itemCount = record.itemCount;
        control.automatable = record.automatable != 0;
        control.defaultValue = record.defaultValue;
        control.stored = record.stored != 0;
        control.masterBypass = record.masterBypass != 0;
        // The names are read per control during construction, through the list routine or the
        // walk.
        control.names = ControlNames(index);
        controls.push_back(std::move(control));
    }
}

void Instance::ReadMeterInfo()
{
    std::int32_t count = 0;
    Check(module->Require<OrmaInstanceGetIntegerRoutine>(ORMA_SEL_COUNT_METERS)(handle, &count), "meter count");
    const auto info = module->Require<OrmaGetMeterInfoRoutine>(ORMA_SEL_GET_METER_INFO);
    // Meters are numbered from 0, unlike controls.
    for (int index = 0; index < count; ++index) {
        MeterInfo meter;
        meter.index = index;
        unsigned char name[ORMA_NAME_BUFFER_SIZE] = {};
        Check(info(handle, index, &meter.kind, name), "meter " + std::to_string(index));
        // The name buffer was zeroed, so a meter the routine leaves unnamed gets an empty name.
        meter.name = FromLengthPrefixed(name);
        meters.push_back(std::move(meter));
    }
}

const ControlInfo& Instance::Control(int index) const
{
    // Index 1 maps to controls[0]; anything outside 1..size is the caller's usage error, not a
    // module failure.
    if (index < 1 || index > static_cast<int>(controls.size()))
        throw UsageError(module->ShortName() + " has no control " + std::to_string(index));
    return controls[static_cast<std::size_t>(index - 1)];
}

std::int32_t Instance::Value(int index) const
{
    std::int32_t value = 0;
    Check(module->Require<OrmaGetControlValueRoutine>(ORMA_SEL_GET_CONTROL_VALUE)(handle, index, &value),
          ControlWhat("value", index));
    return value;
}

void Instance::SetValue(int index, std::int32_t value)
{
    Check(module->Require<OrmaSetControlValueRoutine>(ORMA_SEL_SET_CONTROL_VALUE)(handle, index, value),
          ControlWhat("setting the value", index));
}

bool Instance::TrySetValue(int index, std::int32_t value)
{
    return module->Require<OrmaSetControlValueRoutine>(ORMA_SEL_SET_CONTROL_VALUE)(handle, index, value) ==
           ORMA_STATUS_OK;
}

std::int32_t Instance::SetValueFromText(int index, const std::string& text)
{
    std::int32_t value = 0;
    // The value written into value is not used; the result comes from rereading the control with
    // Value.
    Check(module->Require<OrmaSetValueFromTextRoutine>(ORMA_SEL_SET_VALUE_FROM_TEXT)(handle, index, text.c_str(), &value),
          ControlWhat("text entry", index));
    return Value(index);
}

std::string Instance::ValueText(int index) const
{
    char text[kValueTextCapacity] = {};
    // The text is asked for the value just read, so the routine describes the current state.
    const std::int32_t value = Value(index);
    Check(module->Require<OrmaGetValueTextRoutine>(ORMA_SEL_GET_VALUE_TEXT)(handle, index, value, kValueTextLength, text,
                                                                            kValueTextCapacity),
          ControlWhat("value text", index));
    // Forces a terminator even if the plug-in filled all 256 bytes.
    text[kValueTextCapacity - 1] = '\0';
    return text;
}

std::int32_t Instance::ToControlValue(int index, double real) const
{
    std::int32_t value = 0;
    Check(module->Require<OrmaRealToControlValueRoutine>(ORMA_SEL_REAL_TO_CONTROL_VALUE)(handle, index, real, &value),
          ControlWhat("value conversion", index));
    return value;
}

double Instance::ToReal(int index, std::int32_t value) const
{
    double real = 0;
    Check(module->Require<OrmaControlValueToRealRoutine>(ORMA_SEL_CONTROL_VALUE_TO_REAL)(handle, index, value, &real),
          ControlWhat("value conversion", index));
    return real;
}

std::vector<unsigned char> Instance::Settings() const
{
    std::int32_t size = 0;
    Check(module->Require<OrmaGetChunkSizeRoutine>(ORMA_SEL_GET_CHUNK_SIZE)(handle, ORMA_SETTINGS_CHUNK_ID, &size),
          "settings size");
    // The size includes the header, so anything below ORMA_CHUNK_HEADER_SIZE or above
    // kLargestSettingsRecord is refused before allocating.
    if (size < ORMA_CHUNK_HEADER_SIZE || size > kLargestSettingsRecord)
        throw Failure(module->ShortName() + " reports a settings record of " + std::to_string(size) + " bytes");
    std::vector<unsigned char> record(static_cast<std::size_t>(size), 0);
    Check(module->Require<OrmaGetChunkRoutine>(ORMA_SEL_GET_CHUNK)(handle, ORMA_SETTINGS_CHUNK_ID, record.data(), size),
          "settings");
    return record;
}

void Instance::RestoreSettings(std::span<const unsigned char> record)
{
    // The record goes to the plug-in whole, header included, with its size narrowed to int32.
    Check(module->Require<OrmaSetChunkRoutine>(ORMA_SEL_SET_CHUNK)(handle, ORMA_SETTINGS_CHUNK_ID, record.data(),
                                                                   static_cast<std::int32_t>(record.size())),
          "restoring settings");
}

bool Instance::SettingsEqual(std::span<const unsigned char> record) const
{
    std::int32_t equal = 0;
    Check(module->Require<OrmaCompareChunkRoutine>(ORMA_SEL_COMPARE_CHUNK)(
              handle, ORMA_SETTINGS_CHUNK_ID, record.data(), static_cast<std::int32_t>(record.size()), &equal),
          "comparing settings");
    // Any nonzero answer counts as equal.
    return equal != 0;
}

void Instance::ReadMeters(std::span<std::int32_t> values, std::span<char> clips)
{
    // Both buffers need one slot per meter and may be larger; the count passed to the routine is
    // meters.size().
    if (values.size() < meters.size() || clips.size() < meters.size())
        throw Failure("meter buffers too small");
    // With no meters the read routine is never required, so its absence is no error.
    if (meters.empty())
        return;
    Check(module->Require<OrmaReadMetersRoutine>(ORMA_SEL_READ_METERS)(handle, values.data(), clips.data(),
                                                                       static_cast<std::int32_t>(meters.size())),
          "reading meters");
}
