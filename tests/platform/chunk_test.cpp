/*
 * Tests the settings chunk that a sample process writes and reads. A record is a host header whose
 * first four bytes hold its total size low byte first, then a four-byte marker, then named and
 * typed entries whose values are stored most significant byte first. Payload and RecordOf build
 * records by hand, SetExact hands them over in a block of exactly their size, and Written reads
 * back what the process writes. The cases cover the exact bytes, the round trip, entries that fit
 * no control, the walk stopping at the buffer's end or the declared size, the parser's four entry
 * types and its lookup, and the comparison by text.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/library/chunk_data_parser.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_abi.h"
#include "tests/platform/sample_process.h"

namespace {

using Bytes = std::vector<unsigned char>;
constexpr std::uint32_t kSettings = ORMA_SETTINGS_CHUNK_ID;

// A payload written by hand: the marker, then entries with zero padding.
struct Payload {
    // Four bytes of 1 form the marker; a record whose marker differs is ignored as a whole, as the
    // marker-changed case shows.
    Bytes bytes = Bytes(4, 1); // the marker

    // Appends the name and its NUL, then zeros until the whole payload, marker included, is a
    // multiple of four: "d_sld4" takes 6 + 1 bytes after the 4-byte marker, so one zero pads the
    // total to 12.
    Payload& Name(const std::string& prefixedName)
    {
        bytes.insert(bytes.end(), prefixedName.begin(), prefixedName.end());
        bytes.push_back(0);
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    Payload& Raw(const Bytes& value)
    {
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
    // Takes the double's bit pattern and writes it most significant byte first; 1.0 becomes 3f f0
    // followed by six zeros.
    Payload& Double(const std::string& name, double value)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        Name("d_" + name);
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(bits >> shift));
        return *this;
    }
    // The cast keeps the two's complement bits, so -7 is written as ff ff ff f9.
    Payload& Long(const std::string& name, std::int32_t value)
    {
        Name("l_" + name);
        const auto bits = static_cast<std::uint32_t>(value);
        return Raw({static_cast<unsigned char>(bits >> 24), static_cast<unsigned char>(bits >> 16),
                    static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits)});
    }
};

// A record of exactly the payload's bytes; sizeField, when given, replaces the true size.
Bytes RecordOf(const Payload& payload, std::int64_t sizeField = -1)
{
    Bytes record(ChunkDataParser::kHeaderSize, 0xee);
    // The size field counts 56 header bytes plus the payload and is written low byte first in the
    // first four bytes; the rest of the header stays 0xee. A payload holding only the marker gives
    // 60.
    const auto size = static_cast<std::uint32_t>(sizeField >= 0 ? sizeField : 56 + payload.bytes.size());
    for (int i = 0; i < 4; ++i)
        record[static_cast<std::size_t>(i)] = static_cast<unsigned char>(size >> (8 * i));
    record.insert(record.end(), payload.bytes.begin(), payload.bytes.end());
    return record;
}

// Sets a record held in a heap block of exactly its size, so that a read past it is caught.
void SetExact(SampleProcess& process, const Bytes& record)
{
    auto exact = std::make_unique<unsigned char[]>(record.size());
    std::memcpy(exact.get(), record.data(), record.size());
    // SetChunk must report success even for the malformed records below; their effect shows only
    // in the controls' values.
    EXPECT_EQ(process.SetChunk(kSettings, exact.get(), record.size()), 0);
}

Bytes Written(SampleProcess& process)
{
    std::int32_t size = 0;
    EXPECT_EQ(process.GetChunkSize(kSettings, &size), 0);
    // The buffer is filled with 0xee first, so bytes the process leaves alone stay visible, which
    // the header check relies on.
    Bytes record(static_cast<std::size_t>(size), 0xee);
    EXPECT_EQ(process.GetChunk(kSettings, record.data(), record.size()), 0);
    return record;
}

struct State {
    double slider0, slider1;
    std::int32_t list, onOff;
};

State StateOf(const SampleProcess& p)
{
    return {p.Real(SampleProcess::kSlider0), p.Real(SampleProcess::kSlider1), p.Index(SampleProcess::kList),
            p.Index(SampleProcess::kSwitch)};
}

void ExpectState(const SampleProcess& p, State expected, const std::string& what)
{
    const State s = StateOf(p);
    EXPECT_NEAR(s.slider0, expected.slider0, 1e-9) << what;
    EXPECT_NEAR(s.slider1, expected.slider1, 1e-9) << what;
    EXPECT_EQ(s.list, expected.list) << what;
    EXPECT_EQ(s.onOff, expected.onOff) << what;
}

// These are the controls of a new process: slider0 at 0.0, slider1 at 1.0, list index 1 and the
// switch off.
constexpr State kDefaults{0.0, 1.0, 1, 0};

TEST(SettingsChunk, RecordIsByteExactForAKnownControlSet)
{
    SampleProcess process;
    const Bytes record = Written(process);
    // Four stored controls (the master bypass is left out): 2 'd' of 16 bytes, 2 'l' of 12.
    ASSERT_EQ(record.size(), 56u + 4 + 16 + 16 + 12 + 12);
    const Bytes sizeField(record.begin(), record.begin() + 4);
    // 116 = 56 + 4 + 16 + 16 + 12 + 12, written low byte first.
    EXPECT_EQ(sizeField, (Bytes{116, 0, 0, 0}));
    EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 56), Bytes(52, 0xee)) << "the host's header is untouched";
    const Bytes payload(record.begin() + 56, record.end());
    // Entries come in control index order, the sliders as 'd' and the list and switch as 'l'. Each
    // name is padded to eight bytes and each value is written most significant byte first.
    const Bytes expected = {
        1, 1, 1, 1,
        'd', '_', 's', 'l', 'd', '4', 0, 0,   0, 0, 0, 0, 0, 0, 0, 0,             // 0.0
        'd', '_', 's', 'l', 'd', '1', 0, 0,   0x3f, 0xf0, 0, 0, 0, 0, 0, 0,       // 1.0 at bytes 28..35
        'l', '_', 'g', 'm', 'd', 'l', 0, 0,   0, 0, 0, 1,                         // index 1
        'l', '_', 'b', 'u', 't', '2', 0, 0,   0, 0, 0, 0,                         // off
    };
    EXPECT_EQ(payload, expected);
}

TEST(SettingsChunk, SizeIsComputedOnceAndAShortBufferIsRefused)
{
    SampleProcess process;
    std::int32_t size = 0;
    ASSERT_EQ(process.GetChunkSize(kSettings, &size), 0);
    EXPECT_EQ(size, 116);
    // A chunk identifier other than the settings one is refused.
    EXPECT_EQ(process.GetChunkSize(FourCharCode("midi"), &size), ORMA_STATUS_BAD_ARGUMENT);

    // This is one byte short of 116: the call is refused, and the buffer is left unwritten.
    Bytes small(115, 0xab);
    EXPECT_EQ(process.GetChunk(kSettings, small.data(), small.size()), ORMA_STATUS_BAD_ARGUMENT);
    EXPECT_EQ(small, Bytes(115, 0xab));
}

TEST(SettingsChunk, RoundTripRestoresEveryStoredControlInIndexOrder)
{
    SampleProcess source;
    source.SetReal(SampleProcess::kSlider0, 0.3);
    source.SetReal(SampleProcess::kSlider1, 0.6);
    source.SetIndex(SampleProcess::kList, 3);
    source.SetIndex(SampleProcess::kSwitch, 1);
    // The bypass is set in the source but expected at 0 in the target, since the record leaves it
    // out.
    source.SetIndex(SampleProcess::kBypass, 1);
    const Bytes record = Written(source);

    SampleProcess target;
    SetExact(target, record);
    ExpectState(target, StateOf(source), "restored");
    EXPECT_EQ(target.Index(SampleProcess::kBypass), 0) << "the master bypass is not stored";
    // Restoring sets and updates each of the four stored controls once, in index order, and no
    // other control.
    EXPECT_EQ(target.setCalls, (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(target.updateCalls, (std::vector<std::int32_t>{1, 2, 3, 4}));

    bool equal = false;
    EXPECT_EQ(target.CompareActiveChunk(kSettings, record.data(), record.size(), &equal), 0);
    EXPECT_TRUE(equal);
    EXPECT_EQ(source.CompareActiveChunk(kSettings, record.data(), record.size(), &equal), 0);
    EXPECT_TRUE(equal);
}

TEST(SettingsChunk, ReorderedEntriesAreAllFound)
{
    SampleProcess process;
    // The entries are in reverse index order, and each is still found by its name.
    SetExact(process, RecordOf(Payload()
                                   .Long("but2", 1)
                                   .Long("gmdl", 2)
                                   .Double("sld1", 0.5)
                                   .Double("sld4", 0.75)));
    // sld4 sets slider0 and sld1 sets slider1, whatever their position.
    ExpectState(process, {0.75, 0.5, 2, 1}, "reordered");
}

TEST(SettingsChunk, EntriesThatDoNotFitAControlLeaveItAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        Payload payload;
        State expected;
    } cases[] = {
        {"marker changed", [] { Payload p; p.bytes[0] = 2; return p.Double("sld4", 0.5); }(), kDefaults},
        {"marker only", Payload(), kDefaults},
        {"wrong kinds", Payload().Long("sld4", 1).Double("gmdl", 2.0).Long("sld1", 0), kDefaults},
        {"float and short entries",
         Payload().Name("f_sld4").Raw({0x3f, 0, 0, 0}).Name("s_gmdl").Raw({0, 2, 0, 0}), kDefaults},
        {"out of range is clamped", Payload().Double("sld4", 7.5).Long("gmdl", 9).Long("but2", -3), {1.0, 1.0, 3, 0}},
        {"of two entries the first wins", Payload().Double("sld4", 0.25).Double("sld4", 0.75), {0.25, 1.0, 1, 0}},
        {"NaN", Payload().Double("sld4", nan).Long("gmdl", 0), {0.0, 1.0, 0, 0}},
        {"unknown names", Payload().Double("zzzz", 0.5).Long("gmdl", 2).Long("sld", 1), {0.0, 1.0, 2, 0}},
        {"master bypass entry", Payload().Long("bypa", 1), kDefaults},
    };
    // Each case starts from a new process, so a value a case does not set stays at its default. A
    // changed marker drops the whole record, and entries with the wrong type letter or an unknown
    // name are skipped. Out-of-range values are clamped (7.5 to 1.0, 9 to 3, -3 to 0), the first
    // of two entries for one name wins, and an entry for the master bypass never sets it.
    for (const Case& c : cases) {
        SampleProcess process;
        SetExact(process, RecordOf(c.payload));
        ExpectState(process, c.expected, c.what);
        EXPECT_EQ(process.Index(SampleProcess::kBypass), 0) << c.what;
    }
}

TEST(SettingsChunk, TheReaderStaysInsideTheBufferAndTheDeclaredPayload)
{
    const Payload full = Payload().Double("sld4", 0.5).Long("gmdl", 2).Long("but2", 1);
    // The payload is 4 + 16 + 12 + 12 = 44 bytes, so the true size is 100.
    const std::size_t trueSize = 56 + full.bytes.size();
    const Bytes whole = RecordOf(full);
    struct Case {
        const char* what;
        Bytes record;
        State expected;
    } cases[] = {
        {"size field beyond the buffer", RecordOf(full, 100000), {0.5, 1.0, 2, 1}},
        {"size field of the first entry only", RecordOf(full, 56 + 4 + 16), {0.5, 1.0, 1, 0}},
        {"size field below the header", RecordOf(full, 10), kDefaults},
        {"size field with no entries", RecordOf(full, 60), kDefaults},
        {"buffer shorter than the header", Bytes(whole.begin(), whole.begin() + 40), kDefaults},
        {"truncated name", RecordOf(Payload().Double("sld4", 0.5).Raw({'l', '_', 'g', 'm'})), {0.5, 1.0, 1, 0}},
        {"value past the end", RecordOf(Payload().Long("gmdl", 2).Name("d_sld4").Raw({0x3f, 0xe0, 0, 0})),
         {0.0, 1.0, 2, 0}},
        {"unknown type letter ends the walk",
         RecordOf(Payload().Long("gmdl", 2).Name("x_abcd").Raw({0, 0, 0, 1}).Long("but2", 1)), {0.0, 1.0, 2, 0}},
        {"empty name ends the walk", RecordOf(Payload().Long("gmdl", 3).Raw({0, 0, 0, 0}).Long("but2", 1)),
         {0.0, 1.0, 3, 0}},
        {"name of 300 characters", RecordOf(Payload().Long("gmdl", 3).Raw(Bytes(300, 'd'))), {0.0, 1.0, 3, 0}},
    };
    // Checks that the first case's size field really is larger than the record.
    ASSERT_LT(trueSize, 100000u);
    // A size field past the buffer still reads all three entries, so the buffer's end bounds the
    // walk. A size of 76 covers only the marker and the first entry, and sizes of 60 or below or a
    // buffer shorter than the header apply nothing. A name with no NUL, a value cut short, an
    // unknown type letter or an empty name ends the walk, keeping the entries before it.
    for (const Case& c : cases) {
        SampleProcess process;
        SetExact(process, c.record);
        ExpectState(process, c.expected, c.what);
    }
}

TEST(SettingsChunk, ParserReadsAllFourTypesMostSignificantByteFirst)
{
    // Each value follows its name: a float in four bytes, a short in the first two of four bytes,
    // a long in four bytes and a double in eight.
    const Bytes record = RecordOf(Payload()
                                      .Name("f_flt1").Raw({0x3f, 0xc0, 0, 0})        // 1.5f
                                      .Name("s_sht1").Raw({0xff, 0xfe, 0xaa, 0xaa})  // -2, then 2 unused bytes
                                      .Long("lng1", -7)
                                      .Double("dbl1", -0.125)
                                      .Name("d").Raw(Bytes(8, 0)));                  // a name shorter than its prefix
    ChunkDataParser parser;
    ASSERT_TRUE(parser.Parse(record.data(), record.size()));
    const auto& entries = parser.GetEntries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].type, ChunkDataParser::kFloat);
    EXPECT_EQ(entries[0].real, 1.5);
    EXPECT_EQ(entries[1].type, ChunkDataParser::kShort);
    EXPECT_EQ(entries[1].integer, -2);
    EXPECT_EQ(entries[2].integer, -7);
    EXPECT_EQ(entries[3].real, -0.125);
    // The type letter and underscore are stripped from the stored name.
    EXPECT_EQ(entries[3].name, "dbl1");
    EXPECT_EQ(entries[4].name, "");

    // The lookup wraps around from the last hit.
    EXPECT_EQ(parser.Find("lng1"), &entries[2]);
    // Index 0 lies behind the previous hit at index 2, so this search has to wrap past the end.
    EXPECT_EQ(parser.Find("flt1"), &entries[0]);
    EXPECT_EQ(parser.Find("dbl1"), &entries[3]);
    EXPECT_EQ(parser.Find("none"), nullptr);
}

TEST(SettingsChunk, CompareUsesTheControlsOwnTextsAndSkipsTheMasterBypass)
{
    SampleProcess process;
    const Bytes record = Written(process);
    const auto compare = [&](const Bytes& r) {
        bool equal = false;
        EXPECT_EQ(process.CompareActiveChunk(kSettings, r.data(), r.size(), &equal), 0);
        return equal;
    };
    EXPECT_TRUE(compare(record));
    process.SetIndex(SampleProcess::kBypass, 1);
    EXPECT_TRUE(compare(record)) << "the master bypass is not compared";
    process.SetReal(SampleProcess::kSlider0, 0.001); // still "0.00"
    EXPECT_TRUE(compare(record));
    process.SetReal(SampleProcess::kSlider0, 0.01);
    // 0.01 shows as a different text, so the comparison fails.
    EXPECT_FALSE(compare(record));
    // slider0 is put back so that only the list differs in the next check.
    process.SetReal(SampleProcess::kSlider0, 0.0);
    process.SetIndex(SampleProcess::kList, 2);
    EXPECT_FALSE(compare(record));
    EXPECT_TRUE(compare(RecordOf(Payload().Long("sld4", 1)))) << "a wrong-kind entry counts as equal";
    EXPECT_TRUE(compare(Bytes(20, 0))) << "a record that parses to nothing";

    bool equal = false;
    // Another chunk identifier compares as equal, and SetChunk accepts it with status 0 but
    // changes no control: the list keeps the index 2 set above.
    EXPECT_EQ(process.CompareActiveChunk(FourCharCode("midi"), record.data(), record.size(), &equal), 0);
    EXPECT_TRUE(equal);
    EXPECT_EQ(process.SetChunk(FourCharCode("midi"), record.data(), record.size()), 0);
    EXPECT_EQ(process.Index(SampleProcess::kList), 2);
}

} // namespace
