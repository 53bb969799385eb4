// Every module, every effect type: the output of each fixed case has the digest its plug-in's
// folder keeps. A change meant to move the audio renews the file with module_output_digests.

#include <gtest/gtest.h>

#include "tests/modules/output_digests.h"

namespace {

using namespace module_test;

class EveryType : public testing::TestWithParam<TypeCase> {};

TEST_P(EveryType, OutputHasTheKeptDigest)
{
    const auto module = LoadPlugin(GetParam().plugin);
    const auto file = output_digest::DigestFile(GetParam().plugin);
    const auto kept = output_digest::ReadDigests(file);
    ASSERT_FALSE(kept.empty()) << file << " holds no digests: write it with module_output_digests write";
    for (const output_digest::Case& c : output_digest::Cases(*module)) {
        if (c.type != GetParam().code)
            continue;
        const auto line = kept.find(c.Key());
        ASSERT_NE(line, kept.end()) << file << " has no line for " << c.Key();
        EXPECT_EQ(output_digest::DigestText(output_digest::Digest(output_digest::Render(module, c))), line->second)
            << c.Key();
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, EveryType, testing::ValuesIn(AllTypes()), TypeCaseName);

} // namespace
