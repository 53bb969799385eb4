#include "host/presets.h"

#include "host/four_char.h"
#include "host/host_error.h"

#include <algorithm>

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
    if (record.identity) {
        const PluginIdentity& made = *record.identity;
        if (made.manufacturer != own.manufacturer || made.product != own.product)
            throw Failure("preset " + path + " is for " + (made.name.empty() ? "another plug-in" : made.name) + " ('" +
                          FourCharText(made.product) + "'), not " + module.ShortName() + " ('" +
                          FourCharText(own.product) + "')");
        return bytes;
    }
    const auto namesControl = [&](const SettingsEntry& entry) {
        return std::any_of(instance.Controls().begin(), instance.Controls().end(),
                           [&](const ControlInfo& control) { return FourCharText(control.id) == entry.name; });
    };
    if (!record.entries.empty() && std::none_of(record.entries.begin(), record.entries.end(), namesControl))
        throw Failure("preset " + path + " sets no control of " + module.ShortName() + "; it is for another plug-in");
    return bytes;
}
