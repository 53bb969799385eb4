// Control names in-process with the tests' own module.

#include "host/control_lookup.h"

#include "host/host_error.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto path = std::filesystem::path(ORMA_BUILD_MODULE_DIR) / "test_module.dpm";
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "test_module.dpm is not built";
        module = Module::Load(path);
        target = std::make_unique<Instance>(module, module->EffectTypes().front());
    }

    std::shared_ptr<Module> module;
    std::unique_ptr<Instance> target;
};

TEST_F(Controls, EveryVariantOfTheNameListComesBackAsDeclared)
{
    // "Po" is a prefix of "Pol" one character shorter, which looks like "Pol" cut to 2; the
    // repeated "Mute" is declared so.
    const std::vector<std::vector<std::string>> expected{{"Output Gain", "Gain", "Gn"},
                                                         {"Polarity", "Polar", "Pol", "Po"},
                                                         {"Latency", "Ltcy", "Lat"},
                                                         {"Mute", "Mute", "Mt"},
                                                         {"Master Bypass", "Bypass"}};
    ASSERT_EQ(target->Controls().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(target->Controls()[i].names, expected[i]) << "control " << i + 1;
    EXPECT_EQ(&FindControl(*target, "po"), &target->Control(2));
}

}  // namespace
