#pragma once

// The tests' own editor (not one of the five plug-ins): three controls and a layout table with
// every standard kind, in a window of 120 x 90. Built into editor_test_module.dpm and linked
// straight into the view tests.
//
// Controls: 1 'sld1' slider 0..1, default 0.5; 2 'list' list "Alpha", "Beta", "Gamma", default
// Alpha; 3 'swch' switch, default off.
//
// Layout (rows in order; left, top, right, bottom):
//   background   0,0,120,90     inactive  picture 2000, view 'back'
//   slider      10,10,26,80               'sld1', reversed, view 'sldr'
//   value box   40,10,110,25              'sld1', white centred text, view 'txt1'
//   box picture 40,30,110,45    inactive  picture 10013, view 'box1'
//   pop-up      40,30,110,45              'list', view 'pop1'
//   button      40,60,70,75               'swch', pictures 6200/6201, view 'but1'
//   bad row     80,60,110,75              an unregistered kind: static text
//   point       800,800,801,801           'sld1', outside the window, view 'pnt0'

#include <cstdint>
#include <vector>

#include "platform/library/effect_process.h"
#include "tests/views/editor_test_view_kinds.h"
#include "toolkit/editor/view_layout.h"

extern const ViewLayoutEntry kEditorTestLayout[];

class CEditorTestProcess : public virtual CEffectProcess {
public:
    enum ControlIndex : std::int32_t { kLevel = 1, kList, kSwitch };
    static constexpr std::int16_t kWindowWidth = 120;
    static constexpr std::int16_t kWindowHeight = 90;

    // User-interface thread.
    void CreateControls() override;
    CPlugInView* CreateCustomView() override;
    std::int32_t SetControlValue(std::int32_t index, std::int32_t value) override;
    void UpdateControlValue(std::int32_t index) override;

    // The plug-in path (SetControlValue) and store path (UpdateControlValue) calls seen so far.
    std::vector<std::int32_t> setCalls;
    std::vector<std::int32_t> updateCalls;
};
