// The BIV module's own exports: the group factory and the workaround functions. They must live
// in a source of the module itself: the module link hides every symbol that comes from an archive.

#include "plugins/biv/cvdoubler_group.h"
#include "toolkit/host/group_scaffolding.h"
#include "toolkit/host/workarounds.h"

ORMA_MODULE_GROUP(biv::CVDoublerGroup)

ORMA_EXPORT_WORKAROUND(BiQuadWorkaround)
ORMA_EXPORT_WORKAROUND(DownsampleWorkaround)
ORMA_EXPORT_WORKAROUND(SmoothWorkaround)
