/*
 * Checks the naming helpers and the group and effect type classes that the library builds a module
 * from. SelectName chooses from a newline-separated list of name variants by length, and the group
 * uses such lists for its manufacturer and product names and for its settings path. TestGroup runs
 * the shared InitializePlugInGroup set-up on a bare CEffectGroup, so identity, gestalt answers and
 * the path can be checked without loading a module. A subclass that overrides CreateEffectTypes
 * shows when Initialize calls it, and the last test checks which settings one effect type copies
 * from another.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/library/dae_error.h"
#include "platform/library/effect_group.h"
#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/name_list.h"
#include "toolkit/host/group_scaffolding.h"

namespace {

// Four product name variants, longest first, so each maximum length below picks a different one.
constexpr const char* kLaryneNames = "ORMA LARYNE Plug-In\nORMALARYNE\nOMLARYNE\nOMLa";

// SelectName returns the first variant no longer than maxLength; when none fits, it returns the
// last variant cut to maxLength, and a maxLength of zero or below gives an empty text. With
// kLaryneNames and 12, the first variant's 19 characters are too many and the 10 of ORMALARYNE
// fit; with 3, even OMLa is too long and is cut to OML.
TEST(NameList, SelectsTheFirstVariantThatFitsElseCutsTheLast)
{
    struct Case {
        const char* names;
        std::int32_t maxLength;
        const char* expected;
    } cases[] = {
        {kMakerNames, 7, "Veltran"},
        {kMakerNames, 3, "Vel"},
        {kMakerNames, 127, "Veltran Audio Technologies"},
        {kMakerNames, 0, ""},
        {kMakerNames, -5, ""},
        {kLaryneNames, 4, "OMLa"},
        {kLaryneNames, 12, "ORMALARYNE"},
        {kLaryneNames, 8, "OMLARYNE"},
        {kLaryneNames, 3, "OML"},
        // A trailing "\n" makes no empty variant.
        {"Model Voice Type\nModelType\nType\n", 3, "Typ"},
        {"Model Voice Type\nModelType\nType\n", 9, "ModelType"},
        {"Gain", 2, "Ga"},
        {"", 10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectName(c.names, c.maxLength), c.expected) << c.names << " / " << c.maxLength;
    // LongName returns the first variant.
    EXPECT_EQ(LongName("Vocal Range\nVcRng\nVcR\n"), "Vocal Range");
}

TEST(NameList, LengthPrefixedTextsAreCutTo255Characters)
{
    // 256 bytes hold the length byte plus the longest allowed text of 255 characters.
    unsigned char text[256];
    WriteLengthPrefixed(std::string(300, 'x'), text);
    EXPECT_EQ(text[0], 255);
    // The length byte comes first, and the characters follow it with no terminator.
    WriteLengthPrefixed("Gain", text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Gain");
}

class TestGroup : public CEffectGroup {
public:
    // InitializePlugInGroup fills in the names, codes and version that the tests' groups share.
    explicit TestGroup(const char* names) { InitializePlugInGroup(*this, names); }
};

TEST(EffectGroup, IdentityAndGestaltOfTheSharedConstructor)
{
    TestGroup group(kLaryneNames);
    // The name getters take a maximum length and pick a variant in the same way as SelectName.
    EXPECT_EQ(group.GetManufacturerID(), FourCharCode("Vltr"));
    EXPECT_EQ(group.GetManufacturerName(7), "Veltran");
    EXPECT_EQ(group.GetProductName(4), "OMLa");
    EXPECT_EQ(group.GetVersion(), 1);
    // Gestalt answers depend on both the selector and its argument; a pair with no answer gives 0.
    EXPECT_EQ(group.GetGestalt(14, 0), 1);
    EXPECT_EQ(group.GetGestalt(28, static_cast<std::int32_t>(FourCharCode("midi"))), 2);
    EXPECT_EQ(group.GetGestalt(28, 0), 0);
    EXPECT_EQ(group.GetGestalt(15, 0), 0);
}

TEST(EffectGroup, SettingsPathIsBuiltOnceFromNamesOfAtMost127Characters)
{
    TestGroup group(kLaryneNames);
    // The path joins the long manufacturer name, the long product name and the version. The second
    // call returns the same string object, so the path is built on the first call and kept.
    const std::string& first = group.GetSettingsPath();
    EXPECT_EQ(first, "Plug-Ins/Veltran Audio Technologies/ORMA LARYNE Plug-In/1");
    EXPECT_EQ(&group.GetSettingsPath(), &first);

    // A first product variant of 128 characters is over the 127 limit, so the path uses the next
    // variant.
    const std::string longName(128, 'L');
    CEffectGroup other;
    other.SetManufacturerName("Maker", FourCharCode("Mkr "));
    other.SetProductName((longName + "\nShort").c_str(), 0x1ff); // the low byte of the version: 255
    EXPECT_EQ(other.GetSettingsPath(), "Plug-Ins/Maker/Short/255");
}

TEST(EffectGroup, SetUpCallsCreateEffectTypesOnceAndKeepsTheOrderOfAdding)
{
    class TypedGroup : public TestGroup {
    public:
        TypedGroup() : TestGroup("Typed") {}
        int calls = 0;

    protected:
        // Counts its calls so the test can see that Initialize runs it exactly once; the three
        // types are added in this order.
        void CreateEffectTypes() override
        {
            ++calls;
            for (std::uint32_t code : {FourCharCode("StAS"), FourCharCode("tmAS"), FourCharCode("StRT")})
                AddEffectType(new CEffectTypeAS(code, FourCharCode("ROva"), 0, 1));
        }
    } group;
    group.Initialize();
    EXPECT_EQ(group.calls, 1);
    ASSERT_EQ(group.GetNumEffectTypes(), 3);
    EXPECT_EQ(group.GetEffectType(0)->GetTypeID(), FourCharCode("StAS"));
    EXPECT_EQ(group.GetEffectType(2)->GetTypeID(), FourCharCode("StRT"));
    // An index past the last type gives nullptr.
    EXPECT_EQ(group.GetEffectType(3), nullptr);
    // FindEffectType matches the second code given to the type's constructor together with the
    // type id; an unmatched code gives nullptr.
    EXPECT_EQ(group.FindEffectType(FourCharCode("ROva"), FourCharCode("tmAS")), group.GetEffectType(1));
    EXPECT_EQ(group.FindEffectType(FourCharCode("DIra"), FourCharCode("tmAS")), nullptr);
}

TEST(EffectType, CopySettingsFromKeepsTheCodesAndCopiesTheRest)
{
    // The source type gets a value for each setting that CopySettingsFrom is then checked for.
    CEffectTypeAS mono(FourCharCode("tmAS"), FourCharCode("ROva"), 0, 1);
    mono.SetName("ORMA BIV\nOMBi");
    mono.SetProperty32Value(6);
    mono.AddProperty(8);
    mono.SetStemFormats(0, 0, 0);
    mono.SetPageTableName("MonoPageTables");
    mono.SetProcessFactory([]() -> CEffectProcess* { return nullptr; }, 0);

    CEffectTypeRTAS monoToStereo(FourCharCode("MSRT"), FourCharCode("ROva"), 0, 1);
    // After the copy, the target's own AddProperty and SetStemFormats calls change only the
    // target.
    monoToStereo.CopySettingsFrom(&mono);
    monoToStereo.AddProperty(48);
    monoToStereo.SetStemFormats(0, 1, 0);

    // The type id and the kind stay the target's own: realtime for CEffectTypeRTAS against
    // audiosuite for CEffectTypeAS.
    EXPECT_EQ(monoToStereo.GetTypeID(), FourCharCode("MSRT"));
    EXPECT_EQ(monoToStereo.GetKind(), ORMA_EFFECT_KIND_REALTIME);
    EXPECT_EQ(mono.GetKind(), ORMA_EFFECT_KIND_AUDIOSUITE);
    EXPECT_EQ(monoToStereo.GetName(4), "OMBi");
    EXPECT_EQ(monoToStereo.GetProperty32Value(), 6);
    EXPECT_EQ(monoToStereo.GetProperties(), (std::vector<std::int32_t>{8, 48}));
    // The source keeps its single property, so the target's added 48 did not reach it.
    EXPECT_EQ(mono.GetProperties(), std::vector<std::int32_t>{8});
    EXPECT_EQ(monoToStereo.GetPageTableName(), "MonoPageTables");
    EXPECT_EQ(monoToStereo.GetProcessFactory(), mono.GetProcessFactory());
    // Stem formats 0, 1, 0 give one input channel and two output channels.
    EXPECT_EQ(monoToStereo.GetNumInputChannels(), 1);
    EXPECT_EQ(monoToStereo.GetNumOutputChannels(), 2);
    // A refused format throws CDAEError and leaves the channel counts as they were.
    EXPECT_THROW(monoToStereo.SetStemFormats(2, 0, 0), CDAEError);
    EXPECT_EQ(monoToStereo.GetNumOutputChannels(), 2);
}

} // namespace
