#pragma once

// The meter machinery of the processes that have meters (LISPA, KORDE): the host meters that the
// process declares when it creates its controls and answers in GetMeterValues, read through the
// library's meter list, and the editor's meter views that the refresh feeds from that list.
// The process keeps a ProcessMeters with one view ID per host meter, in meter order, calls
// Refresh from its idle calls, Poll after each offline buffer and FindViews from its AttachView,
// and writes each fresh value with StoreMeterLevel.
//
// Threads: the user-interface thread, which alone touches the views; Poll also on the offline
// thread, whose values cross to the user-interface thread on a hand-over.

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "platform/library/effect_process.h"
#include "toolkit/dsp/handover.h"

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

    // User-interface thread: Poll, then hands the values of the newest poll, this thread's or
    // the offline thread's, to the views, a clip (-1) as full scale.
    void Refresh(CEffectProcess& process);
    // At most once per kRefreshTicks, counted across both threads: polls the meter list, which
    // keeps the host's meter values and clip flags current, and keeps the values for the views.
    void Poll(CEffectProcess& process);
    // After CProcess::AttachView, attach and detach alike: looks the views up under the root
    // view; an ID without a CPictMeterView gives null. The root view owns them and lives as long
    // as the process, so they stay valid.
    void FindViews(const CProcess& process);

    // The editor's meter view of a meter, null without one.
    CPictMeterView* GetView(int meter) const { return views[meter]; }

private:
    struct Values {
        std::int32_t values[kMostMeters] = {};
    };

    int count = 0;
    std::uint32_t ids[kMostMeters] = {};
    CPictMeterView* views[kMostMeters] = {};
    // Ticks: the last poll.
    std::atomic<std::uint32_t> stamp;
    // Held by the thread that polls, which so orders the two threads' turns as writer of `polled`.
    std::atomic_flag polling = ATOMIC_FLAG_INIT;
    // From whichever thread polled to the user-interface thread.
    Handover<Values> polled;
};
