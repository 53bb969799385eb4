// The LARYNE module's own exports. They must live in a source of the module itself: the module
// link hides every symbol that comes from an archive.

#include "toolkit/host/workarounds.h"

ORMA_EXPORT_WORKAROUND(BiQuadWorkaround)
ORMA_EXPORT_WORKAROUND(DownsampleWorkaround)
ORMA_EXPORT_WORKAROUND(SmoothWorkaround)
