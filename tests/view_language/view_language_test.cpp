/*
 * Tests of the view description parser and the readers built on its output. Each test passes text
 * of the form "!Kind[(...) (...)]" to ParseViewDescription with the fixture's own registry. It
 * then checks the error code, the shape of the parsed list tree, or values read back from it.
 * Lookups of anything the fixture did not register fail, and the match is exact, so "!pictureview"
 * is rejected. Later tests walk a parsed description with ViewParseState, which hands out the
 * top-level lists in turn, and with ViewListReader, which reads items by index or finds keys.
 */
#include <gtest/gtest.h>

#include "platform/library/view_language/view_language.h"

namespace {

// Registered below as the function "version"; ViewItemNumber on an item naming it yields this
// value, 7, as IdentifiersCarryWhatTheRegistryHolds checks.
std::int32_t Version()
{
    return 7;
}

class ViewLanguageTest : public ::testing::Test {
protected:
    // Creators are null throughout because these tests only parse and never build a view.
    void SetUp() override
    {
        // AddSliderPict registers "SliderPict" together with the slider keywords such as SliderID,
        // KnobID and NoGroove, which the slider rows below depend on.
        registry.AddSliderPict(nullptr);
        // These are the kinds named in the layout table rows; a kind missing from this list, such
        // as "Unregistered", fails with kUnknownKind.
        for (const char* kind : {"BackgroundPictView", "PictBackgroundTextEditor", "PictureView", "CustomTextPopup",
                 "PictButton", "AreaGraph", "PointEditor", "PictMeterView"})
            registry.AddViewKind(kind, nullptr);
        // Registering a function makes "version" a known identifier that is not a view kind, which
        // is why "!version[()]" fails with kNotAViewKind rather than kUnknownKind.
        registry.AddFunction("version", Version);
    }

    // Passes the fixture's registry explicitly, so these tests see only what SetUp registered.
    ViewParseResult Parse(std::string_view text) { return ParseViewDescription(text, registry); }

    // The single item of the second list of "!PictureView[() (item)]".
    ViewItem ParseItem(const std::string& item)
    {
        // An empty first list followed by a list holding only the item puts the item at
        // lists[1].items[0].
        const ViewParseResult result = Parse("!PictureView[() (" + item + ")]");
        EXPECT_TRUE(result.Parsed()) << item;
        // On failure or an unexpected shape a default ViewItem is returned, so the caller's checks
        // fail on field values instead of indexing out of range.
        if (!result.Parsed() || result.description.lists.size() != 2 || result.description.lists[1].items.size() != 1)
            return ViewItem{};
        return result.description.lists[1].items[0];
    }

    // gtest builds a new fixture object for each test, so every test starts from a registry
    // holding only what SetUp added.
    ViewRegistry registry;
};

}  // namespace

TEST_F(ViewLanguageTest, TheLayoutTablesDescriptionsParse)
{
    // The rows mix tabs and spaces between tokens, spaces before brackets, backquoted strings, hex
    // numbers, four-character constants and empty lists; each row must parse with no error.
    const char* rows[] = {
        "!BackgroundPictView[('NoID') (`PictureID` 2000) ]",
        "!SliderPict[('NoID') ('sld1') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]",
        "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
        "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]",
        "!PictureView\t [ ('NoID') (normal 10013)]",
        "!CustomTextPopup[ ('NoID') ('vrpu') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]",
        "!PictButton[ ('NoID') ('but1') (`BasePictureID` 6200)]",
        "!AreaGraph[('grf2') ()]",
        "!PointEditor[ ('NoID') ('pnt0') ]",
        "!PictMeterView[('mtr1') (10014 10015 106)]",
    };
    for (const char* row : rows) {
        const ViewParseResult result = Parse(row);
        // The error is printed as its integer value, together with the offset where parsing
        // stopped.
        EXPECT_TRUE(result.Parsed()) << row << ": error " << int(result.error) << " at " << result.offset;
    }
}

