#pragma once

// One instance of a LISPA or KORDE process form, made by its type's factory and initialised as
// the library does, with the module's group set up once per test program.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/library/effect_type.h"
#include "platform/library/plugin_control.h"
#include "platform/toolbox/toolbox.h"

namespace lispa_test {

template <class Group>
Group& GroupOf()
{
    static Group* group = [] {
        auto* made = new Group;
        made->Initialize();
        return made;
    }();
    return *group;
}

template <class Group, class Process>
class PlugInInstance {
public:
    PlugInInstance(std::uint32_t product, std::uint32_t typeCode)
        : type(GroupOf<Group>().FindEffectType(product, typeCode))
    {
        process.reset(type->GetProcessFactory()());
        process->Initialize(type);
        plugIn = &dynamic_cast<Process&>(*process);
    }

    Process& operator*() const { return *plugIn; }
    Process* operator->() const { return plugIn; }
    template <typename Form>
    Form& As() const
    {
        return dynamic_cast<Form&>(*process);
    }

    const CPluginControl_Continuous& Slider(std::int32_t index) const
    {
        return dynamic_cast<const CPluginControl_Continuous&>(*plugIn->GetControl(index));
    }
    double Position(std::int32_t index) const { return Slider(index).GetValueAsDouble(); }

    // A change from automation or a restored setting: the library's store path.
    void Automate(std::int32_t index, double real) const
    {
        const CPluginControl* control = plugIn->GetControl(index);
        const auto* slider = dynamic_cast<const CPluginControl_Continuous*>(control);
        plugIn->StoreControlValue(index, slider != nullptr
                                             ? slider->RealToControlValue(real)
                                             : dynamic_cast<const CPluginControl_Discrete&>(*control)
                                                   .IndexToControlValue(static_cast<std::int32_t>(real)));
    }

    // The value text as the host asks for it.
    std::string Text(std::int32_t index) const
    {
        char text[300] = {};
        plugIn->GetValueStringOfLength(index, plugIn->GetControl(index)->GetValue(), text, 255);
        return text;
    }
    // Typed text, stored as the host stores it.
    void Type(std::int32_t index, const char* text) const
    {
        std::int32_t value = plugIn->GetControl(index)->GetValue();
        plugIn->SetValueFromString(index, &value, text);
        plugIn->StoreControlValue(index, value);
    }

private:
    CEffectType* type;
    std::unique_ptr<CEffectProcess> process;
    Process* plugIn = nullptr;
};

} // namespace lispa_test
