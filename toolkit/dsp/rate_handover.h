#pragma once

#include <cstdint>

#include "toolkit/dsp/handover.h"

// Hands over a set made for one internal rate (a filter designed at it), which the user-interface
// thread makes ahead of the rate change it belongs to: the reader takes it only while it runs at
// that rate, and keeps the set it has until then. A set for a new rate is published before the
// rate is asked for, so that the block that carries the rate out finds it. Rate changes can come
// faster than blocks, and the rate a block carries out may already have been followed by the next
// one's set: each publication therefore carries the newest set of the rate before as well, so
// that of two changes in a row the rate carried out finds its own set, whichever of the two it
// is. A reader finds none for its rate only where two more changes followed that rate before its
// take, or where the set comes after the rate; Holds tells it so. A set is given out once; one for
// a rate that was given up before it was carried out is never taken.
//
// Threads: as Handover: one writer and one reader at a time, the reader being the thread that
// holds the engine, with the rate the engine runs at.
template <class Value>
class RateHandover {
public:
    // The initial set serves every rate until the reader is given one.
    explicit RateHandover(const Value& initial = Value{})
        : handover(Sets{{0.0, 0, initial}, {0.0, 0, initial}})
    {
    }

    // Writer: `value`, made for the internal rate `rate`.
    void Publish(double rate, const Value& value)
    {
        const Sets& last = handover.Published();
        const Stamped& before = last.newest.rate == rate ? last.before : last.newest;
        handover.Publish({{rate, ++serial, value}, before});
    }
    // Writer: the set last published.
    const Value& Published() const { return handover.Published().newest.value; }

    // Reader, running at `rate`: the newest set published for that rate, when the reader was not
    // given it before; else null. It stays valid until the next Take.
    const Value* Take(double rate)
    {
        handover.Take();
        const Sets& sets = handover.Current();
        const Stamped& set = sets.newest.rate == rate ? sets.newest : sets.before;
        if (set.serial == 0 || set.rate != rate || set.serial == givenSerial)
            return nullptr;
        givenSerial = set.serial;
        givenRate = rate;
        return &set.value;
    }
    // Reader: whether the set it was given last was made for `rate` (the initial set serves
    // every rate).
    bool Holds(double rate) const { return givenSerial == 0 || givenRate == rate; }

private:
    struct Stamped {
        double rate;
        // 1 for the first publication, one more for each after; 0 for the initial set.
        std::uint64_t serial;
        Value value;
    };
    // The newest set, and the newest of another rate published before it.
    struct Sets {
        Stamped newest;
        Stamped before;
    };

    Handover<Sets> handover;
    // Writer's.
    std::uint64_t serial = 0;
    // Reader's: the set given out last.
    std::uint64_t givenSerial = 0;
    double givenRate = 0.0;
};