TEST_F(ViewLanguageTest, AcceptAndRejectTable)
{
    using E = ViewParseError;
    // Worked examples: "bogus" just before ")" is dropped, but "bogus 5" is rejected. A
    // 31-character identifier passes and a 32-character one fails. The outer and inner lists may
    // use either "[]" or "()". Commas act like whitespace.
    struct Case {
        // The text holds std::string so that cases can embed a NUL byte or be built by
        // concatenation.
        std::string text;
        ViewParseError error;
        // Rejected cases leave this at 0; for them the loop checks for an empty description
        // instead of a count.
        std::size_t lists = 0;
    } cases[] = {
        // Frame: "!", a registered view kind, one bracket list of lists, nothing after it.
        {"!PictureView[]", E::kNone, 0},
        {"!PictureView[()]", E::kNone, 1},
        {"!PictureView(('NoID') [normal 1])", E::kNone, 2},
        {" \t\r\n,!PictureView[('NoID')] ,\n", E::kNone, 1},
        {"!PictureView,[,('NoID'),(normal,10013),]", E::kNone, 2},
        {"", E::kNoBang},
        {"PictureView[()]", E::kNoBang},
        {"!!PictureView[()]", E::kUnknownKind},
        {"!Unregistered[()]", E::kUnknownKind},
        {"!pictureview[()]", E::kUnknownKind},
        {"!reverse[()]", E::kNotAViewKind},
        {"!version[()]", E::kNotAViewKind},
        {"!PictureView", E::kNoBracketList},
        {"!PictureView 'NoID'", E::kNoBracketList},
        {"!PictureView('NoID')", E::kItemNotAList},
        {"!PictureView[('NoID') 5]", E::kItemNotAList},
        {"!PictureView[('NoID') normal]", E::kItemNotAList},
        {"!PictureView[('NoID') ()] x", E::kTrailingText},
        {"!PictureView[()][]", E::kTrailingText},
        // Brackets must match.
        {"!PictureView[('NoID']", E::kMismatchedBracket},
        {"!PictureView[('NoID'))", E::kMismatchedBracket},
        {"!PictureView[('NoID')", E::kUnclosedList},
        {"!PictureView[(", E::kUnclosedList},
        // Identifiers: registered, at most 31 characters; an unknown one just before a close is dropped.
        {"!PictureView[('NoID') (normal 5 bogus)]", E::kNone, 2},
        {"!PictureView[('NoID') (normal 5 bogus \t)]", E::kNone, 2},
        {"!PictureView[('NoID') bogus]", E::kNone, 1},
        {"!PictureView[('NoID') (bogus 5)]", E::kUnknownIdentifier},
        {"!PictureView[('NoID') (Normal 5)]", E::kUnknownIdentifier},
        {"!PictureView[('NoID') (bogus bogus)]", E::kUnknownIdentifier},
        {"!PictureView[(normal Abcdefghij1234567890abcdefghij1)]", E::kNone, 1},
        {"!PictureView[(normal Abcdefghij1234567890abcdefghij12)]", E::kIdentifierTooLong},
        {"!PictureView[(normal_1)]", E::kUnexpectedCharacter},
        // Numbers.
        {"!PictureView[(12ab)]", E::kBadNumber},
        {"!PictureView[(0X1F)]", E::kBadNumber},
        {"!PictureView[(-0x1)]", E::kBadNumber},
        {"!PictureView[(0x)]", E::kBadNumber},
        {"!PictureView[(0xfg)]", E::kBadNumber},
        {"!PictureView[(- 1)]", E::kBadNumber},
        {"!PictureView[(2147483648)]", E::kNumberOutOfRange},
        {"!PictureView[(-2147483649)]", E::kNumberOutOfRange},
        {"!PictureView[(0x100000000)]", E::kNumberOutOfRange},
        {"!PictureView[(99999999999999999999999)]", E::kNumberOutOfRange},
        // Strings: only the listed escapes.
        {"!PictureView[(\"\\' \\\\ \\a \\b \\f \\n \\r \\t \\v\")]", E::kNone, 1},
        {"!PictureView[(\"a\\qb\")]", E::kBadEscape},
        {"!PictureView[(\"a\\\"b\")]", E::kBadEscape},
        {"!PictureView[(\"a\\0\")]", E::kBadEscape},
        {"!PictureView[(\"abc)]", E::kUnterminatedString},
        {"!PictureView[(\"abc\\", E::kBadEscape},
        // Character constants: 0, 1 or 4 characters.
        {"!PictureView[('' 'a' 'sld1')]", E::kNone, 1},
        {"!SliderPict[('NoID') ('sld')]", E::kBadCharacterConstant},
        {"!PictureView[('ab')]", E::kBadCharacterConstant},
        {"!PictureView[('abcde')]", E::kBadCharacterConstant},
        {"!PictureView[('abcd)]", E::kBadCharacterConstant},
        {"!PictureView[('\\z')]", E::kBadEscape},
        {"!PictureView[(@)]", E::kUnexpectedCharacter},
        {std::string("!PictureView[(1\0 2)]", 20), E::kUnexpectedCharacter},
        // 1024 bytes: bracket list 8 + list 8 + string 8 + text + 1.
        {"!PictureView[(\"" + std::string(999, 'a') + "\")]", E::kNone, 1},
        {"!PictureView[(\"" + std::string(1000, 'a') + "\")]", E::kTooLarge},
        {"!PictureView[" + std::string(200, '(') + std::string(200, ')') + "]", E::kTooLarge},
    };
    // Budget arithmetic from the existing rule: 999 letters cost 8 + 8 + 8 + 999 + 1 = 1024 bytes
    // and fit, while 1000 letters cost 1025 and give kTooLarge. The 200 nested lists plus the
    // bracket list cost 201 × 8 = 1608 bytes.
    for (const Case& c : cases) {
        const ViewParseResult result = Parse(c.text);
        // Only the first 80 characters are printed, so the long budget cases stay readable in
        // failure output.
        EXPECT_EQ(result.error, c.error) << c.text.substr(0, 80) << " (offset " << result.offset << ")";
        // An accepted text is checked for its top-level list count. A rejected one must leave the
        // description with no lists, so no partial tree comes back alongside an error.
        if (c.error == E::kNone)
            EXPECT_EQ(result.description.lists.size(), c.lists) << c.text.substr(0, 80);
        else
            EXPECT_TRUE(result.description.lists.empty());
    }
}

