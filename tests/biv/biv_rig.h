#pragma once

#include <algorithm>
#include <vector>

#include "plugins/biv/laryne_shape.h"
#include "plugins/biv/rw_dsp_object.h"
#include "toolkit/dsp/glottal.h"

namespace biv_test {

using namespace biv;

// Mono input, one or two output channels.
struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
};

// Drives the engine as the BIV process does: the shape at scale 1, the "medium" glottal pulse as
// both source and model filter, designed at the engine's internal rate, and host blocks cut into
// chunks of at most 1024 samples for the rate adapter. The controls start where the process's
// parameter record does, except that the timing variation is given in host samples.
template <class Engine = RW_DSPObject>
struct BasicBivRig {
    static constexpr int kBlockSize = 1024;

    Engine engine;
    glottal_subset glottals;
    Laryne_shape shape{&engine};

    explicit BasicBivRig(double hostRate = 44100.0, bool stereoOutput = false) { SetUp(hostRate, stereoOutput); }
    // An engine built for another analysis order (tests of the order's bounds).
    BasicBivRig(double hostRate, bool stereoOutput, int order) : engine(order) { SetUp(hostRate, stereoOutput); }

    void SetUp(double hostRate, bool stereoOutput)
    {
        engine.SetBlockSize(kBlockSize);
        engine.SetStereoInput(false);
        engine.SetStereoOutput(stereoOutput);
        SetHostRate(hostRate);
        engine.SetVocalRange(1);
        engine.SetOriginalLevel(0.0);
        engine.SetInputPan(-100.0);
        engine.SetDoubleLevel(0.0);
        engine.SetOutputPan(100.0);
        engine.SetPitchVariation(10.0f);
        engine.SetVibratoVariation(0.0f);
        engine.SetTimingVariation(static_cast<int>(10.0 * hostRate * 0.001));
    }

    void SetHostRate(double rate)
    {
        engine.SetSampleRate(rate, [this](double internalRate) {
            glottals.SetSampleRate(internalRate);
            const short type = 1;
            engine.SetGlottalFilters(GlottalFilterPair::Design(glottals, type, type, glottals.GetRelativeLength(type)),
                                     internalRate);
        });
    }

    // Runs a mono signal through the rate adapter in host chunks of at most `chunk` samples,
    // calling afterChunk() after each.
    template <class AfterChunk>
    Rendered Run(const std::vector<float>& input, int chunk, AfterChunk afterChunk)
    {
        Rendered out{std::vector<float>(input.size()), std::vector<float>(input.size())};
        std::vector<float> in(input);
        for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(chunk)) {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(chunk), input.size() - start));
            float* inputs[2] = {in.data() + start, nullptr};
            float* outputs[2] = {out.left.data() + start, out.right.data() + start};
            engine.Process(inputs, outputs, n);
            afterChunk();
        }
        return out;
    }
    Rendered Run(const std::vector<float>& input, int chunk = kBlockSize)
    {
        return Run(input, chunk, [] {});
    }
};

using BivRig = BasicBivRig<>;

// Records what the timbre stage returned and the input it was given, sample by sample, from the
// doubling engine's rings, where the production loop leaves them: call Record after each chunk.
class TimbreRecorder : public RW_DSPObject {
public:
    // The samples run since the last call (fewer than a ring's worth).
    void Record()
    {
        while (recorded != ringPosition) {
            recorded = recorded + 1 == kRingSize ? 0 : recorded + 1;
            stage.push_back(synthesisRing[recorded]);
            dithered.push_back(inputRing[recorded]);
        }
    }
    // Record, then forget what was recorded.
    void Restart()
    {
        Record();
        stage.clear();
        dithered.clear();
    }

    std::vector<double> stage;
    std::vector<double> dithered;

private:
    int recorded = 0;
};

} // namespace biv_test
