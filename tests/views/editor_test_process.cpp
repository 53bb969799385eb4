/*
 * Defines the tests' editor: a layout table of view rows, three controls, and overrides that
 * record which control indices pass through the plug-in set path and the store-update path.
 * CreateCustomView builds the view tree from the table, using the class's own 120 x 90 window
 * size. The tests read setCalls and updateCalls to see which path each change took.
 */
#include "tests/views/editor_test_process.h"

#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"

// Row 0 carries a window size. The rows after it give left, top, right, bottom, an active flag and
// a view description, and a left of -1 ends the table. The 'NoSuchKind' row names a kind that is
// never registered, and the point editor row lies outside the 120 x 90 window.
const ViewLayoutEntry kEditorTestLayout[] = {
    {CEditorTestProcess::kWindowWidth, CEditorTestProcess::kWindowHeight, 0, 0, 0, ""},
    {0, 0, 120, 90, 0, "!BackgroundPictView[('back') (`PictureID` 2000) ]"},
    {10, 10, 26, 80, 1, "!SliderPict[('sldr') ('sld1') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {40, 10, 110, 25, 1,
     "!PictBackgroundTextEditor[('txt1')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {40, 30, 110, 45, 0, "!PictureView\t [ ('box1') (normal 10013)]"},
    {40, 30, 110, 45, 1,
     "!CustomTextPopup[ ('pop1') ('list') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    {40, 60, 70, 75, 1, "!PictButton[ ('but1') ('swch') (`BasePictureID` 6200)]"},
    {80, 60, 110, 75, 1, "!NoSuchKind[ ('bad ') ]"},
    {800, 800, 801, 801, 1, "!PointEditor[ ('pnt0') ('sld1') ]"},
    {-1, 0, 0, 0, 0, ""},
};

void CEditorTestProcess::CreateControls()
{
    // Control indices follow the order of adding, 1 for the slider, 2 for the list and 3 for the
    // switch, which matches ControlIndex.
    AddControl(new CPluginControl_Linear(FourCharCode("sld1"), "Level\nLvl", 0.0, 1.0, 0.016, 0.5, true,
                                         kFirstUnitPrefix, kLastUnitPrefix, 1));
    AddControl(new CPluginControl_List(FourCharCode("list"), "Choice\nChc", {"Alpha", "Beta", "Gamma"}, 0, true));
    AddControl(new CPluginControl_OnOff(FourCharCode("swch"), "Switch\nSw", 0, true, nullptr, nullptr));
}

CPlugInView* CEditorTestProcess::CreateCustomView()
{
    return BuildLayoutView(kEditorTestLayout, CEditorTestProcess::kWindowWidth, CEditorTestProcess::kWindowHeight);
}

std::int32_t CEditorTestProcess::SetControlValue(std::int32_t index, std::int32_t value)
{
    // The index is recorded before the base call, so a test can compare the set calls with the
    // update calls in order.
    setCalls.push_back(index);
    return CEffectProcess::SetControlValue(index, value);
}

void CEditorTestProcess::UpdateControlValue(std::int32_t index)
{
    // This only records the index and calls no base version, so a store-path change has no other
    // effect here.
    updateCalls.push_back(index);
}
