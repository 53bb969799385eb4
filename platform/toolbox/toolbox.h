#pragma once

// Stand-in for the host's Toolbox services. Every operation carries the ordinal under which the
// modules import it; the names are this project's own. The state (clock, mouse, ports, resource
// files) is per module: each module links its own copy of this library, and the host drives it
// through the module's dispatch.
//
// This header brings in the whole set:
//   geometry.h   points, rectangles, colours; 459, 6719
//   port.h       rasters, current port, origin, clip; 7002, 732, 224
//   drawing.h    pen, colours, lines, fills, text; 6740, 6716, 456, 868, 721, 865, 667, 733,
//                431, 430, 404, 518, 520, 755, 519, 260
//   resources.h  resource files and pictures; 290, 259, 455
//   mouse.h      scripted mouse; 309, 497
//   call_log.h   optional log of the calls above

#include <cstdint>

#include "platform/toolbox/call_log.h"
#include "platform/toolbox/drawing.h"
#include "platform/toolbox/geometry.h"
#include "platform/toolbox/mouse.h"
#include "platform/toolbox/port.h"
#include "platform/toolbox/resources.h"

// --- 521: tick clock, 1/60-second ticks, rising. A host or a test drives it. -----------------
std::uint32_t TbTickCount();
void TbSetTickCount(std::uint32_t ticks);
void TbAdvanceTicks(std::uint32_t ticks);

// --- 7186: NUL-terminated text to length-prefixed text; dest and src may be one buffer. -------
// Texts longer than 255 characters are cut to 255.
void TbCToPascal(unsigned char* dest, const char* src);

// Back to the state at load: no current port, no resource file, empty mouse script, call log
// off and empty, clock at 0. For hosts that reuse a module and for tests.
void TbResetAll();
