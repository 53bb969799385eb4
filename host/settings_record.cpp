/*
 * Parses, edits and loads preset files that hold a settings record: a little-endian size field, a
 * host header, then a payload of tagged entries aligned to 4 bytes, with values stored most
 * significant byte first. ReadPresetFile loads the bytes. DecodeSettingsRecord checks the size
 * field and the marker, then turns each entry into a SettingsEntry that remembers its offsets in
 * the record. WriteRealValue and RemoveEntry edit those same bytes in place through the remembered
 * offsets, and WriteHostHeader stamps this host's identity into the header. After RemoveEntry, the
 * offsets of later entries no longer match until the record is decoded again.
 */
#include "host/settings_record.h"

#include "host/four_char.h"
#include "host/host_error.h"
#include "platform/library/plugin_abi.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kHeaderSize = ORMA_CHUNK_HEADER_SIZE;
constexpr std::size_t kIdOffset = 4;
constexpr std::size_t kManufacturerOffset = 8;
constexpr std::size_t kProductOffset = 12;
constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kLongestName = 31;
constexpr unsigned char kMarker[4] = {1, 1, 1, 1};
constexpr std::size_t kLargestPresetFile = 1 << 20;

// Folds `size` bytes starting at `offset` into one integer, first byte most significant: bytes 01
// 02 give 0x0102. Callers check the bounds first and keep `size` at most 8.
std::uint64_t ReadBigEndian(std::span<const unsigned char> bytes, std::size_t offset, std::size_t size)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i)
        value = (value << 8) | bytes[offset + i];
    return value;
}

// Stores `value` most significant byte first: 0x11223344 becomes 11 22 33 44 at offset through
// offset+3.
void WriteBigEndian(std::span<unsigned char> bytes, std::size_t offset, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Adds 3 and clears the low two bits: 9 becomes 12, and 12 stays 12.
std::size_t RoundUp4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// A header with another chunk ID gives nullopt rather than an error, so records from other hosts
// still decode.
std::optional<PluginIdentity> ReadHostHeader(std::span<const unsigned char> record)
{
    if (ReadBigEndian(record, kIdOffset, 4) != ORMA_SETTINGS_CHUNK_ID)
        return std::nullopt;
    PluginIdentity identity;
    identity.manufacturer = static_cast<std::uint32_t>(ReadBigEndian(record, kManufacturerOffset, 4));
    identity.product = static_cast<std::uint32_t>(ReadBigEndian(record, kProductOffset, 4));
    // Capping the length byte at 31 keeps the name copy inside bytes 17 to 47, whatever that byte
    // holds.
    const std::size_t length = std::min<std::size_t>(record[kNameOffset], kLongestName);
    identity.name.assign(reinterpret_cast<const char*>(record.data() + kNameOffset + 1), length);
    return identity;
}

}  // namespace

SettingsRecord DecodeSettingsRecord(std::span<const unsigned char> bytes, const std::string& source)
{
    const auto malformed = [&](const std::string& what) { return Failure("malformed preset " + source + ": " + what); };
    // The shortest accepted record is a header plus the 4-byte marker, with no entries.
    if (bytes.size() < kHeaderSize + sizeof kMarker)
        throw malformed(std::to_string(bytes.size()) + " bytes is shorter than a settings record");
    // Unlike every other field, the size field is little-endian, and it must equal the byte count
    // exactly, so a truncated or padded file is rejected.
    const std::uint32_t declared = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                   static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    if (declared != bytes.size())
        throw malformed("its size field says " + std::to_string(declared) + " bytes, the file has " +
                        std::to_string(bytes.size()));

    SettingsRecord record;
    // Runs only after the length check, so the header bytes it reads exist.
    record.identity = ReadHostHeader(bytes);
    const auto payload = bytes.subspan(kHeaderSize);
    if (std::memcmp(payload.data(), kMarker, sizeof kMarker) != 0)
        throw malformed("the settings marker at offset 56 is missing");

    std::size_t offset = sizeof kMarker;
    // Each pass decodes one entry: its NUL-terminated name, zeros up to the next multiple of 4
    // from the payload start, then its value.
    while (offset < payload.size()) {
        SettingsEntry entry;
        entry.offset = kHeaderSize + offset;
        const auto where = " at offset " + std::to_string(entry.offset);
        const auto* start = payload.data() + offset;
        // The search is limited to the rest of the payload, so a name without a NUL fails here
        // instead of reading past the buffer.
        const auto* end = static_cast<const unsigned char*>(std::memchr(start, 0, payload.size() - offset));
        if (!end)
            throw malformed("the entry" + where + " has no end to its name");
        const std::string text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
        // Requires a known type letter, an underscore and at least one more character, so "d_"
        // alone or "x_gain" is rejected.
        if (text.size() < 3 || text[1] != '_' || std::string_view("dlfs").find(text[0]) == std::string_view::npos)
            throw malformed("the entry" + where + " is of an unknown kind (\"" + text.substr(0, 8) + "\")");
        if (text.size() > 255)
            throw malformed("the entry" + where + " has a name of " + std::to_string(text.size()) + " characters");
        entry.type = text[0];
        entry.name = text.substr(2);
        // Example: at payload offset 4, "d_gain" is 6 characters plus its NUL, so 4+7 = 11 rounds
        // up to 12, where the value begins.
        offset = RoundUp4(offset + text.size() + 1);
        // `size` is how many bytes are read and must be present; `advance` is the width of the
        // slot. An 's' value reads only 2 bytes of its 4-byte slot.
        const std::size_t size = entry.type == 'd' ? 8 : entry.type == 's' ? 2 : 4;
        const std::size_t advance = entry.type == 'd' ? 8 : 4;
        if (offset + size > payload.size())
            throw malformed("the value of entry \"" + text + "\"" + where + " runs past the end");
        entry.valueOffset = kHeaderSize + offset;
        const std::uint64_t raw = ReadBigEndian(payload, offset, size);
        switch (entry.type) {
        case 'd': entry.real = std::bit_cast<double>(raw); break;
        case 'f': entry.real = static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(raw))); break;
        case 'l': entry.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)); break;
        // 's' values are sign-extended from 16 bits, so 0xFFFF gives -1.
        default: entry.integer = static_cast<std::int16_t>(static_cast<std::uint16_t>(raw)); break;
        }
        // The 2 bytes after an 's' value belong to it even when the record ends before them.
        offset = std::min(offset + advance, payload.size());
        record.entries.push_back(std::move(entry));
    }
    return record;
}

