#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"
#include "plugins/laryne/cvmorph_group.h"
#include "plugins/laryne/cvmorph_process.h"

namespace laryne_test {

using namespace laryne;

// The LARYNE group with its two effect types, made and set up as the module's open does it.
inline CVMorphGroup& Group()
{
    static CVMorphGroup* group = [] {
        auto* made = new CVMorphGroup;
        made->Initialize();
        return made;
    }();
    return *group;
}

// One instance of either form, built by its type's factory and initialised as the library does.
class LaryneInstance {
public:
    explicit LaryneInstance(std::uint32_t typeCode = FourCharCode("tmNR"))
        : type(Group().FindEffectType(FourCharCode("DIra"), typeCode))
    {
        process.reset(type->GetProcessFactory()());
        process->Initialize(type);
        morph = &dynamic_cast<CVMorphProcess&>(*process);
    }

    CVMorphProcess& operator*() const { return *morph; }
    CVMorphProcess* operator->() const { return morph; }
    template <typename Form>
    Form& As() const
    {
        return dynamic_cast<Form&>(*process);
    }

    const CPluginControl_Continuous& Slider(std::int32_t index) const
    {
        return dynamic_cast<const CPluginControl_Continuous&>(*morph->GetControl(index));
    }
    const CPluginControl_Discrete& Discrete(std::int32_t index) const
    {
        return dynamic_cast<const CPluginControl_Discrete&>(*morph->GetControl(index));
    }
    double Real(std::int32_t index) const { return Slider(index).GetValueAsDouble(); }
    std::int32_t Item(std::int32_t index) const { return Discrete(index).GetValueIndex(); }

    // A change from automation or a restored setting: the library's store path only.
    void Automate(std::int32_t index, double real) const
    {
        morph->StoreControlValue(index, ControlValue(index, real));
    }
    // A change that starts in the editor: the process's SetControlValue.
    void Edit(std::int32_t index, double real) const { morph->SetControlValue(index, ControlValue(index, real)); }

    // Continuous: the real value; discrete: the index.
    std::int32_t ControlValue(std::int32_t index, double real) const
    {
        if (morph->IsControlContinuous(index))
            return Slider(index).RealToControlValue(real);
        return Discrete(index).IndexToControlValue(static_cast<std::int32_t>(real));
    }

    // The value text as the host asks for it.
    std::string Text(std::int32_t index) const
    {
        char text[300] = {};
        morph->GetValueStringOfLength(index, morph->GetControl(index)->GetValue(), text, 255);
        return text;
    }
    // Typed entry, stored like the host stores it.
    void Enter(std::int32_t index, const char* text) const
    {
        std::int32_t value = morph->GetControl(index)->GetValue();
        morph->SetValueFromString(index, &value, text);
        morph->StoreControlValue(index, value);
    }

    CEffectType* type;

private:
    std::unique_ptr<CEffectProcess> process;
    CVMorphProcess* morph = nullptr;
};

} // namespace laryne_test
