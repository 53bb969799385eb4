// A module file is outside input: whatever its bytes, the check before loading reads none past
// them (the sanitizers watch), and a file it passes has its ELF header within the bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "host/module_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto problem = ModuleFileProblem(std::span<const unsigned char>(data, size));
    if (!problem && size < 16)
        __builtin_trap();
    return 0;
}
