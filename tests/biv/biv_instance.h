#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"
#include "plugins/biv/cvdoubler_group.h"
#include "plugins/biv/cvdoubler_process.h"

namespace biv_test {

using namespace biv;

// The BIV group with its five effect types, made and set up as the module's open does it.
inline CVDoublerGroup& Group()
{
    static CVDoublerGroup* group = [] {
        auto* made = new CVDoublerGroup;
        made->Initialize();
        return made;
    }();
    return *group;
}

// One instance of any form, built by its type's factory and initialised as the library does.
class BivInstance {
public:
    explicit BivInstance(std::uint32_t typeCode = FourCharCode("MSRT"))
        : BivInstance(Group().FindEffectType(FourCharCode("ROva"), typeCode))
    {
    }
    explicit BivInstance(CEffectType* effectType) : type(effectType)
    {
        process.reset(type->GetProcessFactory()());
        process->Initialize(type);
        doubler = &dynamic_cast<CVDoublerProcess&>(*process);
    }

    CVDoublerProcess& operator*() const { return *doubler; }
    CVDoublerProcess* operator->() const { return doubler; }
    template <typename Form>
    Form& As() const
    {
        return dynamic_cast<Form&>(*process);
    }

    const CPluginControl_Continuous& Slider(std::int32_t index) const
    {
        return dynamic_cast<const CPluginControl_Continuous&>(*doubler->GetControl(index));
    }
    const CPluginControl_Discrete& Discrete(std::int32_t index) const
    {
        return dynamic_cast<const CPluginControl_Discrete&>(*doubler->GetControl(index));
    }
    double Real(std::int32_t index) const { return Slider(index).GetValueAsDouble(); }

    // A change from automation or a restored setting: the library's store path.
    void Automate(std::int32_t index, double real) const
    {
        doubler->StoreControlValue(index, ControlValue(index, real));
    }
    // Continuous: the real value; discrete: the index.
    std::int32_t ControlValue(std::int32_t index, double real) const
    {
        if (doubler->IsControlContinuous(index))
            return Slider(index).RealToControlValue(real);
        return Discrete(index).IndexToControlValue(static_cast<std::int32_t>(real));
    }

    // The value text as the host asks for it, of at most `length` characters.
    std::string Text(std::int32_t index, std::int32_t length = 255) const
    {
        char text[300] = {};
        doubler->GetValueStringOfLength(index, doubler->GetControl(index)->GetValue(), text, length);
        return text;
    }
    // Typed entry, stored like the host stores it.
    void Enter(std::int32_t index, const char* text) const
    {
        std::int32_t value = doubler->GetControl(index)->GetValue();
        doubler->SetValueFromString(index, &value, text);
        doubler->StoreControlValue(index, value);
    }

    CEffectType* type;

private:
    std::unique_ptr<CEffectProcess> process;
    CVDoublerProcess* doubler = nullptr;
};

} // namespace biv_test
