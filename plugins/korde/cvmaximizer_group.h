#pragma once

// The KORDE plug-in group: two mono effect types of product 'ZAda', offline 'tmAS' and real-time
// 'tmNR', and the view kinds of the editor, registered by LISPA's group set-up. Constructor,
// destructor and factory are the shared ones (toolkit/host/group_scaffolding.h).
//
// Threads: the host's thread that opens and closes the module.

#include "platform/library/effect_group.h"

namespace korde {

class CVMaximizerGroup : public CEffectGroup {
public:
    CVMaximizerGroup();
    ~CVMaximizerGroup() override;
    // InitializeMeterEditorGroup (toolkit/host/group_view_kinds.h), LISPA's group set-up.
    void Initialize() override;
    void CreateEffectTypes() override;
};

} // namespace korde
