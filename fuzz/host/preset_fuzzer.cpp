// Preset files are outside input: whatever the bytes, the decoder either returns entries that lie
// inside them or refuses with a HostError.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/host_error.h"
#include "host/settings_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const SettingsRecord record = DecodeSettingsRecord(std::span<const unsigned char>(data, size), "fuzz");
        for (const SettingsEntry& entry : record.entries)
            if (entry.offset >= size)
                __builtin_trap();
    } catch (const HostError&) {
    }
    return 0;
}
