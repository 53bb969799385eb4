#pragma once

// The BIV plug-in group: five effect types of product 'ROva' (offline mono 'tmAS' and stereo
// 'StAS', real-time mono 'tmNR', stereo 'StRT' and mono in, stereo out 'MSRT'), and the view
// kinds of the editor. Constructor, destructor and factory are the shared ones
// (toolkit/host/group_scaffolding.h).
//
// Threads: the host's thread that opens and closes the module.

#include "platform/library/effect_group.h"

namespace biv {

class CVDoublerGroup : public CEffectGroup {
public:
    CVDoublerGroup();
    ~CVDoublerGroup() override;
    // InitializePopupEditorGroup (toolkit/host/group_view_kinds.h), which SORVA's group runs too.
    void Initialize() override;
    // Builds the types in the order 'tmAS', 'StAS', 'tmNR', 'StRT', 'MSRT', each but the first
    // from a copy of another, and adds them in the order 'StAS', 'tmAS', 'StRT', 'tmNR', 'MSRT'.
    void CreateEffectTypes() override;
};

} // namespace biv
