#pragma once

#include <algorithm>

#include "toolkit/dsp/biquad_filter.h"
#include "toolkit/dsp/delay_ring.h"
#include "toolkit/dsp/voice_kernels.h"

// The pitch tracker of the voice engines. While no period is known, a coarse acquisition on a
// band-limited copy of the voice decimated by 8: sliding lag sums over 76 decimated lags and a dip
// search on them. A period found locks in a fine tracker over the 20 lags around it, whose sums
// slide with every sample and are searched on every fifth; the window shifts by one lag when the
// best lag leaves its centre, and a search at its edge or below the energy floor loses the lock.
// The last period is held for eight periods after the lock is lost.
//
// The engine owns the history the tracker reads (the voice, laid out by a LagHistory indexed by
// the engine's ring position) and hands its windows in; what differs from engine to engine, the
// bounds of the tracked lags, is passed to the constructor. Periods and lags count samples of the
// engine's rate; the acquisition's lags count decimated samples.
//
// Threads: the audio thread, and whoever carries out a reset.
class PitchTracker {
public:
    static constexpr int kAcquisitionDecimation = 8;
    static constexpr int kAcquisitionRingSize = 152;
    static constexpr int kAcquisitionLags = 76;
    static constexpr int kTrackedLags = 20;
    static constexpr int kSearchInterval = 5;
    // A lock puts the acquired period at this index of the tracked window; the window shifts when
    // the best lag leaves the two indexes around it.
    static constexpr int kLockIndex = 10;
    static constexpr int kLowestCentredIndex = 9;
    static constexpr int kHighestCentredIndex = 10;
    // The lowest base lag of the tracked window: at 0 the lags would lose their meaning.
    static constexpr int kMinimumBaseLag = 1;
    // How far a refined period may lie above its window's base lag.
    static constexpr double kPeriodAboveBaseLag = 18.5;
    // A period is held for this many periods after the lock is lost.
    static constexpr double kHeldPeriods = 8.0;

    // The tracker gives up a lock rather than let its window's base lag rise above maximumBaseLag
    // or refine a period above maximumPeriod; a maximumPeriod of maximumBaseLag +
    // kPeriodAboveBaseLag or more drops only the periods of degenerate sums.
    struct Bounds {
        int maximumBaseLag;
        double maximumPeriod;
    };

    // The longest lag of the tracked window at the highest base lag; its sums reach 2 lags + 1
    // samples back.
    static constexpr int LongestLag(int maximumBaseLag) { return maximumBaseLag + kTrackedLags - 1; }

    // The band limit in front of the acquisition, which the engines run on the voice: a high-pass
    // at 30 Hz, Q 0.707, designed for the engine's rate (throws as biQuad_Filter's designs do), then
    // the two low-pass sections of a vocal range (0 soprano, 1 alto/tenor, 2 baritone/bass,
    // 3 instrument; others are clamped to these), whose coefficients do not depend on the rate.
    static void DesignHighPass(biQuad_Filter& highPass, double rate);
    static void LoadLowPass(int range, biQuad_Filter& first, biQuad_Filter& second);

    explicit PitchTracker(Bounds bounds);

    bool Locked() const { return !notLocked; }
    // The tracked period, 0 while none is tracked.
    double Period() const { return period; }
    // The period as the rest of the engine sees it: the last one, held (Hold).
    double HeldPeriod() const { return heldPeriod; }
    int BaseLag() const { return baseLag; }
    // Whether the next acquisition step starts from cleared sums: after a reset and after a lost
    // lock. Engines that restart state of their own with the acquisition ask before the step.
    bool Restarting() const { return restart; }

    // Forgets the period and restarts the acquisition; the hold stays.
    void Reset();
    // A period of the caller's choosing in the place of the tracked one, until a lock or a reset
    // replaces it: for tests of what the engines do with a known steady period.
    void SetPeriod(double p) { period = p; }
    // The held period and its count to 0.
    void ClearHold();

