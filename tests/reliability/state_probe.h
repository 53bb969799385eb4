#pragma once

// What the engine-state probes report: every field that holds a subnormal or non-finite value,
// how many such values and the first of them. Probes derive from an engine to read its protected
// state and walk it into a StateReport.

#include <atomic>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/reliability.h"
#include "toolkit/dsp/biquad_filter.h"
#include "toolkit/dsp/downsample_dsp.h"

namespace reliability {

class StateReport {
public:
    template <class T>
    void Values(const char* name, const T* v, std::size_t n)
    {
        std::size_t bad = 0;
        double first = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = static_cast<double>(v[i]);
            if (!std::isfinite(x) || IsSubnormal(v[i])) {
                if (bad++ == 0)
                    first = x;
            }
        }
        if (bad > 0)
            faults << name << ": " << bad << " (" << first << "); ";
    }
    void One(const char* name, double v) { Values(name, &v, 1); }
    void Atomics(const char* name, const std::atomic<double>* a, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i)
            One(name, a[i].load());
    }
    void Filter(const char* name, const biQuad_Filter& f)
    {
        const double s[] = {f.x1, f.x2, f.y1, f.y2};
        Values(name, s, 4);
    }
    // Empty when every value walked is sound.
    std::string Text() const { return faults.str(); }

private:
    std::ostringstream faults;
};

// The rate adapter's own state, reachable from any engine built on it.
template <class Engine>
class AdapterProbe : public Engine {
public:
    using Engine::Engine;

    void WalkAdapter(StateReport& report) const
    {
        report.Values("rate adapter cascades", &this->state[0][0][0][0], sizeof this->state / sizeof(double));
        for (const float* buffer : this->work)
            report.Values("rate adapter work buffers", buffer, static_cast<std::size_t>(this->capacity));
    }
};

// A second of voice, then a fifth of a second each of full-scale noise and of a voice with every
// kind of bad sample: the burst the voice engines' probes feed before their long silence.
inline std::vector<float> VoiceThenBursts(int rate)
{
    std::vector<float> head = CachedVoices(1, rate, rate)[0];
    for (const char* burst : {"full-scale noise", "voice with every kind of bad sample"}) {
        const Channels part = HostileSignal(burst).make(1, rate, rate / 5);
        head.insert(head.end(), part[0].begin(), part[0].end());
    }
    return head;
}

} // namespace reliability
