/*
 * Checks that a byte image of an ELF shared object is whole before it is loaded: first the
 * identification and header, then the program header table and the file bytes of each segment,
 * then the section header table and the bytes of each section, all against the image's size. Bytes
 * wraps the span. Each of its range checks runs before the matching record copy. Problems come
 * back as text, and cut-short ones share the form built by CutShort and End. The path overload
 * reads the whole file and hands the bytes to the span overload.
 */
#include "host/module_file.h"

#include <elf.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

#if UINTPTR_MAX == UINT64_MAX
using Header = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
using SectionHeader = Elf64_Shdr;
constexpr unsigned char kOwnClass = ELFCLASS64;
#else
using Header = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
using SectionHeader = Elf32_Shdr;
constexpr unsigned char kOwnClass = ELFCLASS32;
#endif
constexpr unsigned char kOwnByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// The bytes of a file and bounds-checked reads from them.
class Bytes {
public:
    explicit Bytes(std::span<const unsigned char> all) : bytes(all) {}

    std::uint64_t Size() const { return bytes.size(); }

    // Whether [offset, offset + length) lies within the bytes.
    bool Holds(std::uint64_t offset, std::uint64_t length) const
    {
        // Never computes offset + length, which could wrap. With a size of 100, offset 90 and
        // length 20, the test is 20 <= 10, so it fails.
        return offset <= bytes.size() && length <= bytes.size() - offset;
    }

    // A record at `offset`; the caller has checked that it lies within the bytes.
    template <class Record>
    Record At(std::uint64_t offset) const
    {
        Record record;
        // memcpy is used because the bytes have no alignment, so a record cannot be read through a
        // cast pointer.
        std::memcpy(&record, bytes.data() + offset, sizeof record);
        return record;
    }

private:
    std::span<const unsigned char> bytes;
};

// offset + length for a message, without wrapping.
std::string End(std::uint64_t offset, std::uint64_t length)
{
    // Clamps instead of wrapping. An offset of UINT64_MAX - 5 with a length of 10 reports
    // UINT64_MAX.
    const std::uint64_t end = length > UINT64_MAX - offset ? UINT64_MAX : offset + length;
    return std::to_string(end);
}

std::string CutShort(const Bytes& bytes, const std::string& what)
{
    return "cut short at " + std::to_string(bytes.Size()) + " bytes: " + what;
}

// A table of `count` entries of `entrySize` bytes at `offset`, entries at least `recordSize` long.
std::optional<std::string> TableProblem(const Bytes& bytes, const char* name, std::uint64_t offset,
                                        std::uint64_t count, std::uint64_t entrySize, std::uint64_t recordSize)
{
    // An empty table is accepted whatever its offset and entry size claim.
    if (count == 0)
        return std::nullopt;
    // The table is walked with a stride of entrySize, so larger entries are fine. A smaller one
    // would make each record copy run into the next entry or past the table.
    if (entrySize < recordSize)
        return std::string("not a shared object (its ") + name + " are " + std::to_string(entrySize) +
               " bytes each, not " + std::to_string(recordSize) + ")";
    // Both counts and sizes are 16-bit fields, so the product cannot wrap.
    if (!bytes.Holds(offset, count * entrySize))
        return CutShort(bytes, std::string("its ") + name + " reach byte " + End(offset, count * entrySize));
    return std::nullopt;
}

std::string SegmentKind(std::uint32_t type)
{
    switch (type) {
    case PT_LOAD: return " (loadable)";
    case PT_DYNAMIC: return " (dynamic)";
    case PT_INTERP: return " (interpreter)";
    case PT_NOTE: return " (note)";
    default: return "";
    }
}

}  // namespace

