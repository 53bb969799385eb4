#pragma once

#include <algorithm>

// The map from the measured vocal tract to the model tract that a voice engine re-synthesises
// through, as the user-interface thread hands it to the audio thread (handover.h): model section
// i takes the measured area at positions[i] (in measured sections, fractional) times
// multipliers[i], and the engine's output is scaled by gain.
template <int kMaximumSections>
struct AreaMap {
    int count = 0;
    double positions[kMaximumSections] = {};
    double multipliers[kMaximumSections] = {};
    double gain = 1.0;

    // n sections (held to 0..limit), each position held to 0..limit (a NaN reads as 0); limit is
    // at most kMaximumSections.
    static AreaMap Of(int n, const double* map, const double* multipliers, double gain, int limit)
    {
        AreaMap m;
        m.count = std::clamp(n, 0, limit);
        for (int i = 0; i < m.count; ++i) {
            // The resampling reads measured areas k and k + 1, k = trunc(position).
            const double position = map[i];
            m.positions[i] = position >= 0.0 ? std::min(position, static_cast<double>(limit)) : 0.0;
            m.multipliers[i] = multipliers[i];
        }
        m.gain = gain;
        return m;
    }
};
