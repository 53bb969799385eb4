/*
 * A real-time test process: its constructor builds a CEffectTypeRTAS member and initialises itself
 * against it, and CreateControls then registers five controls and two meters. SetControlValue and
 * UpdateControlValue record the indices they receive. GetMeterValues hands back whatever the test
 * put in nextValues and nextClips. Real, Index, SetReal and SetIndex read and write a control in
 * its own units by converting through that control's value mapping.
 */
#pragma once

// A process of the tests' own with a known control set, initialised as the library does it:
//   1 'sld4' slider 0..1, default 0      2 'sld1' slider 0..1, default 1
//   3 'gmdl' list of 4, default 1         4 'but2' switch, default off
//   5 'bypa' switch, the master bypass
// Two meters whose fresh values the test scripts. It records the plug-in calls it receives.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/library/effect_process.h"
#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"

class SampleProcess : public virtual CEffectProcess {
public:
    enum : std::int32_t { kSlider0 = 1, kSlider1, kList, kSwitch, kBypass };

    // type is built in the member initialiser, so it already exists when the body passes its
    // address to Initialize.
    SampleProcess() : type(FourCharCode("tsRT"), FourCharCode("OTst"), 0, 1) { Initialize(&type); }

    void CreateControls() override
    {
        AddControl(new CPluginControl_Linear(FourCharCode("sld4"), "Width\nWid", 0.0, 1.0, 0.016, 0.0, true,
                                             kFirstUnitPrefix, kLastUnitPrefix, 1));
        AddControl(new CPluginControl_Linear(FourCharCode("sld1"), "Breath Mix\nBrth", 0.0, 1.0, 0.016, 1.0, true,
                                             kFirstUnitPrefix, kLastUnitPrefix, 1));
        AddControl(new CPluginControl_List(FourCharCode("gmdl"), "Model Voice Type\nType\n",
                                           {"soft", "medium", "loud", "intense"}, 1, true));
        AddControl(new CPluginControl_OnOff(FourCharCode("but2"), "Bypass\nByp\n", 0, true, nullptr, nullptr));
        AddControl(new CPluginControl_OnOff(FourCharCode("bypa"), "Master Bypass\nBypass", 0, true, nullptr, nullptr));
        // kBypass is 5, the fifth control added, so this designation has to follow that
        // AddControl.
        SetMasterBypassControl(kBypass);
        AddMeter(new EffectMeter("Input", 0, 0));
        AddMeter(new EffectMeter("Output", 1, 0));
    }

    std::int32_t SetControlValue(std::int32_t index, std::int32_t value) override
    {
        setCalls.push_back(index);
        // The index is recorded before the base call, so it is kept even when the base answers an
        // error.
        return CProcess::SetControlValue(index, value);
    }
    // Only records the call, so control changes reach no parameter state here.
    void UpdateControlValue(std::int32_t index) override { updateCalls.push_back(index); }

    std::int32_t GetMeterValues(std::int32_t* values, char* clips) override
    {
        ++meterCalls;
        // Writes exactly two entries, one per meter, so callers must pass arrays of at least two.
        for (std::size_t i = 0; i < 2; ++i) {
            values[i] = nextValues[i];
            clips[i] = nextClips[i];
        }
        return 0;
    }

    double Real(std::int32_t index) const
    {
        // The cast gives null for a control that is not continuous, so this is meant for the two
        // sliders.
        return dynamic_cast<const CPluginControl_Continuous*>(GetControl(index))->GetValueAsDouble();
    }
    std::int32_t Index(std::int32_t index) const
    {
        return dynamic_cast<const CPluginControl_Discrete*>(GetControl(index))->GetValueIndex();
    }
    void SetReal(std::int32_t index, double real)
    {
        // Converts the real value into the control's integer encoding and stores that.
        StoreControlValue(index, dynamic_cast<const CPluginControl_Continuous*>(GetControl(index))->RealToControlValue(real));
    }
    void SetIndex(std::int32_t index, std::int32_t item)
    {
        StoreControlValue(index, dynamic_cast<const CPluginControl_Discrete*>(GetControl(index))->IndexToControlValue(item));
    }

    // Indices in the order the library made each kind of call, for the test to inspect.
    std::vector<std::int32_t> setCalls;
    std::vector<std::int32_t> updateCalls;
    int meterCalls = 0;
    // Returned by every later GetMeterValues call until the test changes them.
    std::int32_t nextValues[2] = {0, 0};
    char nextClips[2] = {0, 0};

private:
    CEffectTypeRTAS type;
};