std::optional<std::string> ModuleFileProblem(std::span<const unsigned char> all)
{
    const Bytes bytes(all);
    if (bytes.Size() == 0)
        return "empty file";
    if (bytes.Size() < SELFMAG || std::memcmp(all.data(), ELFMAG, SELFMAG) != 0)
        return "not a shared object (no ELF header)";
    // With a full identification of another class or byte order, Header's layout does not fit the
    // file, so nothing further is checked. A shorter file falls through and fails the size check
    // on the next line.
    if (bytes.Size() >= EI_NIDENT && (all[EI_CLASS] != kOwnClass || all[EI_DATA] != kOwnByteOrder))
        return std::nullopt;
    if (!bytes.Holds(0, sizeof(Header)))
        return CutShort(bytes, "its ELF header takes " + std::to_string(sizeof(Header)));
    const auto header = bytes.At<Header>(0);
    if (header.e_type != ET_DYN)
        return "not a shared object (ELF type " + std::to_string(header.e_type) + ")";

    // Extended numbering keeps the real counts in section 0's header.
    std::uint64_t sections = header.e_shnum;
    std::uint64_t segments = header.e_phnum;
    // When e_shnum is 0 or e_phnum is PN_XNUM, the real counts sit in section 0's sh_size and
    // sh_info. That header is only read when e_shoff is set and the header fits.
    if (header.e_shoff != 0 && (sections == 0 || segments == PN_XNUM)) {
        if (header.e_shentsize < sizeof(SectionHeader) || !bytes.Holds(header.e_shoff, sizeof(SectionHeader)))
            return CutShort(bytes, "its section headers reach byte " + End(header.e_shoff, sizeof(SectionHeader)));
        const auto first = bytes.At<SectionHeader>(header.e_shoff);
        if (sections == 0)
            sections = first.sh_size;
        if (segments == PN_XNUM)
            segments = first.sh_info;
    }
    // Caps the section count at 32 bits before it is used as a table length.
    if (sections > 0xffffffffu)
        return "not a shared object (it claims " + std::to_string(sections) + " sections)";

    if (auto problem = TableProblem(bytes, "program headers", header.e_phoff, segments, header.e_phentsize,
                                    sizeof(ProgramHeader)))
        return problem;
    for (std::uint64_t i = 0; i < segments; ++i) {
        const auto segment = bytes.At<ProgramHeader>(header.e_phoff + i * header.e_phentsize);
        // A segment with no file bytes maps nothing from the file, so its offset is not checked.
        if (segment.p_filesz > 0 && !bytes.Holds(segment.p_offset, segment.p_filesz))
            return CutShort(bytes, "segment " + std::to_string(i) + SegmentKind(segment.p_type) + " reaches byte " +
                                       End(segment.p_offset, segment.p_filesz));
    }

    // Without a section header table, the check ends once the segments have passed.
    if (header.e_shoff == 0)
        return std::nullopt;
    if (auto problem = TableProblem(bytes, "section headers", header.e_shoff, sections, header.e_shentsize,
                                    sizeof(SectionHeader)))
        return problem;
    for (std::uint64_t i = 0; i < sections; ++i) {
        const auto section = bytes.At<SectionHeader>(header.e_shoff + i * header.e_shentsize);
        // SHT_NOBITS sections take no file bytes, so their offset and size can lie beyond the end.
        if (section.sh_type != SHT_NOBITS && section.sh_size > 0 && !bytes.Holds(section.sh_offset, section.sh_size))
            return CutShort(bytes,
                            "section " + std::to_string(i) + " reaches byte " + End(section.sh_offset, section.sh_size));
    }
    return std::nullopt;
}

std::optional<std::string> ModuleFileProblem(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::string("cannot be read: ") + std::strerror(errno);
    file.seekg(0, std::ios::end);
    // tellg gives -1 on failure. Clamping to 0 keeps the size cast from wrapping.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0)));
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that gets fewer bytes than the measured size sets failbit, so it is reported here
    // rather than checked as a short image.
    if (!file)
        return std::string("cannot be read: ") + std::strerror(errno);
    return ModuleFileProblem(bytes);
}
