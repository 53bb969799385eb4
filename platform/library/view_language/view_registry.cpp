/*
 * Keeps each module's table of names that view descriptions may use (keywords with numbers, view
 * kinds with creators, and functions) in one vector, searched newest first. Every registration
 * goes through Add, which stores the name with a length byte. The standard keywords are added
 * lazily, once, by the first lookup or the first custom view, and Clear lets them be added again.
 * The free functions register into the one registry that ModuleViewRegistry creates on first use.
 * The standard view kinds take their creators from globals that SetStandardViewCreators fills.
 */
#include "platform/library/view_language/view_registry.h"

#include <cstring>

#include "platform/toolbox/toolbox.h"

namespace {

// Pairs a keyword's spelling with the number views compare keyword items against.
struct StandardKeyword {
    const char* name;
    std::int32_t number;
};

// The library's own names, known to every module.
constexpr StandardKeyword kStandardKeywords[] = {
    {"reverse", kKeywordReverse},
    {"normal", kKeywordNormal},
    {"clicked", kKeywordClicked},
    {"disabled", kKeywordDisabled},
};

// The names that come with the slider kind.
constexpr StandardKeyword kSliderKeywords[] = {
    {"SliderID", kKeywordSliderId},
    {"KnobID", kKeywordKnobId},
    {"NoGroove", kKeywordNoGroove},
    {"UseBackground", kKeywordUseBackground},
    {"OldGrooves", kKeywordOldGrooves},
    {"DarkGrooves", kKeywordDarkGrooves},
    {"MovingSlider", kKeywordMovingSlider},
    {"KnobClickWidth", kKeywordKnobClickWidth},
    {"Bipolar", kKeywordBipolar},
};

// Null until SetStandardViewCreators runs; the Register functions copy whatever value these hold
// at the moment of the call, so a kind registered earlier keeps a null creator.
ViewCreator g_backgroundPictCreator = nullptr;
ViewCreator g_sliderPictCreator = nullptr;

// The length byte must match first, so "normal" never matches a stored "normals" whose first six
// bytes agree; the comparison is byte for byte and therefore case-sensitive.
bool SameName(const unsigned char* lengthPrefixed, std::string_view name)
{
    return lengthPrefixed[0] == name.size() && std::memcmp(lengthPrefixed + 1, name.data(), name.size()) == 0;
}

}  // namespace

void ViewRegistry::AddKeyword(const char* name, std::int32_t number)
{
    ViewRegistryEntry entry;
    entry.kind = ViewNameKind::kKeyword;
    entry.number = number;
    Add(name, entry);
}

void ViewRegistry::AddViewKind(const char* name, ViewCreator creator)
{
    ViewRegistryEntry entry;
    entry.kind = ViewNameKind::kViewKind;
    entry.creator = creator;
    Add(name, entry);
}

void ViewRegistry::AddFunction(const char* name, ViewFunction function)
{
    ViewRegistryEntry entry;
    entry.kind = ViewNameKind::kFunction;
    entry.function = function;
    Add(name, entry);
}

void ViewRegistry::Add(const char* name, ViewRegistryEntry entry)
{
    if (name == nullptr)
        return;
    // The stored name is the length-prefixed copy that SameName later compares against.
    TbCToPascal(entry.name, name);
    entries_.push_back(entry);
}

const ViewRegistryEntry* ViewRegistry::Find(std::string_view name)
{
    // Runs first so that a lookup sees the standard keywords even when no custom view has been
    // constructed yet.
    AddStandardNames();
    // A stored name holds at most 255 characters in its length byte, so a longer name can never
    // match.
    if (name.size() > 255)
        return nullptr;
    // Newest first: after the standard names are in, AddKeyword("normal", 7) makes Find("normal")
    // return 7 rather than kKeywordNormal.
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        if (SameName(entry->name, name))
            return &*entry;
    return nullptr;
}

void ViewRegistry::AddStandardNames()
{
    if (standardNamesAdded_)
        return;
    // Set before the loop; the AddKeyword calls inside it never call Find, so nothing re-enters
    // here.
    standardNamesAdded_ = true;
    for (const StandardKeyword& keyword : kStandardKeywords)
        AddKeyword(keyword.name, keyword.number);
}

void ViewRegistry::AddSliderPict(ViewCreator creator)
{
    // The kind goes in before its keywords, so the slider keywords are newer than the kind.
    AddViewKind("SliderPict", creator);
    for (const StandardKeyword& keyword : kSliderKeywords)
        AddKeyword(keyword.name, keyword.number);
}

void ViewRegistry::Clear()
{
    entries_.clear();
    // The next lookup or custom view therefore adds the standard keywords again.
    standardNamesAdded_ = false;
}

ViewRegistry& ModuleViewRegistry()
{
    static ViewRegistry registry;
    return registry;
}

void RegisterViewClass(const char* name, ViewCreator creator)
{
    ModuleViewRegistry().AddViewKind(name, creator);
}

void RegisterBackgroundPictView()
{
    ModuleViewRegistry().AddViewKind("BackgroundPictView", g_backgroundPictCreator);
}

void RegisterSliderPict()
{
    ModuleViewRegistry().AddSliderPict(g_sliderPictCreator);
}

void SetStandardViewCreators(ViewCreator backgroundPict, ViewCreator sliderPict)
{
    g_backgroundPictCreator = backgroundPict;
    g_sliderPictCreator = sliderPict;
}
