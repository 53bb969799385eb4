/*
 * Builds, checks and restores preset records. IdentityOf supplies the manufacturer and product
 * codes that MakePreset writes into the host header and LoadPreset compares; a record without that
 * header must instead have an entry naming a control of the instance. RestorePreset rewrites a
 * copy of the bytes LoadPreset returned, hands it to the plug-in, then has PresetWarnings describe
 * each entry of the original bytes against the instance as it now stands. OutsideRange and
 * NotFinite serve both the rewriting and the warnings, so both agree on which entries were
 * changed.
 */
#include "host/presets.h"

#include "host/four_char.h"
#include "host/host_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

PluginIdentity IdentityOf(const Module& module)
{
    PluginIdentity identity;
    identity.manufacturer = module.ManufacturerCode();
    if (!module.EffectTypes().empty())
        identity.product = module.EffectTypes().front().product;
    identity.name = module.PluginName();
    return identity;
}

std::vector<unsigned char> MakePreset(const Instance& instance)
{
    std::vector<unsigned char> record = instance.Settings();
    WriteHostHeader(record, IdentityOf(instance.Owner()));
    return record;
}

std::vector<unsigned char> LoadPreset(const std::string& path, const Instance& instance)
{
    std::vector<unsigned char> bytes = ReadPresetFile(path);
    const SettingsRecord record = DecodeSettingsRecord(bytes, path);
    const Module& module = instance.Owner();
    const PluginIdentity own = IdentityOf(module);
    // A record with this host's header is judged by manufacturer and product codes alone; the name
    // only words the message, with a fallback when the header holds none.
    if (record.identity) {
        const PluginIdentity& made = *record.identity;
        if (made.manufacturer != own.manufacturer || made.product != own.product)
            throw Failure("preset " + path + " is for " + (made.name.empty() ? "another plug-in" : made.name) + " ('" +
                          FourCharText(made.product) + "'), not " + module.ShortName() + " ('" +
                          FourCharText(own.product) + "')");
        return bytes;
    }
    // Without the header the entries are the only evidence: one entry whose name matches a
    // control's four-character id text is enough, and a record with no entries passes.
    const auto namesControl = [&](const SettingsEntry& entry) {
        return std::any_of(instance.Controls().begin(), instance.Controls().end(),
                           [&](const ControlInfo& control) { return FourCharText(control.id) == entry.name; });
    };
    if (!record.entries.empty() && std::none_of(record.entries.begin(), record.entries.end(), namesControl))
        throw Failure("preset " + path + " sets no control of " + module.ShortName() + "; it is for another plug-in");
    // The file's bytes come back unchanged; values are fixed only by RestorePreset.
    return bytes;
}

