/*
 * Plays back the queued mouse script. The position reads the front sample and turns its raster
 * point into local coordinates by adding the current port's origin. Each button query drops the
 * front sample, remembering its point, and answers the button of the sample that follows.
 */
#include "platform/toolbox/mouse.h"

#include <deque>

#include "platform/toolbox/port.h"
#include "platform/toolbox/toolbox_internal.h"

namespace {

struct MouseSample {
    TbPoint point;
    bool buttonDown;
};

std::deque<MouseSample> g_script;
// Where the pointer rests once the script has run out.
TbPoint g_lastPoint;

}  // namespace

void TbQueueMouseSample(TbPoint point, bool buttonDown)
{
    g_script.push_back(MouseSample{point, buttonDown});
}

void TbClearMouseScript()
{
    g_script.clear();
}

std::size_t TbMouseSamplesLeft()
{
    return g_script.size();
}

void TbMousePosition(TbPoint* out)
{
    const TbPoint raster = g_script.empty() ? g_lastPoint : g_script.front().point;
    const TbPort* port = TbCurrentPort();
    const TbPoint origin = port != nullptr ? port->origin : TbPoint{};
    out->v = toolbox_detail::Saturate16(static_cast<long long>(raster.v) + origin.v);
    out->h = toolbox_detail::Saturate16(static_cast<long long>(raster.h) + origin.h);
    toolbox_detail::LogCall(309, {out->v, out->h});
}

int TbMouseButtonHeld()
{
    if (!g_script.empty()) {
        g_lastPoint = g_script.front().point;
        g_script.pop_front();
    }
    // Example: with [(A, down), (B, up)] the position reads A. The first query drops A and answers
    // 0 from B. A later query empties the script, still answers 0, and the position stays at B.
    const int held = !g_script.empty() && g_script.front().buttonDown ? 1 : 0;
    toolbox_detail::LogCall(497, {held});
    return held;
}

namespace toolbox_detail {

void ResetMouse()
{
    g_script.clear();
    g_lastPoint = TbPoint{};
}

}  // namespace toolbox_detail
