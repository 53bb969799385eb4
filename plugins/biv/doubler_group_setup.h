#pragma once

// The group set-up of BIV, which SORVA's group runs as well: the library's set-up (which calls the
// group's CreateEffectTypes once), then the view kinds that both editors name.
//
// Threads: the host's thread that opens the module.

#include "platform/library/effect_group.h"

namespace biv {

void InitializeDoublerGroup(CEffectGroup& group);

} // namespace biv
