#pragma once

// The view-description language of the editors' layout tables, and the reading position that
// views use to take their lists from a parsed description.
//
//   description := "!" kind bracketlist          kind: an identifier registered as a view kind
//   bracketlist := open list* close              every item a list
//   list        := open item* close              "(" with ")", "[" with "]"; may be empty
//   item        := list | identifier | number | string | character constant
//
// - Space, tab, CR, LF and comma separate tokens and are skipped, also before the "!".
// - Identifier: a letter, then letters and digits, at most 31 characters, registered in the
//   registry (keyword, view kind or function). An unknown identifier is an error unless the next
//   token closes its list; then it is dropped.
// - Number: "-" and decimal digits, or "0x" and 1 to 8 significant hexadecimal digits (either
//   case) taken as the 32-bit pattern, so 0xffffffff is -1. A decimal outside the signed 32-bit
//   range, a hexadecimal above 0xffffffff, and a number run straight into a letter or digit
//   ("12ab", "0X1F", "-0x1") are errors.
// - String: between double quotes; the escapes \' \\ \a \b \f \n \r \t \v and no other.
// - Character constant: between single quotes, with the same escapes; none or one character
//   gives that character's value (0 for none), four give a four-character code, first
//   character most significant; two, three or more than four are an error.
// - Every backquote becomes a double quote before parsing.
// - Size: each item kept costs 8 bytes (every list, the bracket list included, and every
//   number, string, constant and identifier), each string its text length plus 1 more; the total
//   must stay within 1024 bytes. The limit also bounds the nesting of lists.
//
// User-interface thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/library/view_language/view_registry.h"

enum class ViewItemKind : std::uint8_t {
    kList,
    kNumber,
    kString,
    kCharacter,     // a character constant of none or one character
    kFourCharCode,  // a character constant of four characters
    kKeyword,
    kViewKind,
    kFunction,
};

struct ViewItem {
    ViewItemKind kind = ViewItemKind::kNumber;
    std::int32_t number = 0;         // numbers, characters, codes, a keyword's registered number
    std::string text;                // a string's decoded text, an identifier's name
    ViewCreator creator = nullptr;   // view kinds
    ViewFunction function = nullptr; // functions
    std::vector<ViewItem> items;     // lists
};

struct ViewDescription {
    std::string kind;
    ViewCreator creator = nullptr;
    std::vector<ViewItem> lists;  // the bracket list's items, in order
};

enum class ViewParseError : std::uint8_t {
    kNone,
    kNoBang,
    kUnknownKind,
    kNotAViewKind,
    kNoBracketList,
    kItemNotAList,
    kUnclosedList,
    kMismatchedBracket,
    kUnknownIdentifier,
    kIdentifierTooLong,
    kBadNumber,
    kNumberOutOfRange,
    kUnterminatedString,
    kBadEscape,
    kBadCharacterConstant,
    kTooLarge,
    kTrailingText,
    kUnexpectedCharacter,
};

struct ViewParseResult {
    ViewParseError error = ViewParseError::kNone;
    std::size_t offset = 0;  // where the error was found
    ViewDescription description;

    bool Parsed() const { return error == ViewParseError::kNone; }
};

inline constexpr std::size_t kViewDescriptionBudget = 1024;

ViewParseResult ParseViewDescription(std::string_view text, ViewRegistry& registry);
// With the module's registry.
ViewParseResult ParseViewDescription(std::string_view text);

// The item as a number whatever its kind: numbers, characters and codes their value, keywords
// their registered number, functions what they answer; strings, lists and view kinds 0.
std::int32_t ViewItemNumber(const ViewItem& item);

// The reading position in a parsed description that each view's InitFromItemParse moves on:
// the base view takes the first list, a control editor the second, and so on.
class ViewParseState {
public:
    explicit ViewParseState(const ViewDescription& description) : description_(&description) {}

    const ViewDescription& Description() const { return *description_; }
    // The next list, and the position moves past it; null when none is left (the library's
    // -7053 for a view that needs one).
    const ViewItem* TakeList();
    std::size_t ListsTaken() const { return position_; }

private:
    const ViewDescription* description_;
    std::size_t position_ = 0;
};

// Reads the items of one list. Missing items come back empty, for the view to report.
class ViewListReader {
public:
    explicit ViewListReader(const ViewItem& list) : list_(&list) {}

    std::size_t Size() const { return list_->items.size(); }
    const ViewItem* At(std::size_t index) const;
    std::optional<std::int32_t> NumberAt(std::size_t index) const;
    // Strings only.
    std::optional<std::string_view> TextAt(std::size_t index) const;

    // Position of the first string equal to key (case-sensitive), of the first keyword with
    // that registered number; the key's values follow it.
    std::optional<std::size_t> FindKey(std::string_view key) const;
    std::optional<std::size_t> FindKeyword(std::int32_t keyword) const;

private:
    const ViewItem* list_;
};
