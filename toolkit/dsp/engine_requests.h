#pragma once

#include <atomic>

// Lets the user-interface thread write engine state (a reset, a new rate, a new voice count:
// whatever rewrites what a block works on) while no block runs, and neither thread ever waits.
// The engine is held by one thread at a time; holding is one exchange that fails instead of
// blocking. A request posted while no block runs is carried out at once, on the user-interface
// thread, which holds the engine meanwhile; one posted while a block runs stays pending, and the
// audio thread carries it out at the start of its next block. A block that finds the engine held
// by the user-interface thread must leave the engine alone (the engine's busy behaviour).
//
// Requests are bits of the engine's own choosing; what a request needs (a rate, say) goes in an
// atomic field written before the request is posted. Sets of values that a block only reads
// (designs, tables) cross on a hand-over instead (handover.h).
//
// Threads: Post on the user-interface thread; BeginBlock and EndBlock on the audio thread.
class EngineRequests {
public:
    // User-interface thread: adds `bits` to the pending requests and carries out everything
    // pending through carryOut(bits) if no block is running. A request posted while a block runs
    // waits for the next block.
    template <class CarryOut>
    void Post(unsigned bits, CarryOut&& carryOut)
    {
        pending.fetch_or(bits, std::memory_order_release);
        if (TryHold()) {
            Take(carryOut);
            Release();
        }
    }

    // Audio thread, at the start of a block: false while the user-interface thread holds the
    // engine; otherwise carries out what is pending, and the block runs until EndBlock.
    template <class CarryOut>
    bool BeginBlock(CarryOut&& carryOut)
    {
        if (!TryHold())
            return false;
        Take(carryOut);
        return true;
    }

    // Audio thread, after a block that BeginBlock let run.
    void EndBlock() { Release(); }

    // Any thread: holds the engine if nobody else does. Tests use it to stand in for a thread.
    bool TryHold() { return !held.exchange(true, std::memory_order_acq_rel); }
    void Release() { held.store(false, std::memory_order_release); }

private:
    template <class CarryOut>
    void Take(CarryOut& carryOut)
    {
        if (const unsigned bits = pending.exchange(0, std::memory_order_acq_rel))
            carryOut(bits);
    }

    std::atomic<unsigned> pending{0};
    std::atomic<bool> held{false};
};
