// The LISPA module's own exports: the group factory and the workaround function. They must live
// in a source of the module itself: the module link hides every symbol that comes from an archive.

#include "plugins/lispa/cvdesser_group.h"
#include "toolkit/host/group_scaffolding.h"
#include "toolkit/host/workarounds.h"

ORMA_MODULE_GROUP(lispa::CVDesserGroup)

ORMA_EXPORT_WORKAROUND(BiQuadWorkaround)