void WriteRealValue(std::span<unsigned char> record, const SettingsEntry& entry, double value)
{
    // Only a 'd' entry whose 8 bytes fit is accepted, so the write stays inside the span; the
    // double's bits go out high word first.
    if (entry.type != 'd' || entry.valueOffset + 8 > record.size())
        throw Failure("no 'd' value at offset " + std::to_string(entry.valueOffset) + " of the settings record");
    const auto bits = std::bit_cast<std::uint64_t>(value);
    WriteBigEndian(record, entry.valueOffset, static_cast<std::uint32_t>(bits >> 32));
    WriteBigEndian(record, entry.valueOffset + 4, static_cast<std::uint32_t>(bits));
}

void RemoveEntry(std::vector<unsigned char>& record, const SettingsEntry& entry)
{
    // An 's' value takes 4 bytes like an 'l' one, though the record may end after its first 2.
    const std::size_t end = std::min(entry.valueOffset + (entry.type == 'd' ? 8 : 4), record.size());
    // Rejects an entry that starts inside the header, or one that is not before the computed end,
    // which would leave an empty or reversed erase range.
    if (entry.offset < kHeaderSize || entry.offset >= end)
        throw Failure("no entry at offset " + std::to_string(entry.offset) + " of the settings record");
    // Erases from the first byte of the entry's name to the end of its value slot.
    record.erase(record.begin() + static_cast<std::ptrdiff_t>(entry.offset),
                 record.begin() + static_cast<std::ptrdiff_t>(end));
    // Rewrites the size field little-endian, as the decoder expects it.
    const auto size = static_cast<std::uint32_t>(record.size());
    for (std::size_t i = 0; i < 4; ++i)
        record[i] = static_cast<unsigned char>(size >> (8 * i));
}

void WriteHostHeader(std::span<unsigned char> record, const PluginIdentity& identity)
{
    if (record.size() < kHeaderSize)
        return;
    // Zeroing the header area first means a shorter new name leaves none of the old name's bytes
    // behind.
    std::fill(record.begin() + kIdOffset, record.begin() + kHeaderSize, 0);
    WriteBigEndian(record, kIdOffset, ORMA_SETTINGS_CHUNK_ID);
    WriteBigEndian(record, kManufacturerOffset, identity.manufacturer);
    WriteBigEndian(record, kProductOffset, identity.product);
    const std::size_t length = std::min(identity.name.size(), kLongestName);
    record[kNameOffset] = static_cast<unsigned char>(length);
    std::memcpy(record.data() + kNameOffset + 1, identity.name.data(), length);
}

std::vector<unsigned char> ReadPresetFile(const std::string& path)
{
    // Reads in 4 KiB pieces until end of file and retries a read interrupted by a signal; the
    // descriptor is closed on every way out, including both throws.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throw Failure("cannot read preset " + path + ": " + std::strerror(errno));
    std::vector<unsigned char> bytes;
    unsigned char chunk[4096];
    for (;;) {
        const ssize_t count = read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            const int error = errno;
            ::close(descriptor);
            throw Failure("cannot read preset " + path + ": " + std::strerror(error));
        }
        if (count == 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + count);
        // The size is checked after each piece, so reading stops soon after 1 MiB is passed
        // instead of loading a file of any size.
        if (bytes.size() > kLargestPresetFile) {
            ::close(descriptor);
            throw Failure("malformed preset " + path + ": larger than any settings record");
        }
    }
    ::close(descriptor);
    return bytes;
}
