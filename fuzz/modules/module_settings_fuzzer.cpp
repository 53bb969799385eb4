// The settings record is outside input (sessions and presets), for every module. Input: an effect
// type (byte 0), a form (byte 1: even, the rest is the whole record; odd, the rest is the payload
// under a right header), then the bytes. The record lives in a heap block of exactly its size.
//
// Whatever the bytes: restoring answers success; comparing runs; the record saved afterwards
// compares equal to the instance; restored into a fresh instance it gives every stored control
// the same value, and saved there again it gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/modules/module_fuzz.h"
#include "host/host_error.h"

namespace {

using namespace module_fuzz;

constexpr std::size_t kHeader = 56;

std::vector<unsigned char> MakeRecord(const std::uint8_t* data, std::size_t size, bool payloadOnly)
{
    if (!payloadOnly)
        return {data, data + size};
    std::vector<unsigned char> record(kHeader + 4 + size, 0);
    const auto total = static_cast<std::uint32_t>(record.size());
    for (int i = 0; i < 4; ++i) {
        record[static_cast<std::size_t>(i)] = static_cast<unsigned char>(total >> (8 * i));
        record[kHeader + static_cast<std::size_t>(i)] = 1;
    }
    std::copy(data, data + size, record.begin() + kHeader + 4);
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || Types().empty())
        return 0;
    const TypeChoice& choice = Types()[data[0] % Types().size()];
    const std::vector<unsigned char> record = MakeRecord(data + 2, size - 2, data[1] % 2 == 1);

    Instance restored(choice.module, choice.type);
    restored.SetSampleRate(kRate);
    std::vector<unsigned char> saved;
    try {
        restored.RestoreSettings(record);
        static_cast<void>(restored.SettingsEqual(record));
        saved = restored.Settings();
        if (!restored.SettingsEqual(saved))
            Broken(choice, "the record just saved does not compare equal");
    } catch (const HostError& error) {
        Broken(choice, std::string("restoring, comparing or saving: ") + error.what());
    }

    Instance fresh(choice.module, choice.type);
    fresh.SetSampleRate(kRate);
    try {
        fresh.RestoreSettings(saved);
        for (const ControlInfo& control : fresh.Controls())
            if (control.stored && fresh.Value(control.index) != restored.Value(control.index))
                Broken(choice, control.LongName() + " reads back " + fresh.ValueText(control.index) + " for " +
                                   restored.ValueText(control.index));
        if (fresh.Settings() != saved)
            Broken(choice, "saved again, the record differs");
    } catch (const HostError& error) {
        Broken(choice, std::string("reading back: ") + error.what());
    }
    return 0;
}
