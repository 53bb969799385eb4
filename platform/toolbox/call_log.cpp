/*
 * Keeps one process-wide list of logged Toolbox calls. LogCall appends only while logging is on,
 * and ResetCallLog both turns logging off and empties the list.
 */
#include "platform/toolbox/call_log.h"

#include "platform/toolbox/toolbox_internal.h"

namespace {

bool g_logging = false;
std::vector<TbLoggedCall> g_log;

}  // namespace

void TbEnableCallLog(bool on)
{
    g_logging = on;
}

void TbClearCallLog()
{
    g_log.clear();
}

const std::vector<TbLoggedCall>& TbCallLog()
{
    return g_log;
}

namespace toolbox_detail {

void LogCall(int ordinal, std::initializer_list<std::int32_t> arguments)
{
    if (g_logging)
        g_log.push_back(TbLoggedCall{ordinal, std::vector<std::int32_t>(arguments)});
}

void ResetCallLog()
{
    g_logging = false;
    g_log.clear();
}

}  // namespace toolbox_detail
