/*
 * Checks the settings record decoder, the entry remover and the host header writer on records
 * built byte by byte. RecordBuilder lays out a 56-byte header whose first four bytes hold the
 * little-endian record size, then a four-byte marker, then entries. Each entry is a type letter,
 * an underscore, a name, a NUL, padding to four bytes and a big-endian value. Well-formed records
 * are decoded, shrunk and given a host header. Forged and truncated ones must be refused with a
 * Failure naming the preset and the reason, and every prefix of a record is decoded without
 * reading past it.
 */
#include "host/settings_record.h"

#include "host/host_error.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

// Builds a record the way the settings chunk lays it out; padding bytes are left as 0xEE so that a
// reader which takes them for data shows it.
struct RecordBuilder {
    std::vector<unsigned char> payload = std::vector<unsigned char>(4, 1);  // the marker

    // The 56-byte header is a multiple of four, so padding the payload to four also aligns the
    // value within the whole record. Values are big-endian in 8 bytes for 'd', 2 for 's' and 4
    // otherwise, and an 's' value is followed by two pad bytes.
    RecordBuilder& Entry(char type, const std::string& name, std::uint64_t bits)
    {
        const std::string text = std::string(1, type) + "_" + name;
        payload.insert(payload.end(), text.begin(), text.end());
        payload.push_back(0);
        while (payload.size() % 4 != 0)
            payload.push_back(0xEE);
        const int size = type == 'd' ? 8 : type == 's' ? 2 : 4;
        for (int i = size - 1; i >= 0; --i)
            payload.push_back(static_cast<unsigned char>(bits >> (8 * i)));
        if (type == 's')
            payload.insert(payload.end(), {0xEE, 0xEE});
        return *this;
    }

    std::vector<unsigned char> Bytes() const
    {
        // The header is all zeros apart from the size field, so no plugin identity is present
        // unless WriteHostHeader fills it.
        std::vector<unsigned char> record(56, 0);
        record.insert(record.end(), payload.begin(), payload.end());
        SetSize(record, record.size());
        return record;
    }

    // Stores the size little-endian in the first four bytes, keeping only its low 32 bits.
    static void SetSize(std::vector<unsigned char>& record, std::size_t size)
    {
        for (int i = 0; i < 4; ++i)
            record[static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
    }
};

// Returns the decoder's message and checks that it is a Failure; an empty string means the bytes
// were accepted.
std::string ErrorOf(const std::vector<unsigned char>& bytes)
{
    try {
        DecodeSettingsRecord(bytes, "p.pst");
    } catch (const HostError& error) {
        EXPECT_EQ(error.Kind(), ErrorKind::Failure);
        return error.what();
    }
    return "";
}

}  // namespace

TEST(SettingsRecord, DecodesEveryEntryKindAcrossPadding)
{
    const auto bytes = RecordBuilder()
                           .Entry('d', "sld1", std::bit_cast<std::uint64_t>(1.0))
                           .Entry('l', "gmdl", static_cast<std::uint32_t>(-3))
                           .Entry('f', "longer", std::bit_cast<std::uint32_t>(0.25f))
                           .Entry('s', "ab", 0xFFFE)
                           .Bytes();
    // Offsets: header 56 plus marker 4 puts the first entry at 60. "d_sld1" with its NUL is 7
    // bytes, padded to 8, plus an 8-byte value makes 16, so the next entry is at 76. The 's' bits
    // 0xFFFE read as signed 16-bit give -2.
    const SettingsRecord record = DecodeSettingsRecord(bytes, "p.pst");
    ASSERT_EQ(record.entries.size(), 4u);
    EXPECT_FALSE(record.identity);
    EXPECT_EQ(record.entries[0].type, 'd');
    EXPECT_EQ(record.entries[0].name, "sld1");
    EXPECT_EQ(record.entries[0].real, 1.0);
    EXPECT_EQ(record.entries[0].offset, 60u);
    EXPECT_EQ(record.entries[1].integer, -3);
    EXPECT_EQ(record.entries[1].offset, 76u);
    EXPECT_EQ(record.entries[2].name, "longer");
    EXPECT_EQ(record.entries[2].real, 0.25);
    EXPECT_EQ(record.entries[3].integer, -2);
}

// Removing entries (the last first, as the offsets before it stay) leaves the others as they were
// and the size field right, also for an 's' value at the end whose record stops after 2 bytes.
TEST(SettingsRecord, RemovedEntriesLeaveTheOthersReadable)
{
    auto bytes = RecordBuilder()
                     .Entry('d', "sld1", std::bit_cast<std::uint64_t>(1.0))
                     .Entry('d', "longer", std::bit_cast<std::uint64_t>(-2.5))
                     .Entry('l', "gmdl", 3)
                     .Entry('s', "ab", 7)
                     .Bytes();
    // Drops the two pad bytes after the final 's' value so the record ends right after it, then
    // fixes the size field to match.
    bytes.resize(bytes.size() - 2);
    RecordBuilder::SetSize(bytes, bytes.size());
    const SettingsRecord before = DecodeSettingsRecord(bytes, "p.pst");
    ASSERT_EQ(before.entries.size(), 4u);
    // The later entry goes first, because removing an earlier one would shift the bytes that the
    // later entry's stored offset points at.
    RemoveEntry(bytes, before.entries[3]);
    RemoveEntry(bytes, before.entries[1]);
    const SettingsRecord after = DecodeSettingsRecord(bytes, "p.pst");
    ASSERT_EQ(after.entries.size(), 2u);
    EXPECT_EQ(after.entries[0].name, "sld1");
    EXPECT_EQ(after.entries[0].real, 1.0);
    EXPECT_EQ(after.entries[1].name, "gmdl");
    EXPECT_EQ(after.entries[1].integer, 3);
    // What remains is header 56, marker 4, the 16-byte "sld1" entry and 12 bytes for "gmdl" (7
    // name bytes padded to 8, plus a 4-byte value).
    EXPECT_EQ(bytes.size(), 56u + 4 + 16 + 12);
}

