#pragma once

// The group set-up of LISPA, which KORDE's group runs as well: the library's set-up (which calls
// the group's CreateEffectTypes once), then the view kinds that both editors name, the meter
// view among them.
//
// Threads: the host's thread that opens the module.

#include "platform/library/effect_group.h"

namespace lispa {

void InitializeDesserGroup(CEffectGroup& group);

} // namespace lispa
