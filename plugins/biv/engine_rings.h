#pragma once

#include <algorithm>
#include <memory>

// The rings of the BIV engine. Each keeps a copy of the entries that a window reaches across
// its wrap, so that every window is one contiguous run of memory. The writer writes the entries
// in ring order and calls Wrapped() as the ring position goes round to 0, which refreshes that
// copy at once instead of at every write: the copied entries are final by then, and a window
// reaches across the wrap only in the round after (from a position smaller than its reach).
//
// Threads: the audio thread, and whoever carries out a reset (Clear).
namespace biv {

// A ring of `size` entries whose last `guard` entries are repeated just before entry 0:
// data()[i - j] is entry (i - j) modulo size for 0 <= i < size and 0 <= j <= guard.
class WrappingRing {
public:
    WrappingRing(int size_, int guard_)
        : size(size_), guard(guard_), storage(std::make_unique<double[]>(static_cast<std::size_t>(guard_ + size_))),
          entries(storage.get() + guard_)
    {
    }

    double* data() { return entries; }
    const double* data() const { return entries; }
    double operator[](int i) const { return entries[i]; }
    // i from 0 to size - 1.
    void Write(int i, double value) { entries[i] = value; }
    void Wrapped() { std::copy_n(entries + size - guard, guard, storage.get()); }
    // Every entry, the copy included, to 0.
    void Clear() { std::fill_n(storage.get(), guard + size, 0.0); }

private:
    int size;
    int guard;
    std::unique_ptr<double[]> storage;
    double* entries;
};

// The history a bank of lag sums slides over (laryne::SlideLagSums), newest first: a ring of
// `size` entries (an even number), and the same entries split by the parity of their index into
// two half rings. After Write(i, x) at ring index i: History(i)[m] = x(m), the entry (i - m)
// modulo size, for m up to 2 reach + 1, and EveryOther(i)[L] = x(2L) for L up to reach.
class WrappingLagHistory {
public:
    WrappingLagHistory(int size, int reach) : full(size, 2 * reach + 2), halves{{size / 2, reach + 1}, {size / 2, reach + 1}} {}

    const double* History(int i) const { return full.newest - i; }
    const double* EveryOther(int i) const { return halves[i & 1].newest - (i >> 1); }
    // The entry at ring index i.
    double operator[](int i) const { return full.newest[-i]; }
    // i from 0 to size - 1.
    void Write(int i, double value)
    {
        full.newest[-i] = value;
        halves[i & 1].newest[-(i >> 1)] = value;
    }
    void Wrapped()
    {
        full.Wrapped();
        halves[0].Wrapped();
        halves[1].Wrapped();
    }
    // Every entry, the copies included, to 0.
    void Clear()
    {
        for (Ring* ring : {&full, &halves[0], &halves[1]})
            std::fill_n(ring->storage.get(), ring->size + ring->copied, 0.0);
    }

private:
    // Entry i lives at newest[-i], so entry size - 1 comes first in memory; the `copied` entries
    // from size - 1 down follow the newest again, entry size - 1 - k at newest[1 + k].
    struct Ring {
        Ring(int size_, int copied_)
            : size(size_), copied(copied_), storage(std::make_unique<double[]>(static_cast<std::size_t>(size_ + copied_))),
              newest(storage.get() + size_ - 1)
        {
        }
        void Wrapped() { std::copy_n(storage.get(), copied, storage.get() + size); }
        int size;
        int copied;
        std::unique_ptr<double[]> storage;
        double* newest;
    };

    Ring full;
    Ring halves[2];
};

} // namespace biv
