#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include "toolkit/dsp/check.h"

// The rings of the voice engines: delay lines, filter states and the tracker's histories. A ring
// keeps copies of the entries that a window reaches across its wrap, so that every window within
// its reach is one contiguous run of memory, and reads like a plain ring indexed modulo its size.
//
// Threads: whoever owns the ring (the audio thread, and whoever carries out a reset).

// When a ring brings its copies up to date. At every write: the writes may come in any order. At
// the wrap: the writer writes in ring order and calls Wrapped() as its position goes round to 0,
// which copies the entries at once instead of at every write; they are final by then, and a window
// reaches across the wrap only in the round after (from a position smaller than its reach).
enum class RingCopies { kAtWrite, kAtWrap };

// Which way the entries run in memory. Oldest first: entry i at data()[i], so that a window
// reaching back from entry i reads data()[i - j]. Newest first: entry i at data()[-i], so that a
// window reaching back from entry i runs forward in memory, At(i)[m] being the entry m places
// before i.
enum class RingOrder { kOldestFirst, kNewestFirst };

// A ring of `size` entries whose windows reach `behind` entries back from any entry and, oldest
// first only, kAhead entries forward: with At(i) the address of entry i (0 <= i < size), the entry
// (i - j) modulo size is At(i)[-j] oldest first and At(i)[j] newest first, for 0 <= j <= behind,
// and the entry (i + j) modulo size is At(i)[j] oldest first, for 0 <= j <= kAhead. Copied at the
// wrap, a window reads the entries no newer than the one it starts from (what a delay line reads).
// The constructor refuses a reach longer than the ring, or as long with copies at the wrap
// (CheckOrThrow). Reads are not checked: a read outside the reach, or from an index outside 0 to
// size - 1, lies outside the ring's storage or reads another entry than the plain ring would; the
// engines keep every read within the reach by their bounds.
template <RingCopies kCopies = RingCopies::kAtWrite, RingOrder kOrder = RingOrder::kOldestFirst, int kAhead = 0>
class DelayRing {
    static_assert(kAhead >= 0);
    static_assert(kAhead == 0 || (kCopies == RingCopies::kAtWrite && kOrder == RingOrder::kOldestFirst),
                  "the entries a window reads ahead are copied as they are written, oldest first");

public:
    DelayRing(int size_, int behind_)
        : size(Checked(size_, behind_)),
          firstCopied(size_ - behind_),
          storage(std::make_unique<double[]>(static_cast<std::size_t>(size_ + behind_ + kAhead))),
          // Oldest first: the copies of the last entries, the entries, the copies of the first.
          // Newest first: entry size - 1 first in memory, entry 0, then the copies of the last
          // entries again, entry size - 1 - k at entry 0's address + 1 + k.
          zero(kOrder == RingOrder::kOldestFirst ? storage.get() + behind_ : storage.get() + size_ - 1),
          copies(Offset(zero, -size_))
    {
    }

    // Entry 0's address.
    double* data() { return zero; }
    const double* data() const { return zero; }
    const double* At(int i) const { return Offset(zero, i); }
    double operator[](int i) const { return *Offset(zero, i); }

    void Write(int i, double value)
    {
        *Offset(zero, i) = value;
        if constexpr (kCopies == RingCopies::kAtWrite) {
            if (i >= firstCopied)
                *Offset(copies, i) = value;
            if constexpr (kAhead > 0) {
                if (i < kAhead)
                    zero[size + i] = value;
            }
        }
    }

    // After the write of entry size - 1, before a window reads across the wrap.
    void Wrapped()
        requires(kCopies == RingCopies::kAtWrap)
    {
        const int behind = size - firstCopied;
        if constexpr (kOrder == RingOrder::kOldestFirst)
            std::copy_n(zero + firstCopied, behind, storage.get());
        else
            std::copy_n(storage.get(), behind, zero + 1);
    }

    // Every entry, the copies included, to 0.
    void Clear() { std::fill_n(storage.get(), 2 * size - firstCopied + kAhead, 0.0); }

private:
    // Entry i's place counted from entry 0's (or from that of its copy).
    static double* Offset(double* entry, int i)
    {
        if constexpr (kOrder == RingOrder::kOldestFirst)
            return entry + i;
        else
            return entry - i;
    }

    static int Checked(int size, int behind)
    {
        // Copied at the wrap, a window as long as the ring would read the entry of the round before
        // at its far end, where a plain ring has the newest: such a ring copies at every write.
        const int longest = kCopies == RingCopies::kAtWrite ? size : size - 1;
        CheckOrThrow(size > 0 && behind >= 0 && behind <= longest && kAhead <= size);
        return size;
    }

    int size;
    int firstCopied; // size - behind: the first entry that has a copy behind entry 0
    std::unique_ptr<double[]> storage;
    double* zero;
    // Entry i's copy lies at Offset(copies, i), for i from firstCopied up.
    double* copies;
};

// The history a bank of lag sums slides over, newest first so that the windows of consecutive lags
// run forward in memory: a ring of `size` entries (an even number), and the same entries split by
// the parity of their index into two half rings, so that x(2L) of consecutive lags L lie side by
// side as well. After Write(i, x) at ring index i: History(i)[m] = x(m), the entry (i - m) modulo
// size, for m up to 2 reach + 2, and EveryOther(i)[L] = x(2L) for L up to reach + 1.
template <RingCopies kCopies>
class LagHistory {
public:
    LagHistory(int size, int reach) : full(size, 2 * reach + 2), halves{{size / 2, reach + 1}, {size / 2, reach + 1}}
    {
        CheckOrThrow(size % 2 == 0);
    }

    const double* History(int i) const { return full.At(i); }
    const double* EveryOther(int i) const { return halves[i & 1].At(i >> 1); }
    // The entry at ring index i.
    double operator[](int i) const { return full[i]; }
    // i from 0 to size - 1.
    void Write(int i, double value)
    {
        full.Write(i, value);
        halves[i & 1].Write(i >> 1, value);
    }
    void Wrapped()
        requires(kCopies == RingCopies::kAtWrap)
    {
        full.Wrapped();
        halves[0].Wrapped();
        halves[1].Wrapped();
    }
    // Every entry, the copies included, to 0.
    void Clear()
    {
        full.Clear();
        halves[0].Clear();
        halves[1].Clear();
    }

private:
    using Ring = DelayRing<kCopies, RingOrder::kNewestFirst>;
    Ring full;
    Ring halves[2];
};
