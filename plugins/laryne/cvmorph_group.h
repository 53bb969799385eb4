#pragma once

// The LARYNE plug-in group: two mono effect types of product 'DIra', offline 'tmAS' and real-time
// 'tmNR', and the view kinds of the editor. Constructor, destructor and factory are the shared
// ones (toolkit/host/group_scaffolding.h).
//
// Threads: the host's thread that opens and closes the module.

#include "platform/library/effect_group.h"

namespace laryne {

class CVMorphGroup : public CEffectGroup {
public:
    CVMorphGroup();
    ~CVMorphGroup() override;
    // The library's group set-up (which calls CreateEffectTypes once), then the view kinds of
    // the editor.
    void Initialize() override;
    void CreateEffectTypes() override;
};

} // namespace laryne
