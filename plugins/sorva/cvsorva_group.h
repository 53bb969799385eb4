#pragma once

// The SORVA plug-in group: five effect types of product 'VSrv' (offline mono and stereo,
// real-time mono, stereo and mono-in stereo-out) and BIV's set-up with the editor's view kinds.
// Constructor, destructor and factory are the shared ones (toolkit/host/group_scaffolding.h).
//
// Threads: the host's thread that opens and closes the module.

#include "platform/library/effect_group.h"

namespace sorva {

class CVSorvaGroup : public CEffectGroup {
public:
    CVSorvaGroup();
    ~CVSorvaGroup() override;
    // InitializePopupEditorGroup (toolkit/host/group_view_kinds.h), BIV's group set-up.
    void Initialize() override;
    void CreateEffectTypes() override;
};

} // namespace sorva
