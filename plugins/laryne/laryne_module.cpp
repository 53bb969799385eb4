// The LARYNE module's own exports: the group factory and the workaround functions. They must live in a source of the module itself: the module
// link hides every symbol that comes from an archive.

#include "plugins/laryne/cvmorph_group.h"
#include "toolkit/host/group_scaffolding.h"
#include "toolkit/host/workarounds.h"

ORMA_MODULE_GROUP(laryne::CVMorphGroup)

ORMA_EXPORT_WORKAROUND(BiQuadWorkaround)
ORMA_EXPORT_WORKAROUND(DownsampleWorkaround)
ORMA_EXPORT_WORKAROUND(SmoothWorkaround)
