#pragma once

// The meter machinery of the processes that have meters (LISPA, KORDE): the host meters that the
// process declares when it creates its controls and answers in GetMeterValues, read through the
// library's meter list, and the editor's meter views that the refresh feeds from that list.
// The process keeps a ProcessMeters with one view ID per host meter, in meter order, calls
// Refresh from its UpdateMeters and FindViews from its AttachView, and writes each fresh value
// with StoreMeterLevel.
//
// Threads: the user-interface thread; Refresh also on the offline thread after an AudioSuite
// buffer.

#include <cstdint>
#include <initializer_list>

#include "platform/library/effect_process.h"

class CPictMeterView;

// The meter list's value for a level v from 0 (empty) to 1 (full scale): trunc(v * 2^31) below
// 1; 1 or more (or NaN) is a clip: -1, the meter's clip byte and the process's clip flag set.
void StoreMeterLevel(CProcess& process, double v, std::int32_t* value, char* clip);

class ProcessMeters {
public:
    static constexpr int kMostMeters = 2;
    // The refresh runs at most once per this many ticks (1/30 s).
    static constexpr std::uint32_t kRefreshTicks = 2;

    // The editor's view IDs, one per host meter (at most kMostMeters); the refresh clock starts
    // now.
    explicit ProcessMeters(std::initializer_list<std::uint32_t> viewIds);

    // At most once per kRefreshTicks: polls the meter list and hands each meter's value to its
    // view, a clip (-1) as full scale.
    void Refresh(CEffectProcess& process);
    // After CProcess::AttachView, attach and detach alike: looks the views up under the root
    // view; an ID without a CPictMeterView gives null. The root view owns them and lives as long
    // as the process, so they stay valid.
    void FindViews(const CProcess& process);

    // The editor's meter view of a meter, null without one.
    CPictMeterView* GetView(int meter) const { return views[meter]; }

private:
    int count = 0;
    std::uint32_t ids[kMostMeters] = {};
    CPictMeterView* views[kMostMeters] = {};
    // Ticks: the last refresh.
    std::uint32_t stamp;
};
