/*
 * Tests of ViewRegistry lookup. The standard keywords appear on the first lookup, and the slider
 * keywords appear only once the slider kind is added. The newest registration of a name wins.
 * Names are stored length-prefixed and cut to 255 characters. Clear drops module names but keeps
 * the standard ones. The last test fills the module-wide registry through the registration helpers
 * and checks that ParseViewDescription without a registry argument sees those kinds and their
 * creators.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/library/view_language/view_language.h"

namespace {

// Two distinct creators whose addresses show which registration won; neither one builds a view.
CPlugInView* MakeNothing()
{
    return nullptr;
}

CPlugInView* MakeOtherNothing()
{
    return nullptr;
}

}  // namespace

TEST(ViewRegistry, StandardNamesArriveWithTheFirstLookupAndSliderNamesWithTheSlider)
{
    ViewRegistry registry;
    for (const char* name : {"reverse", "normal", "clicked", "disabled"}) {
        const ViewRegistryEntry* entry = registry.Find(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->kind, ViewNameKind::kKeyword);
        // name[0] is the length prefix of the stored name.
        EXPECT_EQ(entry->name[0], std::string(name).size());
    }
    const char* sliderNames[] = {"SliderID", "KnobID", "NoGroove", "UseBackground", "OldGrooves",
                                 "DarkGrooves", "MovingSlider", "KnobClickWidth", "Bipolar"};
    for (const char* name : sliderNames)
        EXPECT_EQ(registry.Find(name), nullptr) << name << " before the slider kind";
    registry.AddSliderPict(MakeNothing);
    EXPECT_EQ(registry.Find("SliderPict")->creator, &MakeNothing);
    for (const char* name : sliderNames)
        EXPECT_NE(registry.Find(name), nullptr) << name;
    // Lookup is exact: a change of case, a prefix, a longer name and the empty name all miss.
    EXPECT_EQ(registry.Find("Reverse"), nullptr);
    EXPECT_EQ(registry.Find("revers"), nullptr);
    EXPECT_EQ(registry.Find("reverse1"), nullptr);
    EXPECT_EQ(registry.Find(""), nullptr);
}

TEST(ViewRegistry, NewestEntryWinsStandardNamesIncluded)
{
    ViewRegistry registry;
    // Registered before the first lookup: the standard names arrive later, so they win.
    registry.AddViewKind("normal", MakeNothing);
    registry.AddViewKind("Knob", MakeNothing);
    // A second "Knob" replaces the first, so the lookup below finds MakeOtherNothing.
    registry.AddViewKind("Knob", MakeOtherNothing);
    EXPECT_EQ(registry.Find("normal")->kind, ViewNameKind::kKeyword);
    EXPECT_EQ(registry.Find("normal")->number, kKeywordNormal);
    EXPECT_EQ(registry.Find("Knob")->creator, &MakeOtherNothing);
    // Registered after it: the module's own name wins.
    registry.AddKeyword("reverse", 99);
    EXPECT_EQ(registry.Find("reverse")->number, 99);
    registry.AddKeyword("Knob", 3);
    EXPECT_EQ(registry.Find("Knob")->kind, ViewNameKind::kKeyword);

    // Names are kept length-prefixed, cut to 255 characters.
    const std::string longName(300, 'x');
    registry.AddKeyword(longName.c_str(), 5);
    // The full 300-character name misses because only its first 255 characters were stored.
    EXPECT_EQ(registry.Find(longName), nullptr);
    EXPECT_EQ(registry.Find(longName.substr(0, 255))->number, 5);
    registry.AddKeyword(nullptr, 6);

    // Clear removes "Knob", while "normal" again carries its standard keyword number.
    registry.Clear();
    EXPECT_EQ(registry.Find("Knob"), nullptr);
    EXPECT_EQ(registry.Find("normal")->number, kKeywordNormal);
}

TEST(ViewRegistry, ModuleRegistrationsReachTheParser)
{
    // Cleared first so that registrations left by other tests do not change what the parser sees.
    ModuleViewRegistry().Clear();
    // RegisterBackgroundPictView takes the first creator and RegisterSliderPict the second, as the
    // creator checks below confirm.
    SetStandardViewCreators(MakeNothing, MakeOtherNothing);
    RegisterBackgroundPictView();
    RegisterSliderPict();
    RegisterViewClass("PictMeterView", MakeOtherNothing);

    const ViewParseResult background = ParseViewDescription("!BackgroundPictView[('NoID') (`PictureID` 2000) ]");
    ASSERT_TRUE(background.Parsed());
    EXPECT_EQ(background.description.creator, &MakeNothing);
    const ViewParseResult slider = ParseViewDescription("!SliderPict[('NoID') ('sld1') (SliderID 6100 NoGroove)]");
    ASSERT_TRUE(slider.Parsed());
    EXPECT_EQ(slider.description.creator, &MakeOtherNothing);
    EXPECT_TRUE(ParseViewDescription("!PictMeterView[('mtr1') (1 2 3)]").Parsed());
    // PictureView was not registered in this test, so it is unknown here.
    EXPECT_EQ(ParseViewDescription("!PictureView[('NoID')]").error, ViewParseError::kUnknownKind);

    // Resets the module-wide creators and registry so that later tests start empty.
    SetStandardViewCreators(nullptr, nullptr);
    ModuleViewRegistry().Clear();
}
