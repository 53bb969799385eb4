// A host that exports SetPlugInOpenAndCloseProcs: its modules hand it their open and close
// procedures while they load and stay closed until it opens them.

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/platform/module_loader.h"

namespace {
OrmaOpenProcedure g_open = nullptr;
OrmaCloseProcedure g_close = nullptr;
} // namespace

extern "C" __attribute__((visibility("default"))) void SetPlugInOpenAndCloseProcs(OrmaOpenProcedure open,
                                                                                   OrmaCloseProcedure close)
{
    g_open = open;
    g_close = close;
}

namespace {

std::int32_t CountTypes(const LoadedModule& module)
{
    std::int32_t count = -1;
    OrmaRoutine routine = nullptr;
    EXPECT_EQ(module.routineDescriptor(ORMA_SEL_COUNT_EFFECT_TYPES, &routine), 0);
    const std::int32_t status = reinterpret_cast<OrmaCountRoutine>(routine)(&count);
    return status == 0 ? count : status;
}

TEST(HostProcedures, TheModuleWaitsForTheHostToOpenIt)
{
    g_open = nullptr;
    LoadedModule module("test_module.dpm");
    ASSERT_NE(g_open, nullptr);
    ASSERT_NE(g_close, nullptr);
    EXPECT_EQ(CountTypes(module), ORMA_STATUS_NO_GROUP) << "not open yet";

    EXPECT_EQ(g_open(), 0);
    EXPECT_EQ(CountTypes(module), 5);
    EXPECT_EQ(module.open(73), 0) << "the exported open counts with the procedure";
    EXPECT_EQ(g_close(), 0);
    EXPECT_EQ(CountTypes(module), 5);
    EXPECT_EQ(module.close(), 0);
    EXPECT_EQ(CountTypes(module), ORMA_STATUS_NO_GROUP);
}

TEST(HostProcedures, AFailedOpenIsNotCountedAndMayBeTriedAgain)
{
    LoadedModule module("faulty_no_memory.dpm", FAULTY_MODULE_DIR);
    EXPECT_EQ(g_open(), ORMA_STATUS_NO_GROUP);
    EXPECT_EQ(module.open(73), ORMA_STATUS_NO_GROUP);
    EXPECT_EQ(g_close(), 0);
    EXPECT_EQ(CountTypes(module), ORMA_STATUS_NO_GROUP);
}

TEST(HostProcedures, UnloadingAnOpenModuleClosesIt)
{
    // Opened twice, an instance alive, and never closed: the unload must free it all (the
    // sanitizer build's leak check watches this).
    LoadedModule module("test_module.dpm");
    ASSERT_EQ(g_open(), 0);
    ASSERT_EQ(g_open(), 0);
    OrmaInstance* instance = nullptr;
    ASSERT_EQ(module.Get<OrmaCreateInstanceRoutine>(ORMA_SEL_CREATE_INSTANCE)(
                  ORMA_FOUR_CHAR_CODE('V', 'l', 't', 'r'), ORMA_FOUR_CHAR_CODE('O', 'T', 's', 't'),
                  ORMA_FOUR_CHAR_CODE('t', 's', 'R', 'T'), &instance),
              0);
}

} // namespace
