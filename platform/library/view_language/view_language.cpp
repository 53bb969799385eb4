/*
 * Parses the text of a view description into a tree of items and gives views a way to walk the
 * parsed lists. ParseViewDescription turns backquotes into double quotes, then a one-use Parser
 * reads the text with one moving position, descending recursively from the description into the
 * bracket list, its lists and their items. Every kept item adds to one byte count that is checked
 * against kViewDescriptionBudget. A failure records its error and offset in the result and unwinds
 * at once, after which Run empties the description. ViewParseState hands out the description's
 * lists in order, and ViewListReader finds items inside one list by index, string key or keyword
 * number.
 */
#include "platform/library/view_language/view_language.h"

#include <algorithm>

namespace {

// Bytes each kept item costs against kViewDescriptionBudget; a string adds its decoded length plus
// 1 on top.
constexpr std::size_t kItemCost = 8;
// Both the view kind name and item identifiers longer than this are rejected.
constexpr std::size_t kMaximumIdentifierLength = 31;

// Commas count as separators, so "(1,2)" and "(1 2)" parse alike.
bool IsSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsOpen(char c)
{
    return c == '(' || c == '[';
}

bool IsClose(char c)
{
    return c == ')' || c == ']';
}

// Gives 0..15 for a hexadecimal digit of either case and -1 for anything else, which ends
// ParseNumber's hexadecimal loop.
int HexDigitValue(char c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The character an escape stands for, or nothing for an escape the language does not have.
std::optional<char> Unescape(char c)
{
    // Only these nine characters follow a backslash; any other, a double quote included, makes
    // AppendCharacter fail with kBadEscape.
    switch (c) {
    case '\'': return '\'';
    case '\\': return '\\';
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    default: return std::nullopt;
    }
}

// Holds the text, registry, read position, bytes used and result; position_ and used_ are never
// reset, so each Parser serves a single Run.
class Parser {
public:
    Parser(std::string_view text, ViewRegistry& registry) : text_(text), registry_(registry) {}

    ViewParseResult Run()
    {
        // On any failure the partly built description is replaced by an empty one, so a caller
        // sees only the error and offset.
        if (!ParseDescription())
            result_.description = ViewDescription{};
        return std::move(result_);
    }

private:
    bool ParseDescription()
    {
        SkipSeparators();
        if (AtEnd() || Peek() != '!')
            return Fail(ViewParseError::kNoBang);
        ++position_;
        SkipSeparators();
        if (!ParseKind())
            return false;
        SkipSeparators();
        if (AtEnd() || !IsOpen(Peek()))
            return Fail(ViewParseError::kNoBracketList);
        ViewItem bracketList;
        if (!ParseList(bracketList, true))
            return false;
        SkipSeparators();
        if (!AtEnd())
            return Fail(ViewParseError::kTrailingText);
        // The bracket list itself is not kept as an item; only its items become description.lists,
        // though its 8-byte charge still counts.
        result_.description.lists = std::move(bracketList.items);
        return true;
    }

    bool ParseKind()
    {
        const std::size_t start = position_;
        const std::string_view name = ReadWord();
        // The name is empty when the character after "!" is not a letter; that case is also
        // reported as an unknown kind at the name's start.
        if (name.empty() || name.size() > kMaximumIdentifierLength)
            return Fail(ViewParseError::kUnknownKind, start);
        const ViewRegistryEntry* entry = registry_.Find(name);
        if (entry == nullptr)
            return Fail(ViewParseError::kUnknownKind, start);
        if (entry->kind != ViewNameKind::kViewKind)
            return Fail(ViewParseError::kNotAViewKind, start);
        result_.description.kind = std::string(name);
        result_.description.creator = entry->creator;
        return true;
    }

    // position_ is at the opening bracket. listsOnly: the bracket list, whose items must be lists.
    bool ParseList(ViewItem& list, bool listsOnly)
    {
        // The closer follows the opener, so "(1]" fails with kMismatchedBracket at the "]".
        const char closer = Peek() == '(' ? ')' : ']';
        ++position_;
        // Each list is charged before its items, so nesting alone uses up the budget: 128 nested
        // lists cost 1024 bytes and the 129th fails with kTooLarge.
        if (!Charge(kItemCost))
            return false;
        list.kind = ViewItemKind::kList;
        for (;;) {
            SkipSeparators();
            if (AtEnd())
                return Fail(ViewParseError::kUnclosedList);
            if (IsClose(Peek())) {
                if (Peek() != closer)
                    return Fail(ViewParseError::kMismatchedBracket);
                ++position_;
                return true;
            }
            const std::size_t start = position_;
            ViewItem item;
            bool kept = true;
            if (!ParseItem(item, kept))
                return false;
            // A dropped identifier adds nothing, costs nothing and is not checked against
            // listsOnly.
            if (!kept)
                continue;
            if (listsOnly && item.kind != ViewItemKind::kList)
                return Fail(ViewParseError::kItemNotAList, start);
            list.items.push_back(std::move(item));
        }
    }

    bool ParseItem(ViewItem& item, bool& kept)
    {
        // The first character alone picks the item kind; "+" or "." gives kUnexpectedCharacter.
        const char c = Peek();
        if (IsOpen(c))
            return ParseList(item, false);
        if (IsLetter(c))
            return ParseIdentifier(item, kept);
        if (c == '-' || IsDigit(c))
            return ParseNumber(item);
        if (c == '"')
            return ParseString(item);
        if (c == '\'')
            return ParseCharacterConstant(item);
        return Fail(ViewParseError::kUnexpectedCharacter);
    }

    bool ParseIdentifier(ViewItem& item, bool& kept)
    {
        const std::size_t start = position_;
        const std::string_view name = ReadWord();
        if (name.size() > kMaximumIdentifierLength)
            return Fail(ViewParseError::kIdentifierTooLong, start);
        const ViewRegistryEntry* entry = registry_.Find(name);
        if (entry == nullptr) {
            // An unknown identifier is dropped only when the next token is a closing bracket: in
            // "(1 foo)" foo vanishes, while "(foo 1)" fails with kUnknownIdentifier.
            if (NextTokenCloses()) {
                kept = false;
                return true;
            }
            return Fail(ViewParseError::kUnknownIdentifier, start);
        }
        item.text = std::string(name);
        switch (entry->kind) {
        case ViewNameKind::kKeyword:
            item.kind = ViewItemKind::kKeyword;
            item.number = entry->number;
            break;
        case ViewNameKind::kViewKind:
            item.kind = ViewItemKind::kViewKind;
            item.creator = entry->creator;
            break;
        case ViewNameKind::kFunction:
            item.kind = ViewItemKind::kFunction;
            item.function = entry->function;
            break;
        }
        // Only kept identifiers are charged.
        return Charge(kItemCost);
    }

    bool ParseNumber(ViewItem& item)
    {
        const std::size_t start = position_;
        std::uint64_t value = 0;
        bool negative = false;
        bool tooLarge = false;
        if (text_.substr(position_, 2) == "0x") {
            position_ += 2;
            const std::size_t digits = position_;
            for (; !AtEnd() && HexDigitValue(Peek()) >= 0; ++position_) {
                value = value * 16 + static_cast<std::uint64_t>(HexDigitValue(Peek()));
                // Leading zeros never set tooLarge, so "0x000000001" is accepted; the flag is set
                // once the value passes 0xffffffff.
                tooLarge = tooLarge || value > 0xffffffffu;
                // Clamping at 2^32 keeps value * 16 from overflowing 64 bits on long digit runs;
                // tooLarge has already recorded the overflow.
                value = std::min<std::uint64_t>(value, 0x100000000u);
            }
            if (position_ == digits)
                return Fail(ViewParseError::kBadNumber, start);
        } else {
            negative = Peek() == '-';
            if (negative)
                ++position_;
            const std::size_t digits = position_;
            for (; !AtEnd() && IsDigit(Peek()); ++position_) {
                value = value * 10 + static_cast<std::uint64_t>(Peek() - '0');
                // The same clamp for decimals; the range is checked after the loop, so
                // "-2147483648" passes with value 0x80000000 while "2147483648" is out of range.
                value = std::min<std::uint64_t>(value, 0x100000000u);
            }
            if (position_ == digits)
                return Fail(ViewParseError::kBadNumber, start);
            tooLarge = value > (negative ? 0x80000000u : 0x7fffffffu);
        }
        // Checked before the range, so "99999999999x" reports kBadNumber, not kNumberOutOfRange;
        // "-0x1" also fails here at the "x".
        if (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek())))
            return Fail(ViewParseError::kBadNumber, start);
        if (tooLarge)
            return Fail(ViewParseError::kNumberOutOfRange, start);
        // Negation wraps in 64 bits and truncation keeps the low 32: for "-5", 0 - 5 keeps
        // 0xfffffffb, which is -5 as int32.
        const auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
        item.kind = ViewItemKind::kNumber;
        item.number = static_cast<std::int32_t>(bits);
        return Charge(kItemCost);
    }