TEST(SettingsRecord, HostHeaderCarriesThePluginsIdentity)
{
    auto bytes = RecordBuilder().Entry('l', "pola", 1).Bytes();
    // The name is cut to its first 31 characters, "ORMA Test Module with a name lo".
    WriteHostHeader(bytes, {0x566c7472, 0x4f547374, "ORMA Test Module with a name longer than the field"});
    const SettingsRecord record = DecodeSettingsRecord(bytes, "p.pst");
    ASSERT_TRUE(record.identity);
    EXPECT_EQ(record.identity->manufacturer, 0x566c7472u);
    EXPECT_EQ(record.identity->product, 0x4f547374u);
    EXPECT_EQ(record.identity->name, "ORMA Test Module with a name lo");
    // 56 + 4 + 12 = 72: the header write leaves the record's own size in place.
    EXPECT_EQ(bytes[0], 72);  // the size field is the record's, not the header's
    EXPECT_EQ(record.entries.size(), 1u);
}

TEST(SettingsRecord, MarkerOnlyRecordHoldsNoEntries)
{
    EXPECT_TRUE(DecodeSettingsRecord(RecordBuilder().Bytes(), "p.pst").entries.empty());
}

TEST(SettingsRecord, MalformedRecordsAreRefusedWithTheReason)
{
    const auto good = RecordBuilder().Entry('d', "sld1", 0).Bytes();
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"header only", std::vector<unsigned char>(good.begin(), good.begin() + 56), "shorter than"});
    auto wrongSize = good;
    RecordBuilder::SetSize(wrongSize, good.size() + 4);
    // The good record is 76 bytes (56 + 4 + 16), so stating 80 must be refused with both numbers.
    cases.push_back({"size field too large", wrongSize, "its size field says 80 bytes, the file has 76"});
    auto marker = good;
    marker[57] = 2;
    cases.push_back({"changed marker", marker, "marker"});
    auto noEnd = RecordBuilder().Bytes();
    noEnd.insert(noEnd.end(), {'d', '_', 's', 'l', 'd'});
    RecordBuilder::SetSize(noEnd, noEnd.size());
    cases.push_back({"name without NUL", noEnd, "at offset 60 has no end to its name"});
    cases.push_back({"unknown kind", RecordBuilder().Entry('x', "sld1", 0).Bytes(), "unknown kind (\"x_sld1\")"});
    auto noPrefix = RecordBuilder().Bytes();
    // A type letter followed directly by a NUL has no underscore, and is reported as an unknown
    // kind like 'x'.
    noPrefix.insert(noPrefix.end(), {'d', 0, 0, 0, 1, 2, 3, 4});
    RecordBuilder::SetSize(noPrefix, noPrefix.size());
    cases.push_back({"no prefix", noPrefix, "unknown kind"});
    auto cutValue = good;
    // Cutting 3 of the 8 value bytes leaves the name intact but the value running past the end.
    cutValue.resize(cutValue.size() - 3);
    RecordBuilder::SetSize(cutValue, cutValue.size());
    cases.push_back({"value past the end", cutValue, "runs past the end"});

    for (const auto& c : cases) {
        const std::string message = ErrorOf(c.bytes);
        EXPECT_NE(message.find("malformed preset p.pst"), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
    }
}

TEST(SettingsRecord, EveryTruncationIsDecodedOrRefusedWithoutReadingPastTheEnd)
{
    const auto full = RecordBuilder()
                          .Entry('d', "sld1", std::bit_cast<std::uint64_t>(0.5))
                          .Entry('s', "x", 7)
                          .Entry('l', "gmdl", 2)
                          .Bytes();
    for (std::size_t length = 0; length <= full.size(); ++length) {
        // Exactly `length` bytes on the heap, so that AddressSanitizer sees any read beyond them.
        std::vector<unsigned char> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        // Prefixes under four bytes have no room for a size field; longer ones get a matching size
        // so a length mismatch alone does not refuse them and the entry parsing is reached.
        if (length >= 4)
            RecordBuilder::SetSize(bytes, length);
        bytes.shrink_to_fit();
        try {
            const auto record = DecodeSettingsRecord(bytes, "p.pst");
            // Either outcome is accepted; only a decode past the bytes, or more entries than were
            // written, fails.
            EXPECT_LE(record.entries.size(), 3u);
        } catch (const HostError&) {
        }
    }
}
