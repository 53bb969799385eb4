#pragma once

// Hands the de-esser's gain tables from the user-interface thread, which builds them, to the
// audio thread, which reads them, without a lock and without a torn table: three copies, one
// the user-interface thread writes, one the audio thread reads, and one in between that the two
// swap with one atomic exchange each. Neither side ever waits, and the reader always holds a
// whole table, the newest one published at its last take.
//
// Threads: Back and Publish on the user-interface thread, TakeNewest on the audio thread.

#include <atomic>

namespace lispa {

struct GainTables {
    static constexpr int kEntries = 90;
    // Input level of entry k, linear: falls strictly from 1.0 (0 dB) to 0.0.
    double levelTable[kEntries];
    // Gain for the input level of entry k, linear, within (0, 1].
    double gainTable[kEntries];
};

class GainTableHandover {
public:
    // Set-up: every copy holds `tables`.
    explicit GainTableHandover(const GainTables& tables)
    {
        for (GainTables& slot : slots)
            slot = tables;
    }

    // User-interface thread: the copy to fill before Publish; it holds no particular table.
    GainTables& Back() { return slots[back]; }
    void Publish() { back = middle.exchange(back | kFresh, std::memory_order_acq_rel) & kIndex; }

    // Audio thread: the newest published table, held until the next call.
    const GainTables& TakeNewest()
    {
        if ((middle.load(std::memory_order_relaxed) & kFresh) != 0)
            front = middle.exchange(front, std::memory_order_acq_rel) & kIndex;
        return slots[front];
    }

private:
    static constexpr int kFresh = 4;
    static constexpr int kIndex = 3;

    GainTables slots[3];
    int back = 1;  // user-interface thread's
    int front = 0; // audio thread's
    std::atomic<int> middle{2};
};

} // namespace lispa
