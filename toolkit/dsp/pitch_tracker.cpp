#include "toolkit/dsp/pitch_tracker.h"

#include <algorithm>

namespace {

constexpr double kLockEnergyFloor = 1.65e-5;
constexpr double kTrackEnergyFloor = 1.5e-5;
constexpr double kHighPassFrequency = 30.0;
constexpr double kHighPassQ = 0.707;

// The two low-pass sections of each vocal range: the first section's gain g with b1/g and b2/g,
// then its a1, a2; the second section (b0 = 1) with b1, b2, a1, a2. Independent of the rate.
struct VocalRangeSections {
    double g, firstB1, firstB2, firstA1, firstA2;
    double secondB1, secondB2, secondA1, secondA2;
};

constexpr VocalRangeSections kVocalRangeSections[4] = {
    // soprano
    {0.002505280049, -1.964872284, 0.9977445626, -1.957232488, 0.9645185745,
     -0.1707367593, 0.8922809094, -1.557902992, 0.5763168726},
    // alto/tenor
    {0.001226202369, -1.983318997, 0.9953723307, -1.968999547, 0.9723853541,
     0.4145773157, 0.8396689226, -1.736980772, 0.7473406044},
    // baritone/bass
    {0.0004889589702, -1.972092792, 0.9817490796, -1.978324518, 0.9801972917,
     0.1442709842, 0.666304114, -1.803837973, 0.8082792909},
    // instrument
    {0.003079262467, -1.896738836, 0.9882871816, -1.923410189, 0.9434003218,
     -0.08874350966, 0.8756704418, -1.619070501, 0.6429037668},
};

static_assert(PitchTracker::kTrackedLags % 4 == 0 && PitchTracker::kAcquisitionLags % 4 == 0,
              "the lag kernels work in fours");
static_assert(PitchTracker::kAcquisitionRingSize == 2 * PitchTracker::kAcquisitionLags,
              "the acquisition's sums reach two lags back");

} // namespace

void PitchTracker::DesignHighPass(biQuad_Filter& highPass, double rate)
{
    highPass.SetSampleRate(rate);
    highPass.DesignHighPass(kHighPassFrequency, kHighPassQ);
}

void PitchTracker::LoadLowPass(int range, biQuad_Filter& first, biQuad_Filter& second)
{
    const VocalRangeSections& s = kVocalRangeSections[std::clamp(range, 0, 3)];
    first.SetCoefficients(s.g, s.g * s.firstB1, s.g * s.firstB2, 1.0, s.firstA1, s.firstA2);
    second.SetCoefficients(1.0, s.secondB1, s.secondB2, 1.0, s.secondA1, s.secondA2);
}

PitchTracker::PitchTracker(Bounds bounds_)
    : bounds(bounds_), acquisitionRing(kAcquisitionRingSize, kAcquisitionLags - 1)
{
}

void PitchTracker::Reset()
{
    period = 0.0;
    notLocked = true;
    pendingSlides = 0;
    restart = true;
}

void PitchTracker::ClearHold()
{
    holdCount = 0;
    heldPeriod = 0.0;
}

void PitchTracker::ResetAcquisition()
{
    acquisitionRing.Clear();
    std::fill(std::begin(acquisitionEnergy), std::end(acquisitionEnergy), 0.0);
    std::fill(std::begin(acquisitionCorrelation), std::end(acquisitionCorrelation), 0.0);
    acquisitionCount = 0;
    acquisitionPosition = 0;
    restart = false;
    notLocked = true;
}

void PitchTracker::LockIn(int estimate, const double* history)
{
    const int base = estimate - kLockIndex;
    // The acquisition's longest estimate (608) stays below the engines' bounds; a lower bound
    // refuses the lock.
    if (base > bounds.maximumBaseLag)
        return;
    const double* x = history;
    const double energy = DotProduct(x, x, 2 * base);
    if (energy < kLockEnergyFloor)
        return;

    baseLag = base;
    trackingEnergy[0] = energy;
    FillLagWindow(trackingEnergy, trackingCorrelation, kTrackedLags, x, base);

    // The first search runs at the next sample.
    trackingCount = kSearchInterval - 1;
    pendingSlides = 0;
    notLocked = false;
}

void PitchTracker::SlideAndSearch()
{
    trackingCount = 0;
    SlideLagSumsOver(trackingEnergy, trackingCorrelation, pendingHistories, pendingEveryOthers, pendingSlides, baseLag,
                     kTrackedLags);
    const double* history = pendingHistories[pendingSlides - 1];
    pendingSlides = 0;

    double* TE = trackingEnergy;
    double* TC = trackingCorrelation;

    // The lowest index wins ties.
    int j = FirstSmallestDifference(TE, TC, kTrackedLags);
    if (j == 0 || j == kTrackedLags - 1 || TE[j] < kTrackEnergyFloor) {
        LoseLock();
        return;
    }

    // At most one shift per search; after it j names the same lag in the shifted window.
    if (j < kLowestCentredIndex) {
        if (baseLag - 1 < kMinimumBaseLag) {
            LoseLock();
            return;
        }
        --baseLag;
        ShiftLagWindowDown(TE, TC, kTrackedLags, history, baseLag);
        ++j;
    } else if (j > kHighestCentredIndex) {
        if (baseLag + 1 > bounds.maximumBaseLag) {
            LoseLock();
            return;
        }
        ++baseLag;
        ShiftLagWindowUp(TE, TC, kTrackedLags, history, baseLag);
        --j;
    }

    auto D = [TE, TC](int k) { return 0.5 * TE[k] - TC[k]; };
    const double refined = baseLag + j + 0.5 * (D(j - 1) - D(j + 1)) / (D(j - 1) - 2.0 * D(j) + D(j + 1));
    // Only degenerate sums (a non-finite input) get here with a period outside the window.
    if (!(refined >= kMinimumBaseLag && refined <= bounds.maximumPeriod)) {
        LoseLock();
        return;
    }
    period = refined;
}

void PitchTracker::LoseLock()
{
    notLocked = true;
    restart = true;
    period = 0.0;
}
