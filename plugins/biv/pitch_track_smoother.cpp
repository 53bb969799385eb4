/*
 * Blends each input with a peaking-notch output to strip a periodic wobble, using a weight that
 * starts at 1 and shrinks by the decay factor each step. When the low-passed input leaves the last
 * low-passed value by more than the relative threshold, the weight gains 0.2, capped at 1.
 * Configure designs both filters, the decay and the threshold for the step rate.
 */
#include "plugins/biv/pitch_track_smoother.h"

#include <cmath>

namespace biv {

void PitchTrackSmoother::Configure(float stepRate)
{
    // If a design step below throws, configured stays false and Step keeps returning its input
    // unchanged.
    configured = false;
    rate = stepRate;
    notch.SetSampleRate(static_cast<double>(stepRate));
    notch.DesignPeaking(6.0, 3.0, -40.0);
    notch.ClearState();
    lowPass.SetSampleRate(static_cast<double>(stepRate));
    lowPass.DesignLowPass(static_cast<double>(stepRate) * 0.125, 0.707);
    lowPass.ClearState();
    // The weight halves in 0.2 s of steps; 0.2 enters as a float.
    decay = static_cast<float>(std::pow(0.5, 1.0 / (static_cast<double>(stepRate) * static_cast<double>(0.2f))));
    // At 100 steps per second this is 0.04, so a low-passed move of more than 4% of its own value
    // counts as a jump.
    jumpThreshold = 4.0f / stepRate;
    restart = true;
    configured = true;
}

float PitchTrackSmoother::Step(float x)
{
    if (!configured)
        return x;
    const double wide = static_cast<double>(x);
    if (restart) {
        restart = false;
        weight = 1.0f;
        lastValue = x;
        notch.PresetSteadyState(wide);
        lowPass.PresetSteadyState(wide);
    }
    const float w = weight;
    const double a = notch.Process(wide);
    // w x + (1 - w) a, formed as x minus the rounded correction.
    const float correction = static_cast<float>((wide - a) * static_cast<double>(1.0f - w));
    const float result = x - correction;
    weight = decay * w;
    const double b = lowPass.Process(wide);
    if (std::abs(b - static_cast<double>(lastValue)) > b * static_cast<double>(jumpThreshold)) {
        weight = static_cast<float>(static_cast<double>(weight) + 0.2);
        if (weight > 1.0f)
            weight = 1.0f;
    }
    lastValue = static_cast<float>(b);
    return result;
}

} // namespace biv