    bool ParseString(ViewItem& item)
    {
        const std::size_t start = position_;
        ++position_;
        std::string text;
        for (;;) {
            if (AtEnd())
                return Fail(ViewParseError::kUnterminatedString, start);
            const char c = text_[position_++];
            if (c == '"')
                break;
            if (!AppendCharacter(c, text))
                return false;
            // The running check uses the final charge of the string so far, so a long or
            // unterminated string stops early: with 1000 bytes used it fails when the text reaches
            // 16 characters (1000 + 8 + 16 + 1 > 1024).
            if (used_ + kItemCost + text.size() + 1 > kViewDescriptionBudget)
                return Fail(ViewParseError::kTooLarge, start);
        }
        item.kind = ViewItemKind::kString;
        item.text = std::move(text);
        return Charge(kItemCost + item.text.size() + 1);
    }

    bool ParseCharacterConstant(ViewItem& item)
    {
        const std::size_t start = position_;
        ++position_;
        std::string characters;
        for (;;) {
            // Failing once five characters are decoded stops a constant missing its closing quote
            // from scanning on; "'abcde'" fails while "'abcd'" reaches its quote.
            if (AtEnd() || characters.size() > 4)
                return Fail(ViewParseError::kBadCharacterConstant, start);
            const char c = text_[position_++];
            if (c == '\'')
                break;
            if (!AppendCharacter(c, characters))
                return false;
        }
        if (characters.size() == 4) {
            item.kind = ViewItemKind::kFourCharCode;
            std::uint32_t code = 0;
            // Each shift moves earlier characters up, so the first character ends in the top byte.
            for (char c : characters)
                code = (code << 8) | static_cast<unsigned char>(c);
            item.number = static_cast<std::int32_t>(code);
        } else if (characters.size() <= 1) {
            item.kind = ViewItemKind::kCharacter;
            item.number = characters.empty() ? 0 : static_cast<unsigned char>(characters[0]);
        } else {
            return Fail(ViewParseError::kBadCharacterConstant, start);
        }
        return Charge(kItemCost);
    }

