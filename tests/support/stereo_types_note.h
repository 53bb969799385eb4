#pragma once

// BIV's and SORVA's stereo types read the left input only: what `orma render` says of it, and
// what their Master Bypass gives in each form. For the plug-ins' own orma tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/orma_run.h"
#include "tests/support/test_signals.h"

// A note says that the stereo types read the left input only, and how to run each channel. With
// the Master Bypass on, the real-time stereo type writes the left input to both outputs, which a
// note says too, while the offline one gives the input back whole.
inline void ExpectTheStereoTypesSayTheyReadTheLeftInputOnly(const std::string& plugin, const std::vector<float>& voice,
                                                            int rate)
{
    TemporaryFolder folder;
    const std::vector<float> other = laryne_test::Vowel(rate / 200.0, static_cast<int>(voice.size()), rate);
    WriteAudio(folder / "two.wav", Planar{voice, other}, rate);
    const auto render = [&](std::vector<std::string> options) {
        std::vector<std::string> arguments{"render", plugin, "two.wav", "-o", "out.wav", "-f", "--float"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto run = RunOrma(folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run.err;
    };
    const std::string left = "note: two.wav: " + plugin + " ";
    EXPECT_NE(render({}).find(left + "'StAS' reads the left input only: the right channel is not read (--type tmAS "
                                     "runs each channel through its own instance)\n"),
              std::string::npos);
    EXPECT_NE(render({"--realtime"}).find(left + "'StRT' reads the left input only: the right channel is not read "
                                                 "(--type tmNR runs each channel through its own instance)\n"),
              std::string::npos);
    EXPECT_EQ(render({"--type", "tmAS"}).find("left input"), std::string::npos);

    const std::string bypassed = render({"--realtime", "--set", "Master Bypass=on"});
    EXPECT_NE(bypassed.find(left + "'StRT' with Master Bypass on writes the left input to both outputs (the offline "
                                   "types' bypass gives the input back whole)\n"),
              std::string::npos)
        << bypassed;
    const Audio both = ReadAudio(folder / "out.wav");
    ASSERT_EQ(both.samples.size(), 2u);
    EXPECT_EQ(both.samples[0], both.samples[1]);
    EXPECT_GT(laryne_test::Correlation(both.samples[1], voice), 0.99);

    EXPECT_EQ(render({"--set", "Master Bypass=on"}).find("left input"), std::string::npos);
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples, (Planar{voice, other}));
}
