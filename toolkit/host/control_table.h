#pragma once

// One row per host control: what control creation, value texts, text entry, control updates and
// the tests all read, so that no switch statement restates a control. A plug-in keeps its rows in
// one array, in index order (the row's position from 1 is the control's index), and hands the
// array to a ControlTable in its process.
//
// Every slider is a CPluginControl_Linear from 0 to 1 with the library's 63 steps; its value is
// the normalised position v, and the row's mapping gives the display value (a row without one
// shows v itself). Lists and switches are never mapped: their value is the item index.
//
// Threads: the host's user-interface thread.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/library/effect_process.h"
#include "platform/library/plugin_control.h"
#include "toolkit/host/value_text.h"

enum class ControlKind { kSlider, kList, kSwitch };

// Typed entry: kReal reads the text as "%f" does, kWhole as "%d" does; kLibrary leaves it to the
// library's parsing.
enum class Entry { kLibrary, kReal, kWhole };

template <class Process>
struct ControlRow {
    std::uint32_t id;
    const char* names; // name list, longest first
    ControlKind kind;
    std::span<const char* const> items = {}; // lists only
    // Sliders: the normalised position to the display value, and back.
    double (*toDisplay)(float v) = nullptr;
    double (*toNormalized)(float display) = nullptr;
    // printf format of the display value, as wide as the Parts give it; null: the library's text
    // (item texts, "On"/"Off").
    const char* format = nullptr;
    Entry entry = Entry::kLibrary;
    // The default, from the process's parameter record: a slider's display value, or an index.
    double (*initial)(const Process&) = nullptr;
    // A stored value reached the process: writes the record and pushes to the engine. Gets the
    // slider's display value (from its position narrowed to float) or the item index.
    void (*update)(Process&, std::int32_t index, double value) = nullptr;
};

template <class Process>
class ControlTable {
public:
    using Row = ControlRow<Process>;

    // Slider step: the library derives 63 steps from it.
    static constexpr double kSliderStep = 0.016;

    constexpr explicit ControlTable(std::span<const Row> rows_) : rows(rows_) {}

    std::int32_t Count() const { return static_cast<std::int32_t>(rows.size()); }
    std::span<const Row> Rows() const { return rows; }

    // The row of control `index`, or null outside 1..Count().
    const Row* Find(std::int32_t index) const
    {
        return index >= 1 && index <= Count() ? &rows[static_cast<std::size_t>(index - 1)] : nullptr;
    }

    // A slider's normalised position to its display value and back; an index without a mapping
    // returns its argument.
    double NormalizedToDisplay(std::int32_t index, float v) const
    {
        const Row* row = Find(index);
        return row != nullptr && row->toDisplay != nullptr ? row->toDisplay(v) : static_cast<double>(v);
    }
    double DisplayToNormalized(std::int32_t index, float x) const
    {
        const Row* row = Find(index);
        return row != nullptr && row->toNormalized != nullptr ? row->toNormalized(x) : static_cast<double>(x);
    }

    // Creates and adds one control per row, in index order, with the defaults of the record.
    void CreateControls(Process& process) const
    {
        for (const Row& row : rows) {
            const double initial = row.initial != nullptr ? row.initial(process) : 0.0;
            switch (row.kind) {
            case ControlKind::kSlider:
                process.AddControl(new CPluginControl_Linear(
                    row.id, row.names, 0.0, 1.0, kSliderStep,
                    row.toNormalized != nullptr ? row.toNormalized(static_cast<float>(initial)) : initial, true,
                    kFirstUnitPrefix, kLastUnitPrefix, 1));
                break;
            case ControlKind::kList:
                process.AddControl(new CPluginControl_List(row.id, row.names,
                                                           std::vector<std::string>(row.items.begin(), row.items.end()),
                                                           static_cast<std::int32_t>(initial), true));
                break;
            case ControlKind::kSwitch:
                process.AddControl(
                    new CPluginControl_OnOff(row.id, row.names, static_cast<std::int32_t>(initial), true, nullptr, nullptr));
                break;
            }
        }
    }

    // The normalised position of slider `index`; the index of list or switch `index`.
    static double SliderValue(const CProcess& process, std::int32_t index)
    {
        return dynamic_cast<const CPluginControl_Continuous&>(*process.GetControl(index)).GetValueAsDouble();
    }
    static std::int32_t ItemIndex(const CProcess& process, std::int32_t index)
    {
        return dynamic_cast<const CPluginControl_Discrete&>(*process.GetControl(index)).GetValueIndex();
    }

    // UpdateControlValue: the current value, mapped, to the row's update.
    void Update(Process& process, std::int32_t index) const
    {
        const Row* row = Find(index);
        if (row == nullptr || row->update == nullptr || process.GetControl(index) == nullptr)
            return;
        if (row->kind == ControlKind::kSlider) {
            const auto v = static_cast<float>(SliderValue(process, index));
            row->update(process, index, NormalizedToDisplay(index, v));
        } else {
            row->update(process, index, ItemIndex(process, index));
        }
    }

    // GetValueString: the control's current value (not `value`) in the row's format, cut to
    // length - 1 characters; rows without a format get the library's text.
    std::int32_t ValueString(Process& process, std::int32_t index, std::int32_t value, unsigned char* text,
                             std::int32_t length) const
    {
        const Row* row = Find(index);
        if (row == nullptr || row->format == nullptr || process.GetControl(index) == nullptr)
            return process.CProcess::GetValueString(index, value, text, length);
        char shown[64];
        // The formats are the control tables' constants, each with one floating-point conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(shown, sizeof shown, row->format,
                      NormalizedToDisplay(index, static_cast<float>(SliderValue(process, index))));
#pragma GCC diagnostic pop
        WriteValueText(shown, text, length);
        return 0;
    }

    // SetValueFromString: the number at the start of the text, read as the row's entry says,
    // mapped to a position (clamped to 0..1 by the control); a text without a number, or "nan",
    // leaves the control as it is. A number a curve cannot reach (at or beyond its asymptote)
    // takes the nearer end of the slider.
    std::int32_t ValueFromString(Process& process, std::int32_t index, std::int32_t* value, const char* text) const
    {
        const Row* row = Find(index);
        if (row == nullptr || row->entry == Entry::kLibrary || process.GetControl(index) == nullptr || value == nullptr)
            return process.CProcess::SetValueFromString(index, value, text);
        std::optional<float> number;
        if (row->entry == Entry::kReal)
            number = ReadEnteredReal(text);
        else if (const auto whole = ReadEnteredWhole(text))
            number = static_cast<float>(*whole);
        const double x =
            number && !std::isnan(*number) ? EnteredToNormalized(index, *number) : SliderValue(process, index);
        *value = dynamic_cast<const CPluginControl_Continuous&>(*process.GetControl(index)).RealToControlValue(x);
        return 0;
    }

private:
    double EnteredToNormalized(std::int32_t index, float number) const
    {
        const double x = DisplayToNormalized(index, number);
        if (!std::isnan(x))
            return x;
        const auto entered = static_cast<double>(number);
        const double atZero = NormalizedToDisplay(index, 0.0f);
        const double atOne = NormalizedToDisplay(index, 1.0f);
        return std::fabs(entered - atZero) < std::fabs(entered - atOne) ? 0.0 : 1.0;
    }

    std::span<const Row> rows;
};