namespace {

// The plug-ins pad their texts to a width; the padding tells the user nothing.
std::string Trimmed(const std::string& text)
{
    // Only leading and trailing spaces go; inner spaces stay, and an empty or all-space text gives
    // the empty string.
    const auto first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Number(double value)
{
    char text[40];
    // %.17g prints enough digits for a double to read back as the same value, so a warning shows
    // exactly what the preset holds.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// `ignored` marks an entry the plug-in does not take at all, whose message then gets no control
// text; `valueNow` is the phrase put before that text.
struct EntryProblem {
    std::string text;  // empty when the entry is sound
    bool ignored = false;
    std::string valueNow = "; it is now";  // the words before the control's text after the restore
};

// A continuous control's finite value outside its range, which is restored as the nearest end.
bool OutsideRange(const SettingsEntry& entry, const ControlInfo& control)
{
    // The isfinite test keeps +inf, which compares above any maximum, out of this case and leaves
    // it to NotFinite.
    return control.continuous && entry.type == 'd' && std::isfinite(entry.real) &&
           (entry.real < control.minimum || entry.real > control.maximum);
}

// A continuous control's value that is no number at all, which is left out of the restore: a
// plug-in would take +inf and -inf as the ends and NaN as nothing, and none of them is a setting.
bool NotFinite(const SettingsEntry& entry, const ControlInfo& control)
{
    return control.continuous && entry.type == 'd' && !std::isfinite(entry.real);
}

// What is wrong with an entry for a control that stores its value.
EntryProblem ProblemOf(const SettingsEntry& entry, const ControlInfo& control)
{
    const char wanted = control.continuous ? 'd' : 'l';
    // The kind is checked first, so an entry of the wrong kind never reaches the value checks
    // below.
    if (entry.type != wanted)
        return {std::string("has a '") + entry.type + "' entry where a '" + wanted + "' one belongs; ignored", true};
    if (control.continuous) {
        if (NotFinite(entry, control))
            return {"holds " + Number(entry.real) + ", not a finite number; left out", false, ", it is still"};
        if (OutsideRange(entry, control))
            return {"holds " + Number(entry.real) + ", outside its range " + Number(control.minimum) + " to " +
                        Number(control.maximum) + "; loaded as " +
                        Number(std::clamp(entry.real, control.minimum, control.maximum)) + ", the nearest end",
                    false, ": it is now"};
        return {};
    }
    // A list item outside the items is not rewritten by RestorePreset; the message ends with
    // whatever the plug-in now shows.
    if (entry.integer < control.minimum || entry.integer > control.maximum)
        return {"holds item " + std::to_string(entry.integer) + ", outside its items " + Number(control.minimum) +
                " to " + Number(control.maximum)};
    return {};
}

}  // namespace

std::vector<std::string> PresetWarnings(std::span<const unsigned char> bytes, const std::string& path,
                                        const Instance& restored)
{
    const SettingsRecord record = DecodeSettingsRecord(bytes, path);
    std::vector<std::string> warnings;
    for (const auto& entry : record.entries) {
        const auto control = std::find_if(restored.Controls().begin(), restored.Controls().end(),
                                          [&](const ControlInfo& c) { return FourCharText(c.id) == entry.name; });
        const std::string where = "preset " + path + ": ";
        if (control == restored.Controls().end()) {
            warnings.push_back(where + "'" + entry.name + "' names no control of " + restored.Owner().ShortName() +
                               "; ignored");
            continue;
        }
        const std::string name = control->LongName() + " (" + entry.name + ")";
        // An entry for a control that is not stored is reported without checking its kind or
        // value.
        if (!control->stored) {
            warnings.push_back(where + name + " is not kept in settings; its entry is ignored");
            continue;
        }
        const EntryProblem problem = ProblemOf(entry, *control);
        if (problem.text.empty())
            continue;
        std::string message = where + name + " " + problem.text;
        // The text is read from `restored`, so it shows the value the plug-in settled on after
        // clamping or leaving out.
        if (!problem.ignored)
            message += problem.valueNow + " \"" + Trimmed(restored.ValueText(control->index)) + "\"";
        warnings.push_back(message);
    }
    return warnings;
}

std::vector<std::string> RestorePreset(Instance& instance, std::span<const unsigned char> bytes,
                                       const std::string& path)
{
    // Changes go into a copy; `bytes` stays as the preset held it, so the warnings describe its
    // own values.
    std::vector<unsigned char> taken(bytes.begin(), bytes.end());
    const std::vector<SettingsEntry> entries = DecodeSettingsRecord(bytes, path).entries;
    // From the last entry back, so that removing one leaves the offsets of those before it.
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        for (const auto& control : instance.Controls()) {
            if (!control.stored || FourCharText(control.id) != entry->name)
                continue;
            // A range of 0 to 10 with a stored 12.5 is rewritten as 10; a NaN is cut out, so the
            // control keeps its value. An entry of the wrong kind passes through untouched.
            if (OutsideRange(*entry, control))
                WriteRealValue(taken, *entry, std::clamp(entry->real, control.minimum, control.maximum));
            else if (NotFinite(*entry, control))
                RemoveEntry(taken, *entry);
        }
    instance.RestoreSettings(taken);
    return PresetWarnings(bytes, path, instance);
}
