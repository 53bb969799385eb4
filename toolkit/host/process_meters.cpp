/*
 * Turns meter readings into host values and keeps the editor's meter views in step. Poll reads the
 * process's meters at most once per refresh interval, from whichever thread takes the turn, and
 * publishes what it finds. Refresh, on the user-interface thread, polls too, then hands each newly
 * published value to the view that FindViews found for it.
 */
#include "toolkit/host/process_meters.h"

#include "platform/library/views/plugin_view.h"
#include "platform/toolbox/toolbox.h"
#include "toolkit/dsp/check.h"
#include "toolkit/editor/pict_meter_view.h"

namespace {
constexpr std::int32_t kFullScale = 2147483647;
} // namespace

void StoreMeterLevel(CProcess& process, double v, std::int32_t* value, char* clip)
{
    // The negated test also treats NaN as a clip, because NaN compares false with 1.0.
    if (!(v < 1.0)) {
        *clip = 1;
        process.SetClipFlag(true);
        *value = -1;
    } else {
        *clip = 0;
        *value = static_cast<std::int32_t>(v * 2147483648.0);
    }
}

ProcessMeters::ProcessMeters(std::initializer_list<std::uint32_t> viewIds) : stamp(TbTickCount())
{
    CheckOrThrow(viewIds.size() <= kMostMeters);
    for (const std::uint32_t id : viewIds)
        ids[count++] = id;
}

void ProcessMeters::Refresh(CEffectProcess& process)
{
    Poll(process);
    if (!polled.Take())
        return;
    const Values& found = polled.Current();
    for (int i = 0; i < count; ++i)
        if (views[i] != nullptr)
            views[i]->SetValue(found.values[i] == -1 ? kFullScale : found.values[i]);
}

void ProcessMeters::Poll(CEffectProcess& process)
{
    const std::uint32_t now = TbTickCount();
    if (now < stamp.load(std::memory_order_relaxed) + kRefreshTicks)
        return;
    // Only one thread at a time may poll, and the other simply skips this round.
    if (polling.test_and_set(std::memory_order_acquire))
        return; // the other thread polls
    // Again with the turn held: the other thread may have polled since.
    if (now >= stamp.load(std::memory_order_relaxed) + kRefreshTicks) {
        stamp.store(now, std::memory_order_relaxed);
        Values found;
        char clips[kMostMeters] = {};
        process.PollMeters(found.values, clips);
        polled.Publish(found);
    }
    polling.clear(std::memory_order_release);
}

void ProcessMeters::FindViews(const CProcess& process)
{
    if (CPlugInView* root = process.GetRootView())
        for (int i = 0; i < count; ++i)
            views[i] = dynamic_cast<CPictMeterView*>(root->FindSubviewById(ids[i]));
}
