/*
 * Checks that ModuleFileProblem returns nothing for a whole module file and a message for a
 * damaged one, and that Module::Load reports that message with the file's path. ModuleLayout reads
 * a built module and uses its ELF program and section headers to find two offsets: one inside the
 * second loadable segment and one inside a section past every segment. The test cuts copies of the
 * file at those offsets and at header boundaries, and corrupts header fields with Put. It then
 * compares the start of each problem with the expected text.
 */
#include "host/module_file.h"

#include "host/host_error.h"
#include "host/module.h"
#include "tests/host/temporary_folder.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <fstream>
#include <algorithm>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Sizes the buffer from file_size first, so a single read fills it.
Bytes ReadBytes(const std::filesystem::path& path)
{
    Bytes bytes(std::filesystem::file_size(path));
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Overwrites the bytes at `offset` with `value`'s.
template <class Value>
void Put(Bytes& bytes, std::size_t offset, Value value)
{
    // Comparing offset first keeps bytes.size() - offset from wrapping. A write that would pass
    // the end becomes a test failure rather than a crash, and the bytes stay as they were.
    if (offset > bytes.size() || sizeof value > bytes.size() - offset) {
        ADD_FAILURE() << "no byte " << offset << " in " << bytes.size();
        return;
    }
    std::copy_n(reinterpret_cast<const unsigned char*>(&value), sizeof value, bytes.begin() + static_cast<long>(offset));
}

// Copies the record out with memcpy, so a header at any offset needs no alignment in the buffer.
// The caller keeps offset + sizeof(Record) within the bytes.
template <class Record>
Record At(const Bytes& bytes, std::uint64_t offset)
{
    Record record;
    std::memcpy(&record, bytes.data() + offset, sizeof record);
    return record;
}

// A built module, whole, and the places in it where a cut lands in each part.
struct ModuleLayout {
    Bytes bytes;
    Elf64_Ehdr header{};
    std::uint64_t loadableSegment = 0;  // inside the second loadable segment
    std::uint64_t unloadedSection = 0;  // inside a section past the last segment (symbols, ...)

    explicit ModuleLayout(const std::filesystem::path& path) : bytes(ReadBytes(path))
    {
        header = At<Elf64_Ehdr>(bytes, 0);
        int loads = 0;
        std::uint64_t segmentsEnd = 0;
        // segmentsEnd becomes the furthest file byte that any program header covers, of any type.
        // Sections starting there or later are in no segment.
        for (int i = 0; i < header.e_phnum; ++i) {
            const auto segment = At<Elf64_Phdr>(bytes, header.e_phoff + i * header.e_phentsize);
            segmentsEnd = std::max<std::uint64_t>(segmentsEnd, segment.p_offset + segment.p_filesz);
            // Only the second PT_LOAD counts. Its midpoint, p_offset + p_filesz / 2, is a cut that
            // falls inside loaded bytes.
            if (segment.p_type == PT_LOAD && ++loads == 2)
                loadableSegment = segment.p_offset + segment.p_filesz / 2;
        }
        for (int i = 0; i < header.e_shnum; ++i) {
            const auto section = At<Elf64_Shdr>(bytes, header.e_shoff + i * header.e_shentsize);
            // The first qualifying section wins, because unloadedSection is still 0 only until it
            // is set. A section must have bytes in the file and more than 16 of them, so that its
            // midpoint falls strictly inside it.
            if (section.sh_type != SHT_NOBITS && section.sh_offset >= segmentsEnd && section.sh_size > 16 &&
                unloadedSection == 0)
                unloadedSection = section.sh_offset + section.sh_size / 2;
        }
    }

    // Keeps the first `size` bytes, as a file truncated there would be.
    Bytes Cut(std::uint64_t size) const { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(size)); }
};

}  // namespace

