// The KORDE module's own export: the group factory. It must live in a source of the module itself:
// the module link hides every symbol that comes from an archive. KORDE exports no workaround
// function.

#include "plugins/korde/cvmaximizer_group.h"
#include "toolkit/host/group_scaffolding.h"

ORMA_MODULE_GROUP(korde::CVMaximizerGroup)
