#pragma once

// The 22 host controls of LARYNE, one row each: what creation, value texts, text entry, the
// page table's checker and the tests all read. The index is the row's position from 1; the
// process's record and pushes hang off the index (cvmorph_process.cpp).
//
// Sliders run from 0 to 1; for the first five and the pulse width 0 is the largest display
// value (the editor draws them reversed). Their display values come from
// CVMorphProcess::NormalizedToDisplay.

#include <cstdint>

#include "platform/library/four_char_code.h"

namespace laryne {

enum ControlIndex : std::int32_t {
    kWidth = 1,
    kBreathMix = 2,
    kLength = 3,
    kBreathFrequency = 4,
    kGain = 5,
    kModelVoiceType = 6,
    kVocalRange = 7,
    kPrecision = 8,
    kSourceGlottal = 9,
    kPulseWidth = 10,
    kBypass = 11,
    kLevelMatching = 12,
    kShapingReset = 13,
    kFirstPointHeight = 14, // "graph point 1 Vert" .. "graph point 5 Vert": 14..18
    kFirstPointPosition = 19, // "graph point 2 Horz" .. "graph point 5 Horz": 19..22
    kLastPoint = 22,
};

inline constexpr std::int32_t kControlCount = 22;

enum class ControlKind { kSlider, kList, kSwitch };

// The glottal types a user chooses from, in the order of glottal_subset; controls 6 and 9
// share the list.
inline constexpr const char* kVoiceTypes[] = {"soft", "medium", "loud", "intense"};
inline constexpr const char* kVocalRanges[] = {"soprano", "alto/tenor", "baritone/bass", "instrument"};
inline constexpr const char* kPrecisions[] = {"subtle", "medium", "extreme"};

// The value text: the display value printed as "%<width>.<decimals>f" ("%4.2f" is {4, 2}); a
// width of 0 leaves the text to the library (item texts, "On"/"Off").
struct ValueText {
    int width;
    int decimals;
};
inline constexpr ValueText kLibraryText{0, 0};

// Typed entry: kReal reads the text as "%f" does, kWhole as "%d" does (ReadEnteredReal and
// ReadEnteredWhole of toolkit/host/value_text.h); kLibrary leaves it to the library's parsing.
enum class Entry { kLibrary, kReal, kWhole };

struct ControlRow {
    std::uint32_t id;
    const char* names; // name list, longest first
    ControlKind kind;
    const char* const* items; // lists only
    std::int32_t itemCount;
    ValueText text;
    Entry entry;
};

inline constexpr ControlRow kControls[kControlCount] = {
    {FourCharCode("sld4"), "Laryne Width\nWide\nWid", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kReal},
    {FourCharCode("sld1"), "Breath Mix\nBrth\nBrt", ControlKind::kSlider, nullptr, 0, {3, 0}, Entry::kWhole},
    {FourCharCode("sld3"), "Laryne Length\nLnth\nLen", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kReal},
    {FourCharCode("sld2"), "Breath Freq\nBrtH\nBrH", ControlKind::kSlider, nullptr, 0, {4, 0}, Entry::kWhole},
    {FourCharCode("sld6"), "Gain\nGain\nGan", ControlKind::kSlider, nullptr, 0, {3, 0}, Entry::kWhole},
    {FourCharCode("gmdl"), "Model Voice Type\nModelType\nType\n", ControlKind::kList, kVoiceTypes, 4, kLibraryText,
     Entry::kLibrary},
    {FourCharCode("vrpu"), "Vocal Range\nVcRng\nVcR\n", ControlKind::kList, kVocalRanges, 4, kLibraryText,
     Entry::kLibrary},
    {FourCharCode("dyna"), "Source Laryne Precision\nPrecision\nPcn\n", ControlKind::kList, kPrecisions, 3,
     kLibraryText, Entry::kLibrary},
    {FourCharCode("gsrc"), "Source Glottal\nSrcGlo\nSrG\n", ControlKind::kList, kVoiceTypes, 4, kLibraryText,
     Entry::kLibrary},
    {FourCharCode("sld5"), "Glottal Pulse Width\nMdlW\nMdW", ControlKind::kSlider, nullptr, 0, {3, 0}, Entry::kWhole},
    {FourCharCode("but2"), "Bypass\nBypass\nByp\n", ControlKind::kSwitch, nullptr, 0, kLibraryText, Entry::kLibrary},
    {FourCharCode("but1"), "Level Matching\nLvl Mtch\nLvl\n", ControlKind::kSwitch, nullptr, 0, kLibraryText,
     Entry::kLibrary},
    {FourCharCode("but3"), "Shaping Reset\nReset\nRst\n", ControlKind::kSwitch, nullptr, 0, kLibraryText,
     Entry::kLibrary},
    // The points' texts show v itself; their entry is the library's.
    {FourCharCode("pnt0"), "graph point 1 Vert", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kLibrary},
    {FourCharCode("pnt1"), "graph point 2 Vert", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kLibrary},
    {FourCharCode("pnt2"), "graph point 3 Vert", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kLibrary},
    {FourCharCode("pnt3"), "graph point 4 Vert", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kLibrary},
    {FourCharCode("pnt4"), "graph point 5 Vert", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kLibrary},
    {FourCharCode("pnt5"), "graph point 2 Horz", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kLibrary},
    {FourCharCode("pnt6"), "graph point 3 Horz", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kLibrary},
    {FourCharCode("pnt7"), "graph point 4 Horz", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kLibrary},
    {FourCharCode("pnt8"), "graph point 5 Horz", ControlKind::kSlider, nullptr, 0, {4, 2}, Entry::kLibrary},
};

// The row of control `index`, or null outside 1..22.
constexpr const ControlRow* FindControlRow(std::int32_t index)
{
    return index >= 1 && index <= kControlCount ? &kControls[index - 1] : nullptr;
}

} // namespace laryne
