// Level Matching on recorded voices (alsa-utils' spoken channel names, which scripts/deps.sh
// installs): it holds the output at the input's level where the model voice changes the level,
// and leaves the neutral setting's output the input, aligned by the latency.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "host/audio_reader.h"
#include "tests/laryne/laryne_rig.h"

namespace {

using laryne_test::LaryneRig;

const char* kVoiceFolder = "/usr/share/sounds/alsa";

// Every spoken recording (48000 Hz, mono); Noise.wav is no voice.
std::vector<std::vector<float>> RecordedVoices()
{
    std::vector<std::vector<float>> voices;
    for (const auto& entry : std::filesystem::directory_iterator(kVoiceFolder)) {
        if (entry.path().extension() != ".wav" || entry.path().filename() == "Noise.wav")
            continue;
        AudioFileReader reader(entry.path().string());
        std::vector<float> samples;
        float block[4096];
        float* channels[1] = {block};
        for (int n; (n = reader.Read(channels, 4096)) > 0;)
            samples.insert(samples.end(), block, block + n);
        voices.push_back(std::move(samples));
    }
    return voices;
}

// 44100 Hz from 48000 Hz by linear interpolation: the neutral resynthesis needs no better.
std::vector<float> To44100(const std::vector<float>& voice)
{
    std::vector<float> out(voice.size() * 147 / 160);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double position = static_cast<double>(n) * 160.0 / 147.0;
        const auto i = static_cast<std::size_t>(position);
        const double next = i + 1 < voice.size() ? static_cast<double>(voice[i + 1]) : 0.0;
        out[n] = static_cast<float>(static_cast<double>(voice[i]) + (next - static_cast<double>(voice[i])) * (position - static_cast<double>(i)));
    }
    return out;
}

double Energy(const std::vector<float>& x, std::size_t from = 0)
{
    double sum = 0.0;
    for (std::size_t n = from; n < x.size(); ++n)
        sum += static_cast<double>(x[n]) * static_cast<double>(x[n]);
    return sum;
}

class LevelMatching : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kVoiceFolder))
            FAIL() << kVoiceFolder << " is missing (Debian package alsa-utils)";
        voices = RecordedVoices();
        ASSERT_FALSE(voices.empty());
    }

    std::vector<std::vector<float>> voices;
};

TEST_F(LevelMatching, NeutralSettingStillGivesBackTheAlignedInput)
{
    for (const double rate : {44100.0, 48000.0}) {
        double signal = 0.0;
        double error = 0.0;
        for (const auto& recorded : voices) {
            const std::vector<float> voice = rate == 48000.0 ? recorded : To44100(recorded);
            LaryneRig rig(rate);
            rig.engine.SetLevelMatching(true);
            const std::vector<float> out = rig.Run(voice);
            const auto latency = static_cast<std::size_t>(rig.engine.GetLatency());
            for (std::size_t n = latency; n < out.size(); ++n) {
                const double x = voice[n - latency];
                signal += x * x;
                error += (static_cast<double>(out[n]) - x) * (static_cast<double>(out[n]) - x);
            }
        }
        EXPECT_GT(10.0 * std::log10(signal / error), 100.0) << rate << " Hz";
    }
}

// The level over all the voices, output against input, in dB; `limited` counts output samples at
// the engine's limit.
double LevelChange(const std::vector<std::vector<float>>& voices, int type, int pulseWidth, bool matching,
                   int* limited)
{
    double in = 0.0;
    double out = 0.0;
    for (const auto& voice : voices) {
        LaryneRig rig(48000.0);
        rig.modelType = type;
        rig.pulseWidth = pulseWidth;
        rig.PushGlottals();
        rig.engine.SetLevelMatching(matching);
        const std::vector<float> output = rig.Run(voice);
        in += Energy(voice);
        out += Energy(output);
        for (const float o : output)
            *limited += std::abs(o) >= 0.99999f;
    }
    return 10.0 * std::log10(out / in);
}

// The envelopes follow the average magnitude where the voice is loud, so a buzzier model voice
// ("soft", "intense") keeps more power than the input's: matching then brings the level nearer
// the input's without reaching it. "medium" and "loud" come within 1 dB.
TEST_F(LevelMatching, HoldsTheLevelOfTheInput)
{
    const char* names[] = {"soft", "medium", "loud", "intense"};
    for (int type = 0; type < 4; ++type) {
        for (const int width : {30, 64, 100}) {
            SCOPED_TRACE(std::string(names[type]) + " at pulse width " + std::to_string(width));
            int limited = 0;
            const double off = LevelChange(voices, type, width, false, &limited);
            limited = 0;
            const double on = LevelChange(voices, type, width, true, &limited);
            EXPECT_LE(std::abs(on), std::abs(off) + 0.05);
            if ((type == 1 || type == 2) && limited == 0) {
                EXPECT_LT(std::abs(on), 1.0) << "without matching " << off << " dB";
            }
        }
    }
}

} // namespace
