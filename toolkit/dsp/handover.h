#pragma once

#include <atomic>
#include <type_traits>

// Hands a set of values that belong together (a filter design, a pair of glottal filters, an
// area map, a table) from the thread that makes it to the thread that uses it, whole: a lock-free
// triple buffer. Three copies: one the writer fills, one the reader holds, and one in between
// that each side swaps with one atomic exchange. Neither side ever waits, and the reader always
// holds one whole set as it was published: the newest whose publication had finished at its last
// take (a set still being written is not yet published), never a mix of two.
//
// Threads: one writer (Publish, PublishMerged, Published) and one reader (Take, Current) at a
// time. Either role may pass from one thread to another where something else orders the two (the
// engine hold of EngineRequests does). Sets flow from the user-interface thread to the audio thread, except the
// meters' peaks, which flow back merged (PublishMerged).
template <class Value>
class Handover {
    static_assert(std::is_trivially_copyable_v<Value>, "a set is copied as plain bytes");

public:
    // Set-up: every copy holds `initial`; the reader finds nothing new until the first Publish.
    explicit Handover(const Value& initial = Value{})
    {
        for (Value& slot : slots)
            slot = initial;
    }
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;

    // Writer: hands `value` over. The writer's new copy starts as the set just published, so that
    // Published can serve a writer that changes one part of a set.
    void Publish(const Value& value)
    {
        slots[back] = value;
        const int published = back;
        back = middle.exchange(back | kFresh, std::memory_order_acq_rel) & kIndex;
        // The reader may be reading the published copy too; both only read it.
        slots[back] = slots[published];
    }
    // Writer: hands over `value` alone when the reader has taken the set last published (or
    // none was published yet), else merge(that set, value), so that a set the reader never took
    // still reaches it inside the next. Whether it was taken is settled by the exchange that
    // publishes: a take that comes between makes the writer make its set again, from `value`
    // alone. That happens at most once, since the reader takes a publication only once.
    template <class Merge>
    void PublishMerged(const Value& value, Merge merge)
    {
        const Value last = slots[back];
        int seen = middle.load(std::memory_order_acquire);
        do
            slots[back] = (seen & kFresh) != 0 ? merge(last, value) : value;
        while (!middle.compare_exchange_strong(seen, back | kFresh, std::memory_order_acq_rel,
                                               std::memory_order_acquire));
        const int published = back;
        back = seen & kIndex;
        slots[back] = slots[published];
    }
    // Writer: the set last published (the initial one before any).
    const Value& Published() const { return slots[back]; }

    // Reader: takes the newest set if one was published since the last take; true when it did.
    bool Take()
    {
        if ((middle.load(std::memory_order_relaxed) & kFresh) == 0)
            return false;
        front = middle.exchange(front, std::memory_order_acq_rel) & kIndex;
        return true;
    }
    // Reader: the set the last Take gave (the initial one before any), unchanged until the next.
    const Value& Current() const { return slots[front]; }

private:
    static constexpr int kFresh = 4;
    static constexpr int kIndex = 3;

    Value slots[3];
    int back = 1;  // writer's
    int front = 0; // reader's
    std::atomic<int> middle{2};
};
