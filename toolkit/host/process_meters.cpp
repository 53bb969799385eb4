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
    const std::uint32_t now = TbTickCount();
    if (now < stamp + kRefreshTicks)
        return;
    stamp = now;
    std::int32_t values[kMostMeters] = {};
    char clips[kMostMeters] = {};
    process.PollMeters(values, clips);
    for (int i = 0; i < count; ++i)
        if (views[i] != nullptr)
            views[i]->SetValue(values[i] == -1 ? kFullScale : values[i]);
}

void ProcessMeters::FindViews(const CProcess& process)
{
    if (CPlugInView* root = process.GetRootView())
        for (int i = 0; i < count; ++i)
            views[i] = dynamic_cast<CPictMeterView*>(root->FindSubviewById(ids[i]));
}