TEST_F(ViewLanguageTest, ItemBudgetCountsEveryItem)
{
    // 128 items of 8 bytes fill the 1024 bytes exactly: the bracket list, one list and 126 numbers.
    std::string numbers;
    // Each "1 " is a number followed by a separator, so the trailing space before ")" does not add
    // an item.
    for (int i = 0; i < 126; ++i)
        numbers += "1 ";
    EXPECT_TRUE(Parse("!PictureView[(" + numbers + ")]").Parsed());
    // A 127th number makes 129 items, or 1032 bytes, 8 over the budget.
    EXPECT_EQ(Parse("!PictureView[(" + numbers + "1)]").error, ViewParseError::kTooLarge);
    // Dropped identifiers cost nothing.
    EXPECT_TRUE(Parse("!PictureView[(" + numbers + "bogus)]").Parsed());
}

TEST_F(ViewLanguageTest, NumbersAreSigned32Bit)
{
    // Decimal text covers the signed range. Hex is read as 32 bits and reinterpreted, so
    // 0xFFFFFFFF is -1 and 0x80000000 is the minimum. Leading zeros in either base do not count
    // toward the size, as 007 and 0x0000000000ff show.
    struct Case {
        const char* text;
        // The minimum is spelled -2147483647 - 1 because the literal 2147483648 does not fit in a
        // 32-bit int before the minus is applied.
        std::int32_t value;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0xffff", 0xffff},
        {"0xAbC", 0xabc},
        {"0xFFFFFFFF", -1},
        {"0x80000000", -2147483647 - 1},
        {"0x0000000000ff", 0xff},
    };
    for (const Case& c : cases) {
        // ParseItem wraps the text as the sole item of the second list, so each case is parsed as
        // it would appear inside a description.
        const ViewItem item = ParseItem(c.text);
        EXPECT_EQ(item.kind, ViewItemKind::kNumber) << c.text;
        EXPECT_EQ(item.number, c.value) << c.text;
    }
}