    // Every eighth band-limited sample while unlocked. history[m] is the voice m samples back
    // (LagHistory::History at the ring position), which a lock-in sums over.
    void Acquire(double sample, const double* history)
    {
        if (restart)
            ResetAcquisition();

        const int w = acquisitionPosition;
        acquisitionRing.Write(w, sample);
        acquisitionPosition = w + 1 == kAcquisitionRingSize ? 0 : w + 1;

        // With y(j) the entry j places before w (y(0) the sample f just written): for every lag k,
        // C[k] += f y(k) - y(k) y(2k) and E[k] += f f - y(2k) y(2k), the tracker's slide with a base
        // lag of 0; lag 0 stays 0.
        SlideLagSums(acquisitionEnergy, acquisitionCorrelation, acquisitionRing.History(w),
                     acquisitionRing.EveryOther(w), 0, kAcquisitionLags);

        // The first ten decimated samples after a restart never search.
        if (++acquisitionCount < kFirstSearchCount)
            return;
        // The search limit grows by one lag every two decimated samples.
        const int limit = std::min(kAcquisitionLags - 1, (acquisitionCount - 6) / 2);
        int cursor = 1;
        int dip = 0;
        int estimate = 0;
        if (FindFirstDip(acquisitionEnergy, acquisitionCorrelation, limit, kAnticorrelationThreshold,
                         kDipThreshold - 0.5, kAcquisitionDecimation, kAcquisitionLags, cursor, dip, estimate))
            LockIn(estimate, history);
    }

    // Every sample while locked, after the newest sample was written: the voice's windows at the ring
    // position (LagHistory::History and EveryOther), which must stay valid until the next search.
    // True on the samples that search (every fifth).
    bool Track(const double* history, const double* everyOther)
    {
        // The search is the only reader of the sums: the slides of the samples since the last one
        // run together just before it.
        pendingHistories[pendingSlides] = history;
        pendingEveryOthers[pendingSlides] = everyOther;
        ++pendingSlides;
        if (++trackingCount != kSearchInterval)
            return false;
        SlideAndSearch();
        return true;
    }

    // Every sample, after Acquire or Track: the held period of this sample.
    double Hold()
    {
        if (period != 0.0) {
            holdCount = static_cast<int>(kHeldPeriods * period);
            heldPeriod = period;
        } else {
            if (holdCount == 0)
                heldPeriod = 0.0;
            // Every value below 0 behaves alike; stopping at -1 keeps a long silence from
            // overflowing the count.
            holdCount = std::max(holdCount - 1, -1);
        }
        return heldPeriod;
    }

    // For inspection (the engines' state probes): every value the tracker carries from sample to
    // sample, as visit(name, values, count).
    template <class Visit>
    void VisitState(Visit&& visit) const
    {
        visit("period", &period, 1);
        visit("held period", &heldPeriod, 1);
        visit("acquisition energies", acquisitionEnergy, kAcquisitionLags);
        visit("acquisition correlations", acquisitionCorrelation, kAcquisitionLags);
        visit("tracking energies", trackingEnergy, kTrackedLags);
        visit("tracking correlations", trackingCorrelation, kTrackedLags);
        // Newest first, entry i at History(0)[-i]: the whole ring from the last entry on.
        visit("acquisition ring", acquisitionRing.History(0) - (kAcquisitionRingSize - 1), kAcquisitionRingSize);
    }

private:
    static constexpr int kFirstSearchCount = 11;
    static constexpr double kDipThreshold = 0.034;
    static constexpr double kAnticorrelationThreshold = 0.1;

    void ResetAcquisition();
    void LockIn(int estimate, const double* history);
    // The pending slides, then the search; a window shift reads the newest history.
    void SlideAndSearch();
    void LoseLock();

    Bounds bounds;
    bool notLocked = true;
    bool restart = true;
    int acquisitionCount = 0;
    int acquisitionPosition = 0;
    double period = 0.0;
    double heldPeriod = 0.0;
    int holdCount = 0;
    int baseLag = 0;
    int trackingCount = 0;
    // The samples whose slides of the tracked sums wait for the next search: their windows, oldest
    // first.
    const double* pendingHistories[kSearchInterval] = {};
    const double* pendingEveryOthers[kSearchInterval] = {};
    int pendingSlides = 0;
    double acquisitionEnergy[kAcquisitionLags] = {};      // E[k]: the last 2k decimated samples
    double acquisitionCorrelation[kAcquisitionLags] = {}; // C[k]: the last k, each times k earlier
    double trackingEnergy[kTrackedLags] = {};             // TE[k]: the last 2L samples, L = base lag + k
    double trackingCorrelation[kTrackedLags] = {};        // TC[k]: the last L, each times L earlier
    // The decimated band-limited signal, laid out for the lag sums.
    LagHistory<RingCopies::kAtWrite> acquisitionRing;
};
