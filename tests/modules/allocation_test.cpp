// Every module, every effect type, loaded as a host loads it: no block of either render form
// allocates or frees, the first included, at any rate, with the controls changing between blocks. The
// program replaces operator new, which the modules' own allocations reach as well.

#include <gtest/gtest.h>

#include <vector>

#include "tests/modules/module_list.h"
#include "tests/support/allocation_counter.h"

namespace {

using namespace module_test;

class EveryType : public testing::TestWithParam<TypeCase> {};

TEST_P(EveryType, RendersAllocateNothing)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const EffectType& type = TypeOf(*module, GetParam().code);
    constexpr int kBlock = 512;
    constexpr int kBlocks = 40;
    for (const int rate : {44100, 96000, 192000}) {
        SCOPED_TRACE(rate);
        Instance instance(module, type);
        instance.SetSampleRate(rate);
        const auto voices = Voices(type.inputChannels, rate, kBlock * kBlocks);
        std::vector<std::vector<float>> out(2, std::vector<float>(kBlock * kBlocks));
        long allocations = 0;
        for (int block = 0; block < kBlocks; ++block) {
            const int start = block * kBlock;
            const float* inputs[2] = {};
            float* outputs[2] = {};
            for (int c = 0; c < type.inputChannels; ++c)
                inputs[c] = voices[static_cast<std::size_t>(c)].data() + start;
            for (int c = 0; c < type.outputChannels; ++c)
                outputs[c] = out[static_cast<std::size_t>(c)].data() + start;
            // Control changes happen on the user-interface side, between the blocks.
            if (block > 0 && block % 4 == 0)
                SetControlsAtRandom(instance, static_cast<unsigned>(block));
            std::int32_t processed = 0;
            std::int32_t status = 0;
            {
                const AllocationCounter counter;
                status = type.IsRealTime() ? instance.RenderRealTime(inputs, outputs, kBlock)
                                           : instance.RenderAudioSuite(inputs, outputs, kBlock, &processed);
                allocations += counter.Count();
            }
            ASSERT_EQ(status, 0) << "block " << block;
        }
        EXPECT_EQ(allocations, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryType, testing::ValuesIn(AllTypes()), TypeCaseName);

} // namespace