    // c has been read inside quotes; a backslash takes the next character as its escape.
    bool AppendCharacter(char c, std::string& out)
    {
        if (c != '\\') {
            out.push_back(c);
            return true;
        }
        // The error offset points at the backslash, since position_ is already one past it.
        if (AtEnd())
            return Fail(ViewParseError::kBadEscape, position_ - 1);
        const std::optional<char> unescaped = Unescape(text_[position_]);
        if (!unescaped)
            return Fail(ViewParseError::kBadEscape, position_ - 1);
        ++position_;
        out.push_back(*unescaped);
        return true;
    }

    std::string_view ReadWord()
    {
        const std::size_t start = position_;
        // Returns an empty view and leaves position_ unchanged when not at a letter.
        if (!AtEnd() && IsLetter(Peek()))
            while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek())))
                ++position_;
        return text_.substr(start, position_ - start);
    }

    bool NextTokenCloses()
    {
        // Looks ahead on a copy of the position, so nothing is consumed.
        std::size_t next = position_;
        while (next < text_.size() && IsSeparator(text_[next]))
            ++next;
        return next < text_.size() && IsClose(text_[next]);
    }

    bool Charge(std::size_t bytes)
    {
        used_ += bytes;
        // Fail always returns false, so this is true exactly while the running total stays within
        // the budget.
        return used_ <= kViewDescriptionBudget || Fail(ViewParseError::kTooLarge);
    }

    void SkipSeparators()
    {
        while (!AtEnd() && IsSeparator(Peek()))
            ++position_;
    }

    bool AtEnd() const { return position_ >= text_.size(); }
    char Peek() const { return text_[position_]; }

    bool Fail(ViewParseError error) { return Fail(error, position_); }
    bool Fail(ViewParseError error, std::size_t offset)
    {
        result_.error = error;
        result_.offset = offset;
        return false;
    }

    std::string_view text_;
    ViewRegistry& registry_;
    std::size_t position_ = 0;
    std::size_t used_ = 0;
    ViewParseResult result_;
};

}  // namespace

