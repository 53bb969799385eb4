#pragma once

// Host controls and their 32-bit control values.
//
// Every control's value is a signed 32-bit control value (cv) that spans the control's range:
// a continuous control from min to max has the real value
//     min + (max - min) * (cv + 2147483648) / 4294967295,
// and a real x is stored, clamped to [min, max], as
//     floor((x - min) / (max - min) * 4294967295 - 2147483648 + 0.5).
// A discrete control (list, switch) with indexes min..max has the index
//     floor(min + (max - min) * (cv + 2147483648) / 4294967295 + 0.5),
// and an index i, clamped to min..max, is stored as
//     trunc((i - min) / (max - min) * 4294967295 - 2147483648).
// So 0..1 maps onto -2147483648..2147483647, and a switch is off at -2147483648, on at
// 2147483647. No rounding to the declared step happens.
//
// Threads: the value is written on the user-interface thread and read by the audio thread
// (relaxed atomic); everything else is set up once when the process creates its controls.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class CPluginControl {
public:
    CPluginControl(std::uint32_t id, const char* names, bool automatable);
    virtual ~CPluginControl();
    CPluginControl(const CPluginControl&) = delete;
    CPluginControl& operator=(const CPluginControl&) = delete;

    std::uint32_t GetID() const { return id; }
    const std::string& GetNameList() const { return names; }
    // The name of at most maxLength characters (the name-selection rule of name_list.h).
    std::string GetName(std::int32_t maxLength) const;
    bool IsAutomatable() const { return automatable; }

    virtual bool IsContinuous() const = 0;
    virtual std::int32_t GetNumSteps() const = 0;

    std::int32_t GetValue() const { return value.load(std::memory_order_relaxed); }
    // Stores a control value; the process's store path calls it (CProcess::SetControlValue).
    void SetValue(std::int32_t controlValue) { value.store(controlValue, std::memory_order_relaxed); }
    std::int32_t GetDefaultValue() const { return defaultValue; }
    void SetDefaultValue(std::int32_t controlValue) { defaultValue = controlValue; }

    // The library's own value text of a control value (list item, "On"/"Off", slider text).
    virtual std::string GetValueString(std::int32_t controlValue) const = 0;
    // The library's own text entry: true and *controlValue set when the text reads as a value
    // of this control; false and *controlValue untouched otherwise.
    virtual bool SetValueFromString(const char* text, std::int32_t* controlValue) const = 0;

protected:
    // Derived constructors set the default once their conversion exists.
    void InitializeValue(std::int32_t controlValue);

private:
    std::uint32_t id;
    std::string names;
    bool automatable;
    std::int32_t defaultValue = 0;
    std::atomic<std::int32_t> value{0};
};

// A control with a real value from min to max.
class CPluginControl_Continuous : public CPluginControl {
public:
    // Throws CDAEError(ORMA_STATUS_BAD_ARGUMENT) unless min < max.
    CPluginControl_Continuous(std::uint32_t id, const char* names, double min, double max,
                              double defaultReal, bool automatable);

    bool IsContinuous() const override { return true; }
    double GetMin() const { return min; }
    double GetMax() const { return max; }

    // The current real value (for the 0..1 sliders of this system the normalised value).
    double GetValueAsDouble() const { return ControlValueToReal(GetValue()); }
    double ControlValueToReal(std::int32_t controlValue) const;
    // Clamped to [min, max]; a NaN counts as min.
    std::int32_t RealToControlValue(double real) const;

private:
    double min;
    double max;
};

// A control with indexes from min to max: lists and switches.
class CPluginControl_Discrete : public CPluginControl {
public:
    // Throws CDAEError(ORMA_STATUS_BAD_ARGUMENT) unless min <= max.
    CPluginControl_Discrete(std::uint32_t id, const char* names, std::int32_t min, std::int32_t max,
                            std::int32_t defaultIndex, bool automatable);

    bool IsContinuous() const override { return false; }
    // One step per index.
    std::int32_t GetNumSteps() const override { return GetItemCount(); }
    std::int32_t GetMinIndex() const { return min; }
    std::int32_t GetMaxIndex() const { return max; }
    std::int32_t GetItemCount() const { return max - min + 1; }

    std::int32_t GetValueIndex() const { return ControlValueToIndex(GetValue()); }
    std::int32_t ControlValueToIndex(std::int32_t controlValue) const;
    // Clamped to min..max. A control of one index stores it as -2147483648.
    std::int32_t IndexToControlValue(std::int32_t index) const;

private:
    std::int32_t min;
    std::int32_t max;
};

// One entry of a unit-prefix table: a value is shown divided by the factor, with the text after.
struct UnitPrefix {
    const char* text;
    double factor;
};

// The library's unit-prefix table for slider texts and text entry.
inline constexpr UnitPrefix kUnitPrefixes[7] = {
    {"", 1.0}, {"k", 1e3}, {"M", 1e6}, {"G", 1e9}, {"T", 1e12}, {"P", 1e15}, {"E", 1e18}};
inline constexpr const UnitPrefix* kFirstUnitPrefix = &kUnitPrefixes[0];
inline constexpr const UnitPrefix* kLastUnitPrefix = &kUnitPrefixes[6];

// A slider. Its steps are (max - min) / step, rounded: 63 for 0..1 in steps of 0.016.
// Value text: the value divided by the largest factor of the prefix table (first..last,
// inclusive, factors rising) that does not exceed its magnitude, as "%.2f" followed by the
// prefix ("0.25", "1.50k"). Text entry reads a number, optionally followed by one of the
// prefixes ("1.5k"), with blanks around; anything else is not read.
class CPluginControl_Linear : public CPluginControl_Continuous {
public:
    CPluginControl_Linear(std::uint32_t id, const char* names, double min, double max, double step,
                          double defaultReal, bool automatable, const UnitPrefix* firstPrefix,
                          const UnitPrefix* lastPrefix, std::int32_t reserved);

    std::int32_t GetNumSteps() const override { return steps; }
    std::string GetValueString(std::int32_t controlValue) const override;
    bool SetValueFromString(const char* text, std::int32_t* controlValue) const override;

private:
    std::int32_t steps;
    std::vector<UnitPrefix> prefixes;
};

// A list of item texts; indexes 0..items-1. The control keeps its own copy of the texts.
// Value text: the item text. Text entry: an item text, compared without regard to case.
class CPluginControl_List : public CPluginControl_Discrete {
public:
    // Throws CDAEError(ORMA_STATUS_BAD_ARGUMENT) for an empty list.
    CPluginControl_List(std::uint32_t id, const char* names, const std::vector<std::string>& items,
                        std::int32_t defaultIndex, bool automatable);

    const std::string& GetItem(std::int32_t index) const;
    std::string GetValueString(std::int32_t controlValue) const override;
    bool SetValueFromString(const char* text, std::int32_t* controlValue) const override;

private:
    std::vector<std::string> items;
};

// A switch: index 0 off, 1 on. Texts "On" and "Off" unless the control is given its own (a null
// text keeps the library's). Text entry: either text, compared without regard to case.
class CPluginControl_OnOff : public CPluginControl_Discrete {
public:
    CPluginControl_OnOff(std::uint32_t id, const char* names, std::int32_t defaultIndex,
                         bool automatable, const char* onText, const char* offText);

    std::string GetValueString(std::int32_t controlValue) const override;
    bool SetValueFromString(const char* text, std::int32_t* controlValue) const override;

private:
    std::string onText;
    std::string offText;
};
