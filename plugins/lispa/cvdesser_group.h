#pragma once

// The LISPA plug-in group: two mono effect types of product 'VAro', offline 'tmAS' and real-time
// 'tmNR', and the view kinds of the editor. Constructor, destructor and factory are the shared
// ones (toolkit/host/group_scaffolding.h).
//
// Threads: the host's thread that opens and closes the module.

#include "platform/library/effect_group.h"

namespace lispa {

class CVDesserGroup : public CEffectGroup {
public:
    CVDesserGroup();
    ~CVDesserGroup() override;
    // InitializeMeterEditorGroup (toolkit/host/group_view_kinds.h), which KORDE's group runs too.
    void Initialize() override;
    void CreateEffectTypes() override;
};

} // namespace lispa
