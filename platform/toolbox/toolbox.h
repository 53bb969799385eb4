#pragma once

// Stand-in for the host's Toolbox services. Every operation carries the ordinal under which the
// modules import it; the names are this project's own. The state (clock, mouse, ports, resource
// chain) is per module: the host drives it through the module's dispatch.

#include <cstdint>

// --- 521: tick clock, 1/60-second ticks, rising. A host or a test drives it. -----------------
std::uint32_t TbTickCount();
void TbSetTickCount(std::uint32_t ticks);
void TbAdvanceTicks(std::uint32_t ticks);

// --- 7186: NUL-terminated text to length-prefixed text; dest and src may be one buffer. -------
// Texts longer than 255 characters are cut to 255.
void TbCToPascal(unsigned char* dest, const char* src);
