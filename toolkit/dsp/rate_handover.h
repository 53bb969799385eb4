#pragma once

#include "toolkit/dsp/handover.h"

// Hands over a set made for one internal rate (a filter designed at it), which the user-interface
// thread makes ahead of the rate change it belongs to: the reader takes it only while it runs at
// that rate, and keeps the set it has until then. A set for a new rate is published before the
// rate is asked for, so the first block at that rate finds it; after two changes in a row the set
// for the rate carried out arrives, and a set for a rate that was given up before it was carried
// out is never taken.
//
// Threads: as Handover: one writer and one reader at a time, the reader being the thread that
// holds the engine, with the rate the engine runs at.
template <class Value>
class RateHandover {
public:
    explicit RateHandover(const Value& initial = Value{}) : handover(Stamped{0.0, initial}) {}

    // Writer: `value`, made for the internal rate `rate`.
    void Publish(double rate, const Value& value) { handover.Publish({rate, value}); }
    // Writer: the set last published.
    const Value& Published() const { return handover.Published().value; }

    // Reader, running at `rate`: the newest set published, when it was made for that rate and not
    // taken before; else null. It stays valid until the next Take.
    const Value* Take(double rate)
    {
        if (handover.Take())
            waiting = true;
        if (!waiting || handover.Current().rate != rate)
            return nullptr;
        waiting = false;
        return &handover.Current().value;
    }

private:
    struct Stamped {
        double rate;
        Value value;
    };

    Handover<Stamped> handover;
    // The newest set taken from the hand-over is not yet given out.
    bool waiting = false;
};
