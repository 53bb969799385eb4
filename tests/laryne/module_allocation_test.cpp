// The built laryne.dpm, loaded as a host loads it: after set-up, neither render allocates, at
// any rate and with every control changing between blocks. The program replaces operator new,
// which the module's own allocations reach as well.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/instance.h"
#include "host/module.h"
#include "tests/laryne/test_signals.h"
#include "tests/support/allocation_counter.h"

namespace {

std::filesystem::path LaryneModule()
{
    const char* folder = std::getenv("ORMA_MODULE_DIR");
    return std::filesystem::path(folder != nullptr ? folder : ".") / "laryne.dpm";
}

const EffectType& TypeOf(const Module& module, const char* code)
{
    for (const auto& type : module.EffectTypes())
        if (type.code == (std::uint32_t(code[0]) << 24 | std::uint32_t(code[1]) << 16 | std::uint32_t(code[2]) << 8 |
                          std::uint32_t(code[3])))
            return type;
    throw std::runtime_error("no such type");
}

TEST(ModuleRenders, AllocateNothingAfterSetUp)
{
    const auto module = Module::Load(LaryneModule());
    // The counter sees the module's own allocations: building a process allocates its engine.
    {
        const EffectType& type = TypeOf(*module, "tmNR");
        OrmaInstance* handle = nullptr;
        const AllocationCounter counter;
        module->Require<OrmaCreateInstanceRoutine>(ORMA_SEL_CREATE_INSTANCE)(type.manufacturer, type.product,
                                                                           type.code, &handle);
        EXPECT_GT(counter.Count(), 0);
        module->Require<OrmaInstanceRoutine>(ORMA_SEL_DELETE_INSTANCE)(handle);
    }
    for (const char* code : {"tmNR", "tmAS"}) {
        for (int rate : {44100, 96000, 192000}) {
            Instance instance(module, TypeOf(*module, code));
            instance.SetSampleRate(rate);
            instance.SetValueFromText(2, "30"); // some breath, so that its filter runs too
            const std::vector<float> voice = laryne_test::Vowel(rate / 180.0, 40 * 512, rate);
            std::vector<float> out(voice.size());
            long allocations = 0;
            for (std::size_t start = 0; start < voice.size(); start += 512) {
                const float* inputs[1] = {voice.data() + start};
                float* outputs[1] = {out.data() + start};
                // Control changes happen on the user-interface side, between the blocks.
                const int index = static_cast<int>(start / 512) % 23;
                if (start > 0 && index >= 1)
                    instance.SetValue(index, instance.ToControlValue(index, index <= 5 ? 0.3 : 1.0));
                std::int32_t processed = 0;
                std::int32_t status = 0;
                {
                    const AllocationCounter counter;
                    status = instance.Type().IsRealTime() ? instance.RenderRealTime(inputs, outputs, 512)
                                                          : instance.RenderAudioSuite(inputs, outputs, 512, &processed);
                    allocations += counter.Count();
                }
                ASSERT_EQ(status, 0) << code << " at " << rate;
            }
            EXPECT_EQ(allocations, 0) << code << " at " << rate << " Hz";
        }
    }
}

} // namespace
