/*
 * Checks SafeOutput against a throwaway folder; SafeOutput writes through a temporary file beside
 * the target and moves it into place on Commit. Construction checks the target first. An existing
 * file needs the overwrite flag. A folder, "-" or any path that reaches one of the listed inputs
 * is BadUsage, and a missing parent folder is Failure. Without Commit the temporary goes away and
 * an existing file is untouched, and Commit fails if the target appeared meanwhile. Devices are
 * written in place, and the static Check applies the existence rules without creating anything.
 */
#include "host/safe_output.h"

#include "host/host_error.h"
#include "tests/host/temporary_folder.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the action and returns the kind of the HostError it throws; if nothing is thrown the test
// is marked failed and Failure is returned only so there is a value to compare.
ErrorKind KindOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const HostError& error) {
        return error.Kind();
    }
    ADD_FAILURE() << "no error";
    return ErrorKind::Failure;
}

// Passes the text's bytes without a terminating NUL, so the file holds exactly the string.
void WriteThrough(SafeOutput& output, const std::string& text) { output.Write(text.data(), text.size()); }

}  // namespace

TEST(SafeOutput, CommitMovesTheCompleteFileIntoPlace)
{
    TemporaryFolder folder;
    SafeOutput output(folder / "out.wav", false);
    WriteThrough(output, "rendered");
    EXPECT_EQ(output.TemporaryPath().parent_path(), folder.Path());
    EXPECT_EQ(folder.Names().size(), 1u);  // only the temporary file so far
    output.Commit();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.wav"});
    EXPECT_EQ(folder.ReadText("out.wav"), "rendered");
}

TEST(SafeOutput, WithoutCommitNothingIsLeftAndAnExistingOutputIsUntouched)
{
    TemporaryFolder folder;
    {
        SafeOutput output(folder / "new.wav", false);
        WriteThrough(output, "partial");
    }
    EXPECT_TRUE(folder.Names().empty());

    folder.WriteText("old.wav", "precious");
    {
        SafeOutput output(folder / "old.wav", true);
        WriteThrough(output, "partial");
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"old.wav"});
    EXPECT_EQ(folder.ReadText("old.wav"), "precious");
}

TEST(SafeOutput, ExistingOutputNeedsOverwriteAndKeepsItsMode)
{
    TemporaryFolder folder;
    folder.WriteText("out.wav", "old");
    chmod((folder / "out.wav").c_str(), 0640);
    EXPECT_EQ(KindOf([&] { SafeOutput(folder / "out.wav", false); }), ErrorKind::BadUsage);
    EXPECT_EQ(folder.ReadText("out.wav"), "old");

    SafeOutput output(folder / "out.wav", true);
    WriteThrough(output, "new");
    output.Commit();
    EXPECT_EQ(folder.ReadText("out.wav"), "new");
    struct stat status{};
    ASSERT_EQ(stat((folder / "out.wav").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(SafeOutput, TheInputIsNeverTheOutputByPathOrLink)
{
    TemporaryFolder folder;
    folder.WriteText("in.wav", "input");
    const auto input = folder / "in.wav";
    std::filesystem::create_symlink(input, folder / "soft.wav");
    std::filesystem::create_hard_link(input, folder / "hard.wav");
    const std::vector<std::filesystem::path> outputs{input, folder.Path() / "." / "in.wav", folder / "soft.wav",
                                                     folder / "hard.wav"};
    for (const auto& output : outputs)
        EXPECT_EQ(KindOf([&] { SafeOutput(output, true, {input}); }), ErrorKind::BadUsage) << output;
    EXPECT_EQ(folder.ReadText("in.wav"), "input");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"hard.wav", "in.wav", "soft.wav"}));
}

TEST(SafeOutput, AnOutputThatAppearsWhileWritingIsLeftAlone)
{
    TemporaryFolder folder;
    SafeOutput output(folder / "out.wav", false);
    WriteThrough(output, "rendered");
    folder.WriteText("out.wav", "someone else's");
    EXPECT_EQ(KindOf([&] { output.Commit(); }), ErrorKind::Failure);
    EXPECT_EQ(folder.ReadText("out.wav"), "someone else's");
}

TEST(SafeOutput, FoldersAndMissingFoldersAreRefused)
{
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "sub");
    EXPECT_EQ(KindOf([&] { SafeOutput(folder / "sub", true); }), ErrorKind::BadUsage);
    EXPECT_EQ(KindOf([&] { SafeOutput(folder / "missing" / "out.wav", true); }), ErrorKind::Failure);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"sub"});
}

TEST(SafeOutput, ADeviceIsWrittenInPlaceWithoutOverwriteAndDashIsRefused)
{
    SafeOutput output("/dev/null", false);
    EXPECT_TRUE(output.InPlace());
    EXPECT_TRUE(output.TemporaryPath().empty());
    WriteThrough(output, "rendered");
    output.Commit();
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    EXPECT_EQ(KindOf([&] { SafeOutput("-", true); }), ErrorKind::BadUsage);
    // Check applies the same rules as the constructor, "-" and an existing file without overwrite
    // included, and creates no file.
    EXPECT_EQ(KindOf([&] { SafeOutput::Check("-", true); }), ErrorKind::BadUsage);
    TemporaryFolder folder;
    folder.WriteText("out.wav", "old");
    EXPECT_EQ(KindOf([&] { SafeOutput::Check(folder / "out.wav", false); }), ErrorKind::BadUsage);
    SafeOutput::Check(folder / "out.wav", true);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.wav"});
}

TEST(SafeOutput, TheTemporaryFileNamesItsProcessAndFitsBesideTheLongestName)
{
    TemporaryFolder folder;
    const std::string process = std::to_string(getpid());
    const std::string owner = ".orma-" + process + ".";
    // The room for the output's name in its temporary's (255 bytes at most); the last name puts an
    // accented letter across the cut.
    const std::size_t room = 255 - 1 - owner.size() - 10;
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9";
    for (const std::string& name : {std::string("out.wav"), std::string(251, 'x') + ".wav",
                                    std::string(room - 1, 'y') + accents + ".wav"}) {
        SafeOutput output(folder / name, false);
        const std::string temporary = output.TemporaryPath().filename().string();
        // The y name has room - 1 y bytes and then the two bytes of the first accented letter, so
        // a cut at room would keep half a letter; one byte less is kept and the whole letter is
        // dropped.
        const std::size_t kept = name.size() <= room ? name.size() : name[0] == 'x' ? room : room - 1;
        EXPECT_EQ(temporary.substr(0, kept + 1), "." + name.substr(0, kept));
        EXPECT_EQ(temporary.substr(kept + 1, owner.size()), owner);
        EXPECT_EQ(temporary.size(), kept + 1 + owner.size() + 10);
        EXPECT_TRUE(temporary.ends_with(".tmp"));
        WriteThrough(output, "rendered");
        output.Commit();
        EXPECT_EQ(folder.ReadText(name), "rendered");
    }
}
