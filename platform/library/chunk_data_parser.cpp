/*
 * Builds and reads a record of named numbers. The record has a 4-byte little-endian size, then a
 * payload that opens with the marker bytes. Each entry follows as a type letter, '_', the name and
 * a NUL, padded to a 4-byte boundary of the payload, then a big-endian value in a 4- or 8-byte
 * slot. Write lays out the entries added; Parse replaces them with those read from a record. Find
 * searches them round-robin from its last hit, and Clear resets that position along with the
 * entries.
 */
#include "platform/library/chunk_data_parser.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kMarker[4] = {1, 1, 1, 1};

std::size_t RoundUp4(std::size_t n)
{
    return (n + 3) & ~static_cast<std::size_t>(3);
}

std::size_t ValueSlotSize(ChunkDataParser::Type type)
{
    return type == ChunkDataParser::kDouble ? 8 : 4;
}

// Bytes a reader takes from the value slot ('s' uses the first 2 of its 4).
std::size_t ValueReadSize(ChunkDataParser::Type type)
{
    switch (type) {
    case ChunkDataParser::kDouble: return 8;
    case ChunkDataParser::kShort: return 2;
    default: return 4;
    }
}

bool TypeOfLetter(unsigned char letter, ChunkDataParser::Type* type)
{
    switch (letter) {
    case 'd': *type = ChunkDataParser::kDouble; return true;
    case 'l': *type = ChunkDataParser::kLong; return true;
    case 'f': *type = ChunkDataParser::kFloat; return true;
    case 's': *type = ChunkDataParser::kShort; return true;
    default: return false;
    }
}

char LetterOfType(ChunkDataParser::Type type)
{
    switch (type) {
    case ChunkDataParser::kDouble: return 'd';
    case ChunkDataParser::kLong: return 'l';
    case ChunkDataParser::kFloat: return 'f';
    default: return 's';
    }
}

std::uint64_t ReadBigEndian(const unsigned char* bytes, std::size_t count)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

void WriteBigEndian(unsigned char* bytes, std::uint64_t value, std::size_t count)
{
    for (std::size_t i = count; i-- > 0;) {
        bytes[i] = static_cast<unsigned char>(value & 0xff);
        value >>= 8;
    }
}

std::size_t EntrySize(const ChunkDataParser::Entry& entry)
{
    // The +3 covers the letter, the '_' and the NUL. For the name "gain" as a double: 7 rounds to
    // 8, plus an 8-byte slot, gives 16.
    return RoundUp4(entry.name.size() + 3) + ValueSlotSize(entry.type);
}

} // namespace

void ChunkDataParser::Clear()
{
    entries.clear();
    lastFound = -1;
}

void ChunkDataParser::AddDouble(std::string_view name, double value)
{
    entries.push_back({std::string(name), kDouble, value, 0});
}

void ChunkDataParser::AddLong(std::string_view name, std::int32_t value)
{
    // Both fields are set, so a reader may take a long as an integer or as a real.
    entries.push_back({std::string(name), kLong, static_cast<double>(value), value});
}

std::size_t ChunkDataParser::GetRecordSize() const
{
    std::size_t payload = kMarkerSize;
    for (const Entry& entry : entries)
        payload += EntrySize(entry);
    return kHeaderSize + payload;
}

bool ChunkDataParser::Write(unsigned char* record, std::size_t capacity) const
{
    const std::size_t size = GetRecordSize();
    // On failure nothing is written into the buffer.
    if (record == nullptr || capacity < size || size > UINT32_MAX)
        return false;
    const std::uint32_t sizeField = static_cast<std::uint32_t>(size);
    for (std::size_t i = 0; i < 4; ++i)
        record[i] = static_cast<unsigned char>(sizeField >> (8 * i));

    unsigned char* payload = record + kHeaderSize;
    // Zeroing first supplies each name's NUL and padding, and the unused upper half of a short's
    // slot.
    std::memset(payload, 0, size - kHeaderSize);
    std::memcpy(payload, kMarker, kMarkerSize);
    std::size_t offset = kMarkerSize;
    for (const Entry& entry : entries) {
        payload[offset] = static_cast<unsigned char>(LetterOfType(entry.type));
        payload[offset + 1] = '_';
        std::memcpy(payload + offset + 2, entry.name.data(), entry.name.size());
        offset = RoundUp4(offset + entry.name.size() + 3);
        std::uint64_t bits = 0;
        switch (entry.type) {
        case kDouble: std::memcpy(&bits, &entry.real, 8); break;
        case kFloat: {
            const float f = static_cast<float>(entry.real);
            std::uint32_t b32 = 0;
            std::memcpy(&b32, &f, 4);
            bits = b32;
            break;
        }
        // A short keeps only the low 16 bits of the integer, written into the first 2 bytes of its
        // 4-byte slot.
        case kShort: bits = static_cast<std::uint16_t>(entry.integer); break;
        case kLong: bits = static_cast<std::uint32_t>(entry.integer); break;
        }
        WriteBigEndian(payload + offset, bits, ValueReadSize(entry.type));
        offset += ValueSlotSize(entry.type);
    }
    return true;
}

