#pragma once

namespace biv {

class RW_DSPObject;

// The model tract of the timbre stage: the measured tract uniformly stretched (scale above 1, a
// longer tract, lower formants) or squeezed (below 1), every area and the stage's output scaled
// by the scale. Scale 1 is the identity map.
//
// Threads: the user-interface thread (the "Vocal Timbre" control).
class Laryne_shape {
public:
    static constexpr int kMaximumSections = 120;

    // Sets the identity map on the engine at once, so that it has a map before any audio.
    explicit Laryne_shape(RW_DSPObject* engine);
    virtual ~Laryne_shape() = default;
    Laryne_shape(const Laryne_shape&) = delete;
    Laryne_shape& operator=(const Laryne_shape&) = delete;

    // x from 0.6 to 1.4 (the control's range): n = trunc(order x) sections, section i taken from
    // the measured position i / x and scaled by x.
    void SetScale(double x);

    int GetSectionCount() const { return n; }
    double GetMultiplier(int i) const { return multipliers[i]; }
    double GetScale() const { return scale; }

private:
    RW_DSPObject* engine; // not owned
    int n = 0;
    double map[kMaximumSections] = {};
    double multipliers[kMaximumSections] = {};
    double scale = 1.0;
};

} // namespace biv
