/*
 * Resets each toolbox part's module-wide state, then sets the tick clock to 0.
 */
#include "platform/toolbox/toolbox.h"

#include "platform/toolbox/toolbox_internal.h"

void TbResetAll()
{
    toolbox_detail::ResetPorts();
    toolbox_detail::ResetResources();
    toolbox_detail::ResetMouse();
    toolbox_detail::ResetCallLog();
    TbSetTickCount(0);
}