TEST_F(ViewLanguageTest, CharacterConstantsAndStringsDecode)
{
    // An empty constant is kCharacter with value 0. One character is kCharacter holding its
    // unsigned byte value, so '\xe9' gives 0xe9 and not a negative number. Four characters form
    // kFourCharCode with the first in the high byte: 's' 'l' 'd' '1' give 0x73 0x6c 0x64 0x31. An
    // escape counts as one character, so 'a\tb1' is four.
    struct Case {
        const char* text;
        ViewItemKind kind;
        std::int32_t number;
    } constants[] = {
        {"''", ViewItemKind::kCharacter, 0},
        {"'A'", ViewItemKind::kCharacter, 'A'},
        {"'\\n'", ViewItemKind::kCharacter, '\n'},
        {"'\\''", ViewItemKind::kCharacter, '\''},
        {"'\xe9'", ViewItemKind::kCharacter, 0xe9},
        {"'sld1'", ViewItemKind::kFourCharCode, 0x736c6431},
        {"'NoID'", ViewItemKind::kFourCharCode, 0x4e6f4944},
        {"'\xff\xff\xff\xff'", ViewItemKind::kFourCharCode, -1},
        {"'a\\tb1'", ViewItemKind::kFourCharCode, 0x61096231},
    };
    for (const Case& c : constants) {
        const ViewItem item = ParseItem(c.text);
        EXPECT_EQ(item.kind, c.kind) << c.text;
        EXPECT_EQ(item.number, c.number) << c.text;
    }

    // Backquotes delimit a string, and the quotes are not part of the stored text.
    ViewItem string = ParseItem("`TextColor`");
    EXPECT_EQ(string.kind, ViewItemKind::kString);
    EXPECT_EQ(string.text, "TextColor");
    // Inside double quotes, parentheses, commas and single quotes are plain characters; only the
    // listed escapes are translated.
    string = ParseItem("\"\\' \\\\ \\a \\b \\f \\n \\r \\t \\v (x), 'y'\"");
    EXPECT_EQ(string.text, "' \\ \a \b \f \n \r \t \v (x), 'y'");
    EXPECT_EQ(ParseItem("\"\"").text, "");
}

TEST_F(ViewLanguageTest, IdentifiersCarryWhatTheRegistryHolds)
{
    // View kinds and functions are accepted as ordinary items inside lists, not only after "!".
    const ViewParseResult result = Parse("!SliderPict[(reverse SliderID 6100 version PictureView)]");
    ASSERT_TRUE(result.Parsed());
    EXPECT_EQ(result.description.kind, "SliderPict");
    const std::vector<ViewItem>& items = result.description.lists[0].items;
    ASSERT_EQ(items.size(), 5u);
    // Keyword items carry the number the registry holds for them, and keep their spelling in text.
    EXPECT_EQ(items[0].kind, ViewItemKind::kKeyword);
    EXPECT_EQ(items[0].number, kKeywordReverse);
    EXPECT_EQ(items[1].text, "SliderID");
    EXPECT_EQ(items[1].number, kKeywordSliderId);
    EXPECT_EQ(items[3].kind, ViewItemKind::kFunction);
    // A function item's number comes from calling the registered function, here Version.
    EXPECT_EQ(ViewItemNumber(items[3]), 7);
    EXPECT_EQ(items[4].kind, ViewItemKind::kViewKind);
    // A view-kind item reads as 0 through ViewItemNumber.
    EXPECT_EQ(ViewItemNumber(items[4]), 0);
}

TEST_F(ViewLanguageTest, NestedListsKeepTheirOrder)
{
    // "[]" inside a list is an empty list item, and brackets of both shapes nest freely.
    const ViewParseResult result = Parse("!PictureView[('NoID') ((1 (2)) [] 3)]");
    ASSERT_TRUE(result.Parsed());
    const ViewItem& second = result.description.lists[1];
    ASSERT_EQ(second.items.size(), 3u);
    EXPECT_EQ(second.items[0].kind, ViewItemKind::kList);
    // items[0] is (1 (2)); its item 1 is (2), whose item 0 is the number 2.
    EXPECT_EQ(second.items[0].items[1].items[0].number, 2);
    EXPECT_TRUE(second.items[1].items.empty());
    EXPECT_EQ(second.items[2].number, 3);
}

