#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/library/effect_type.h"
#include "platform/library/four_char_code.h"
#include "platform/library/plugin_control.h"
#include "plugins/sorva/cvsorva_group.h"
#include "plugins/sorva/cvsorva_process.h"

namespace sorva_test {

using namespace sorva;

// A four-character code from a text, for tables of type codes.
inline std::uint32_t CodeOf(const char* text)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

// The SORVA group with its five effect types, made and set up as the module's open does it.
inline CVSorvaGroup& Group()
{
    static CVSorvaGroup* group = [] {
        auto* made = new CVSorvaGroup;
        made->Initialize();
        return made;
    }();
    return *group;
}

// One instance of an effect type, built by its type's factory and initialised as the library does.
class SorvaInstance {
public:
    explicit SorvaInstance(std::uint32_t typeCode = FourCharCode("MSRT"))
        : type(Group().FindEffectType(FourCharCode("VSrv"), typeCode))
    {
        process.reset(type->GetProcessFactory()());
        process->Initialize(type);
        sorva = &dynamic_cast<CVSorvaProcess&>(*process);
    }

    CVSorvaProcess& operator*() const { return *sorva; }
    CVSorvaProcess* operator->() const { return sorva; }
    template <typename Form>
    Form& As() const
    {
        return dynamic_cast<Form&>(*process);
    }

    const CPluginControl_Continuous& Slider(std::int32_t index) const
    {
        return dynamic_cast<const CPluginControl_Continuous&>(*sorva->GetControl(index));
    }
    const CPluginControl_Discrete& Discrete(std::int32_t index) const
    {
        return dynamic_cast<const CPluginControl_Discrete&>(*sorva->GetControl(index));
    }
    double Real(std::int32_t index) const { return Slider(index).GetValueAsDouble(); }

    // A change from automation or a restored setting: the library's store path.
    void Automate(std::int32_t index, double real) const
    {
        const std::int32_t value = sorva->IsControlContinuous(index)
                                       ? Slider(index).RealToControlValue(real)
                                       : Discrete(index).IndexToControlValue(static_cast<std::int32_t>(real));
        sorva->StoreControlValue(index, value);
    }

    // The value text as the host asks for it.
    std::string Text(std::int32_t index, std::int32_t length = 255) const
    {
        char text[300] = {};
        sorva->GetValueStringOfLength(index, sorva->GetControl(index)->GetValue(), text, length);
        return text;
    }
    // Typed entry, stored like the host stores it.
    void Enter(std::int32_t index, const char* text) const
    {
        std::int32_t value = sorva->GetControl(index)->GetValue();
        sorva->SetValueFromString(index, &value, text);
        sorva->StoreControlValue(index, value);
    }

    CEffectType* type;

private:
    std::unique_ptr<CEffectProcess> process;
    CVSorvaProcess* sorva = nullptr;
};

} // namespace sorva_test
