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
// Threads: one writer (Publish, Published) and one reader (Take, Current) at a time. Either role
// may pass from one thread to another where something else orders the two (the engine hold of
// EngineRequests does). Sets flow from the user-interface thread to the audio thread, except the
// meters' peaks, which flow back.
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
