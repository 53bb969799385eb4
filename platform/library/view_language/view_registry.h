#pragma once

// The view keyword registry: the names that view descriptions may use, one list per module (each
// module links its own copy of this library). Entries hold a length-prefixed name and one of
// three kinds: 3 a keyword with a number, 4 a view kind with its creator, 5 a function.
// Lookups run from the newest entry to the oldest and compare names byte for byte, so a later
// registration of a name hides an earlier one and "Reverse" is not "reverse".
//
// User-interface thread only (group set-up, view creation).

#include <cstdint>
#include <string_view>
#include <vector>

class CPlugInView;

// Makes a new view of its kind, or null when it cannot.
using ViewCreator = CPlugInView* (*)();
// A function name of the language; reading its item as a number calls it.
using ViewFunction = std::int32_t (*)();

enum class ViewNameKind : std::uint8_t {
    kKeyword = 3,
    kViewKind = 4,
    kFunction = 5,
};

struct ViewRegistryEntry {
    unsigned char name[256]{};  // length byte, then the characters
    ViewNameKind kind = ViewNameKind::kKeyword;
    std::int32_t number = 0;
    ViewCreator creator = nullptr;
    ViewFunction function = nullptr;
};

// The numbers of the library's standard keywords, which views compare keyword items against.
enum StandardViewKeyword : std::int32_t {
    kKeywordReverse = 1,
    kKeywordNormal,
    kKeywordSliderId,
    kKeywordKnobId,
    kKeywordNoGroove,
    kKeywordUseBackground,
    kKeywordOldGrooves,
    kKeywordDarkGrooves,
    kKeywordMovingSlider,
    kKeywordKnobClickWidth,
    kKeywordBipolar,
    kKeywordClicked,
    kKeywordDisabled,
};

class ViewRegistry {
public:
    // Names longer than 255 characters are cut to 255; a null name is ignored.
    void AddKeyword(const char* name, std::int32_t number);
    void AddViewKind(const char* name, ViewCreator creator);
    void AddFunction(const char* name, ViewFunction function);

    // The newest entry of that name, or null; valid until the next registration. The first
    // lookup adds the standard names.
    const ViewRegistryEntry* Find(std::string_view name);

    // Adds the standard keywords once, as the newest entries at that moment: the first lookup
    // or the first custom view. A module's own name registered before then is hidden by a
    // standard name of the same spelling; one registered after hides it.
    void AddStandardNames();
    // The slider kind and its keywords, newest.
    void AddSliderPict(ViewCreator creator);

    void Clear();

private:
    void Add(const char* name, ViewRegistryEntry entry);

    std::vector<ViewRegistryEntry> entries_;  // oldest first
    bool standardNamesAdded_ = false;
};

// This module's registry.
ViewRegistry& ModuleViewRegistry();

// Registers a view kind under name in the module's registry.
void RegisterViewClass(const char* name, ViewCreator creator);

// The library's standard kinds "BackgroundPictView" and "SliderPict" (with the slider's
// keywords). Their creators come from the library's views through SetStandardViewCreators;
// until then the kinds register with null creators, which view creation reports as -7053.
void RegisterBackgroundPictView();
void RegisterSliderPict();
void SetStandardViewCreators(ViewCreator backgroundPict, ViewCreator sliderPict);
