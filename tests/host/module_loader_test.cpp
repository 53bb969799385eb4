/*
 * Tests ModuleLoader over an ordered list of folders. Resolve maps a short name, matched
 * case-insensitively against .dpm files, to the match in the earliest folder; it maps a path to
 * that file if the file exists. ShortNames lists every .dpm file's stem from all folders, and
 * duplicates in different folders both appear. Folders that do not exist, files that are not .dpm
 * and directories ending in .dpm are passed over.
 */
#include "host/module_loader.h"

#include "host/host_error.h"
#include "host/module.h"
#include "tests/host/temporary_folder.h"

#include <gtest/gtest.h>

TEST(ModuleLoader, ShortNamesResolveInSearchOrderIgnoringCase)
{
    TemporaryFolder first, second;
    first.WriteText("laryne.dpm", "");
    second.WriteText("Laryne.dpm", "");
    second.WriteText("biv.dpm", "");
    second.WriteText("notes.txt", "");
    std::filesystem::create_directory(second / "folder.dpm");
    const ModuleLoader loader({first.Path(), second.Path(), first.Path() / "missing"});

    // Both folders hold a match for "LARYNE" under different cases. The first folder in the search
    // list wins.
    EXPECT_EQ(loader.Resolve("LARYNE"), first / "laryne.dpm");
    EXPECT_EQ(loader.Resolve("biv"), second / "biv.dpm");
    EXPECT_FALSE(loader.Resolve("korde"));
    EXPECT_FALSE(loader.Resolve("notes"));
    // folder.dpm is a directory, so it is no module even though its name ends in .dpm.
    EXPECT_FALSE(loader.Resolve("folder"));
    // The names are sorted byte-wise, so uppercase "Laryne" comes before "biv".
    EXPECT_EQ(loader.ShortNames(), (std::vector<std::string>{"Laryne", "biv", "laryne"}));
    EXPECT_EQ(loader.FindAll().size(), 3u);
}

TEST(ModuleLoader, PathsResolveToTheFileItself)
{
    TemporaryFolder folder;
    folder.WriteText("own.dpm", "");
    // With no folders to search, only a path to an existing file resolves.
    const ModuleLoader loader(std::vector<std::filesystem::path>{});
    EXPECT_EQ(loader.Resolve((folder / "own.dpm").string()), folder / "own.dpm");
    EXPECT_FALSE(loader.Resolve((folder / "none.dpm").string()));
    // A bare file name with no folder resolves to nothing, even though it carries the .dpm
    // extension.
    EXPECT_FALSE(loader.Resolve("none.dpm"));
}

TEST(ModuleLoader, AFileThatIsNoModuleFailsToLoadByName)
{
    TemporaryFolder folder;
    folder.WriteText("broken.dpm", "not a shared object");
    try {
        // The file ends in .dpm but holds text. Loading it fails with a Failure whose message
        // contains the file's name.
        Module::Load(folder / "broken.dpm");
        ADD_FAILURE() << "loaded";
    } catch (const HostError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::Failure);
        EXPECT_NE(std::string(error.what()).find("broken.dpm"), std::string::npos) << error.what();
    }
}
