/*
 * Gives a newly constructed group its maker names and code, plug-in names, version and gestalt.
 */
#include "toolkit/host/group_scaffolding.h"

void InitializePlugInGroup(CEffectGroup& group, const char* plugInNames)
{
    group.SetManufacturerName(kMakerNames, kMakerCode);
    group.SetProductName(plugInNames, kPlugInVersion);
    group.AddGestalt(kGroupGestalt);
}