TEST_F(ViewLanguageTest, MeterViewTakesItsListsInTurnAndReadsThreeNumbers)
{
    const ViewParseResult result = Parse("!PictMeterView[('mtr1') (10014 10015 106)]");
    ASSERT_TRUE(result.Parsed());
    // TakeList hands out the top-level lists in order and returns null once none remain.
    // ListsTaken counts only successful takes, so it reads 2 after three calls.
    ViewParseState state(result.description);
    const ViewItem* identity = state.TakeList();
    ASSERT_NE(identity, nullptr);
    // The four-character constant 'mtr1' reads back as its packed code.
    EXPECT_EQ(ViewListReader(*identity).NumberAt(0), 0x6d747231);
    const ViewItem* numbers = state.TakeList();
    ASSERT_NE(numbers, nullptr);
    const ViewListReader reader(*numbers);
    EXPECT_EQ(reader.NumberAt(0), 10014);
    EXPECT_EQ(reader.NumberAt(1), 10015);
    EXPECT_EQ(reader.NumberAt(2), 106);
    // Reading past the end of a list gives nullopt rather than 0.
    EXPECT_EQ(reader.NumberAt(3), std::nullopt);
    EXPECT_EQ(state.TakeList(), nullptr);
    EXPECT_EQ(state.ListsTaken(), 2u);

    // Items are numbers whatever their kind; a list that is not there is reported as missing.
    const ViewParseResult mixed = Parse("!PictMeterView[('mtr2') ('a' \"x\" normal ())]");
    ASSERT_TRUE(mixed.Parsed());
    ViewParseState second(mixed.description);
    second.TakeList();
    const ViewListReader items(*second.TakeList());
    EXPECT_EQ(items.NumberAt(0), 'a');
    EXPECT_EQ(items.NumberAt(1), 0);
    EXPECT_EQ(items.NumberAt(2), kKeywordNormal);
    EXPECT_EQ(items.NumberAt(3), 0);

    // With only one list present, the second TakeList returns null, which is how a view sees a
    // missing list.
    const ViewParseResult short_ = Parse("!PictMeterView[('mtr1')]");
    ASSERT_TRUE(short_.Parsed());
    ViewParseState third(short_.description);
    third.TakeList();
    EXPECT_EQ(third.TakeList(), nullptr);
}

TEST_F(ViewLanguageTest, ClassListKeysAreFoundWithTheirValues)
{
    const ViewParseResult box = Parse(
        "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 255 "
        "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]");
    ASSERT_TRUE(box.Parsed());
    // lists[2] is the third top-level list, the one holding the class keys and their values.
    const ViewListReader classList(box.description.lists[2]);
    // FindKey returns the index of the matching string item, so a key's values follow at index +
    // 1, + 2 and so on.
    const std::optional<std::size_t> colour = classList.FindKey("TextColor");
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(classList.NumberAt(*colour + 1), 0xffff);
    EXPECT_EQ(classList.NumberAt(*colour + 3), 255);
    EXPECT_EQ(classList.TextAt(*classList.FindKey("TextAlignment") + 1), "centered");
    EXPECT_EQ(classList.TextAt(*classList.FindKey("TextFont") + 1), "geneva");
    // Key matching is case-sensitive, and an absent key gives nullopt.
    EXPECT_EQ(classList.FindKey("textcolor"), std::nullopt);
    EXPECT_EQ(classList.FindKey("EnableHighlight"), std::nullopt);
    // TextAt on a number item gives nullopt; the readers do not convert between kinds.
    EXPECT_EQ(classList.TextAt(*colour + 1), std::nullopt);

    const ViewParseResult slider = Parse("!SliderPict[('NoID') ('sld1') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]");
    ASSERT_TRUE(slider.Parsed());
    const ViewListReader sliderList(slider.description.lists[2]);
    // FindKeyword matches keyword items by registry number, not by spelling.
    EXPECT_EQ(sliderList.NumberAt(*sliderList.FindKeyword(kKeywordKnobId) + 1), 6101);
    EXPECT_TRUE(sliderList.FindKeyword(kKeywordReverse).has_value());
    EXPECT_FALSE(sliderList.FindKeyword(kKeywordBipolar).has_value());
    // A string spelled like a keyword is a key, not the keyword.
    EXPECT_FALSE(sliderList.FindKey("SliderID").has_value());
}
