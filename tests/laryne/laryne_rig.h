#pragma once

#include <algorithm>
#include <vector>

#include "plugins/laryne/area_curves.h"
#include "plugins/laryne/rw_dsp_object.h"
#include "toolkit/dsp/glottal.h"

namespace laryne_test {

using namespace laryne;

// Drives the engine as the LARYNE process does: glottal filters designed by a glottal_subset at
// the engine's internal rate, the tract shape through Area_curves, host blocks cut into chunks
// of at most 1024 samples for the rate adapter.
struct LaryneRig {
    static constexpr int kBlockSize = 1024;

    RW_DSPObject engine;
    glottal_subset glottals;
    Area_curves shape;
    int sourceType = 1;
    int modelType = 1;
    int pulseWidth = 64; // percent

    explicit LaryneRig(double hostRate = 44100.0)
    {
        shape.SetDSPObjects(&engine);
        engine.SetBlockSize(kBlockSize);
        SetHostRate(hostRate);
        shape.SetLength(1.0f);
        shape.SetWidth(1.0f);
        shape.Update();
    }

    void SetHostRate(double rate)
    {
        engine.SetSampleRate(rate, [this](double internalRate) {
            glottals.SetSampleRate(internalRate);
            PushGlottals();
        });
    }

    // The neutral voice: source and model of one type, the model at that type's pulse width.
    void SetNeutralGlottal(int type)
    {
        sourceType = modelType = type;
        pulseWidth = static_cast<int>(glottals.GetRelativeLength(static_cast<short>(type)) * 100.0 + 0.01);
        PushGlottals();
    }

    void PushGlottals()
    {
        engine.SetGlottalFilters(GlottalFilterPair::Design(glottals, sourceType, modelType, pulseWidth * 0.01),
                                 glottals.GetSampleRate());
    }

    // Runs a signal through the rate adapter in host chunks of at most `chunk` samples.
    std::vector<float> Run(const std::vector<float>& input, int chunk = kBlockSize)
    {
        std::vector<float> output(input.size());
        std::vector<float> in(input);
        for (std::size_t start = 0; start < input.size(); start += static_cast<std::size_t>(chunk)) {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(chunk), input.size() - start));
            float* inputs[1] = {in.data() + start};
            float* outputs[1] = {output.data() + start};
            engine.Process(inputs, outputs, n);
        }
        return output;
    }
};

} // namespace laryne_test