TEST(ModuleFile, AFileCutAnywhereOrNoSharedObjectIsNamedAndAWholeOneIsNot)
{
    const auto path = std::filesystem::path(ORMA_TEST_MODULE_DIR) / "test_module.dpm";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no " << path;
    const ModuleLayout module(path);
    // These preconditions keep each cut inside the part its case names. The segment cut lies past
    // the program headers, and the section cut lies past the segment cut but before the section
    // headers at e_shoff.
    ASSERT_GT(module.loadableSegment, module.header.e_phoff + module.header.e_phnum * module.header.e_phentsize);
    ASSERT_GT(module.unloadedSection, module.loadableSegment);
    ASSERT_LT(module.unloadedSection, module.header.e_shoff);
    EXPECT_EQ(ModuleFileProblem(module.bytes), std::nullopt);

    const auto& h = module.header;
    Bytes relocatable = module.bytes;
    // Changes only e_type, to ET_REL. The expected message reports this as "ELF type 1".
    Put(relocatable, offsetof(Elf64_Ehdr, e_type), std::uint16_t{ET_REL});
    Bytes farHeaders = module.bytes;
    // With e_phoff near the top of 64 bits, adding the headers' size would overflow. The expected
    // message reports the reach as 18446744073709551615, the largest 64-bit value.
    Put(farHeaders, offsetof(Elf64_Ehdr, e_phoff), std::uint64_t{UINT64_MAX - 8});
    Bytes longSection = module.bytes;
    // Section 1's header sits one e_shentsize past e_shoff. Its size becomes the whole file's
    // length, so from any nonzero offset it reaches past the end.
    Put(longSection, h.e_shoff + h.e_shentsize + offsetof(Elf64_Shdr, sh_size), std::uint64_t{module.bytes.size()});
    const std::string text = "#!/bin/sh\necho not a module\n";

    const std::string at = "cut short at ";
    const struct {
        const char* where;
        Bytes bytes;
        std::string problem;  // the start of it
    } cases[] = {
        {"empty", {}, "empty file"},
        {"not ELF", Bytes(text.begin(), text.end()), "not a shared object (no ELF header)"},
        {"in the magic", module.Cut(3), "not a shared object (no ELF header)"},
        {"in the ELF header", module.Cut(40), at + "40 bytes: its ELF header takes 64"},
        {"in the program headers", module.Cut(h.e_phoff + h.e_phentsize + 3),
         at + std::to_string(h.e_phoff + h.e_phentsize + 3) + " bytes: its program headers reach byte " +
             std::to_string(h.e_phoff + h.e_phnum * h.e_phentsize)},
        {"in a loadable segment", module.Cut(module.loadableSegment),
         at + std::to_string(module.loadableSegment) + " bytes: segment "},
        // The section headers come last, so a cut there is a cut in them too.
        {"in a section past the segments", module.Cut(module.unloadedSection),
         at + std::to_string(module.unloadedSection) + " bytes: its section headers reach byte "},
        {"a section past the end", longSection, at + std::to_string(module.bytes.size()) + " bytes: section 1 reaches"},
        {"in the section headers", module.Cut(h.e_shoff + 5),
         at + std::to_string(h.e_shoff + 5) + " bytes: its section headers reach byte " +
             std::to_string(module.bytes.size())},
        {"one byte short", module.Cut(module.bytes.size() - 1), at},
        {"relocatable object", relocatable, "not a shared object (ELF type 1)"},
        {"program headers past any size", farHeaders, at + std::to_string(module.bytes.size()) +
                                                          " bytes: its program headers reach byte 18446744073709551615"},
    };
    for (const auto& c : cases) {
        const auto problem = ModuleFileProblem(c.bytes);
        ASSERT_TRUE(problem) << c.where;
        // rfind from position 0 succeeds only at 0, so this checks that the problem begins with
        // the expected text and allows more after it.
        EXPECT_EQ(problem->rfind(c.problem, 0), 0u) << c.where << ": " << *problem;
    }
    // The loop asserted that this case has a problem, so the dereference has a value. Beyond the
    // shared prefix, the message marks the segment as loadable.
    const auto loadable = ModuleFileProblem(module.Cut(module.loadableSegment));
    EXPECT_NE(loadable->find("(loadable) reaches byte"), std::string::npos) << *loadable;

    // Loading one fails with the file's name instead of mapping it.
    TemporaryFolder folder;
    {
        std::ofstream cut(folder / "cut.dpm", std::ios::binary);
        // The file holds only the module's first 5000 bytes.
        cut.write(reinterpret_cast<const char*>(module.bytes.data()), 5000);
    }
    // Reading a path gives the same problem as passing the same bytes.
    EXPECT_EQ(ModuleFileProblem(folder / "cut.dpm"), ModuleFileProblem(module.Cut(5000)));
    try {
        Module::Load(folder / "cut.dpm");
        ADD_FAILURE() << "loaded";
    } catch (const HostError& error) {
        // Load's message is "cannot load module", the path, a colon, then the problem itself.
        EXPECT_EQ(std::string(error.what()),
                  "cannot load module " + (folder / "cut.dpm").string() + ": " + *ModuleFileProblem(module.Cut(5000)));
    }
}