ViewParseResult ParseViewDescription(std::string_view text, ViewRegistry& registry)
{
    std::string quoted(text);
    // Backquotes are replaced everywhere, inside strings and character constants too; one
    // character replaces one, so error offsets still match the caller's text.
    std::replace(quoted.begin(), quoted.end(), '`', '"');
    return Parser(quoted, registry).Run();
}

ViewParseResult ParseViewDescription(std::string_view text)
{
    return ParseViewDescription(text, ModuleViewRegistry());
}

std::int32_t ViewItemNumber(const ViewItem& item)
{
    switch (item.kind) {
    case ViewItemKind::kNumber:
    case ViewItemKind::kCharacter:
    case ViewItemKind::kFourCharCode:
    case ViewItemKind::kKeyword:
        return item.number;
    case ViewItemKind::kFunction:
        // A function item is called on every request, so its answer can change between calls; a
        // null function gives 0.
        return item.function != nullptr ? item.function() : 0;
    case ViewItemKind::kList:
    case ViewItemKind::kString:
    case ViewItemKind::kViewKind:
        return 0;
    }
    return 0;
}

const ViewItem* ViewParseState::TakeList()
{
    // Once every list is taken this returns null and the position stays at the end.
    if (position_ >= description_->lists.size())
        return nullptr;
    return &description_->lists[position_++];
}

const ViewItem* ViewListReader::At(std::size_t index) const
{
    return index < list_->items.size() ? &list_->items[index] : nullptr;
}

std::optional<std::int32_t> ViewListReader::NumberAt(std::size_t index) const
{
    const ViewItem* item = At(index);
    if (item == nullptr)
        return std::nullopt;
    return ViewItemNumber(*item);
}

std::optional<std::string_view> ViewListReader::TextAt(std::size_t index) const
{
    const ViewItem* item = At(index);
    if (item == nullptr || item->kind != ViewItemKind::kString)
        return std::nullopt;
    return std::string_view(item->text);
}

std::optional<std::size_t> ViewListReader::FindKey(std::string_view key) const
{
    // Searches only this list's direct items, not nested lists, and returns the first match.
    for (std::size_t i = 0; i < list_->items.size(); ++i)
        if (list_->items[i].kind == ViewItemKind::kString && list_->items[i].text == key)
            return i;
    return std::nullopt;
}

std::optional<std::size_t> ViewListReader::FindKeyword(std::int32_t keyword) const
{
    for (std::size_t i = 0; i < list_->items.size(); ++i)
        if (list_->items[i].kind == ViewItemKind::kKeyword && list_->items[i].number == keyword)
            return i;
    return std::nullopt;
}
