#pragma once

#include "toolkit/dsp/biquad_filter.h"

namespace biv {

// Takes the vibrato out of a sequence of pitch periods: a -40 dB peaking notch around 6 Hz of
// the sequence, blended with the raw period by a weight that starts at 1 and halves every
// 0.2 s of steps. A jump of the period (a new note) raises the weight again, so the output
// follows the jump and slides back to the notch within about a second.
//
// Single precision, apart from the two filters. The rate is that of the Step calls, in steps per
// second (the doubling engine steps once per 200 internal samples).
//
// Threads: everything on the audio thread, except Configure, which runs wherever the engine's
// rate change is carried out (never under a running block).
class PitchTrackSmoother {
public:
    PitchTrackSmoother() = default;
    virtual ~PitchTrackSmoother() = default;

    // Designs both filters for `rate` steps per second and restarts. Throws the int 0 when 6 Hz
    // is not below half the rate (a rate of 12 or less).
    void Configure(float rate);
    // One step: the period without its vibrato. Before the first Configure, x itself.
    float Step(float x);
    // The next Step starts afresh from its input.
    void Restart() { restart = true; }

    float GetWeight() const { return weight; }

private:
    bool restart = true;
    bool configured = false;
    float rate = 0.0f;
    float weight = 1.0f;
    float decay = 0.0f;
    float lastValue = 0.0f;
    float jumpThreshold = 0.0f;
    biQuad_Filter notch;
    biQuad_Filter lowPass; // for the jump detection
};

} // namespace biv