bool ChunkDataParser::Parse(const unsigned char* record, std::size_t size)
{
    Clear();
    if (record == nullptr || size < kHeaderSize)
        return false;
    // The size field is in the host's native order, least significant byte first.
    const std::uint64_t sizeField = std::uint64_t{record[0]} | std::uint64_t{record[1]} << 8 |
                                    std::uint64_t{record[2]} << 16 | std::uint64_t{record[3]} << 24;
    // A record must declare more than its header and marker, or it holds no entries.
    if (sizeField <= kHeaderSize + kMarkerSize)
        return false;
    // The payload the size field declares, cut to the bytes really there.
    const std::size_t length = static_cast<std::size_t>(
        std::min<std::uint64_t>(sizeField - kHeaderSize, size - kHeaderSize));
    const unsigned char* payload = record + kHeaderSize;
    if (length <= kMarkerSize || std::memcmp(payload, kMarker, kMarkerSize) != 0)
        return false;

    std::size_t offset = kMarkerSize;
    while (offset < length) {
        const std::size_t nameLimit = std::min(kMaxNameText, length - offset);
        const unsigned char* name = payload + offset;
        const auto* nul = static_cast<const unsigned char*>(std::memchr(name, 0, nameLimit));
        // A name with no NUL within the limit is taken as that long, and the offset then moves on
        // as if a NUL followed it.
        const std::size_t nameLength = nul != nullptr ? static_cast<std::size_t>(nul - name) : nameLimit;
        offset = RoundUp4(offset + nameLength + 1);

        Type type;
        if (nameLength == 0 || !TypeOfLetter(name[0], &type))
            break;
        const std::size_t readSize = ValueReadSize(type);
        // A value cut short by the end of the payload also ends the walk without failing.
        if (offset > length || length - offset < readSize)
            break;
        const std::uint64_t bits = ReadBigEndian(payload + offset, readSize);
        // The offset advances by the whole slot, not the bytes read, so a short still takes 4
        // bytes.
        offset += ValueSlotSize(type);

        // The first two characters, the letter and the byte after it, are dropped without checking
        // that the second is '_'. "d_gain" yields "gain".
        Entry entry{std::string(reinterpret_cast<const char*>(name) + std::min<std::size_t>(2, nameLength),
                                nameLength - std::min<std::size_t>(2, nameLength)),
                    type, 0.0, 0};
        switch (type) {
        case kDouble: std::memcpy(&entry.real, &bits, 8); break;
        case kFloat: {
            const std::uint32_t b32 = static_cast<std::uint32_t>(bits);
            float f;
            std::memcpy(&f, &b32, 4);
            entry.real = static_cast<double>(f);
            break;
        }
        case kLong: entry.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)); break;
        case kShort: entry.integer = static_cast<std::int16_t>(static_cast<std::uint16_t>(bits)); break;
        }
        if (type == kLong || type == kShort)
            entry.real = entry.integer;
        entries.push_back(std::move(entry));
    }
    return true;
}

const ChunkDataParser::Entry* ChunkDataParser::Find(std::string_view name)
{
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(entries.size());
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        // The search starts after the last hit. With entries [a, b, a], successive Find("a") calls
        // return index 0, then 2, then 0 again. An empty list skips the loop, so the modulo never
        // divides by zero.
        const std::ptrdiff_t i = (lastFound + 1 + k) % count;
        if (entries[static_cast<std::size_t>(i)].name == name) {
            lastFound = i;
            return &entries[static_cast<std::size_t>(i)];
        }
    }
    return nullptr;
}
