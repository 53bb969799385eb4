// Modules whose group cannot be made, for the failure paths of the module's open. Built three
// times, with FAULTY_GROUP set to one of the faults below.

#include "platform/library/dae_error.h"
#include "platform/library/effect_group.h"
#include "toolkit/host/group_scaffolding.h"

#define FAULT_NO_MEMORY 1     // CreatePlugInGroup answers null: -7003
#define FAULT_PRECONDITION 2  // the group's set-up throws the int 0: -7401
#define FAULT_LIBRARY_ERROR 3 // the group's constructor throws CDAEError(-4242): -4242

#if FAULTY_GROUP == FAULT_NO_MEMORY

extern "C" CEffectGroup* CreatePlugInGroup()
{
    return nullptr;
}

#else

namespace {
// A member that fails the group constructor after its CEffectGroup part is built.
struct ConstructionStep {
    ConstructionStep()
    {
        if (FAULTY_GROUP == FAULT_LIBRARY_ERROR)
            throw CDAEError(-4242);
    }
};
} // namespace

class CFaultyGroup : public CEffectGroup {
public:
    CFaultyGroup();
    ~CFaultyGroup() override;
    void CreateEffectTypes() override
    {
        if (FAULTY_GROUP == FAULT_PRECONDITION)
            throw 0;
    }

private:
    ConstructionStep step;
};

ORMA_PLUGIN_GROUP(CFaultyGroup, "ORMA Faulty Module\nOFlt")
ORMA_MODULE_GROUP(CFaultyGroup)

#endif
