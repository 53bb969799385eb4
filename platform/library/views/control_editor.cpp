/*
 * Binds a view to one control of a process and turns between the control's value, a 0 to 1
 * position, and its text. InitFromItemParse reads the control ID, and BindControl later stores the
 * process and index that GetControl uses on every read. GetValueFraction and ValueAtFraction
 * handle continuous and discrete controls separately. Every change goes through ChangeControlValue
 * to the process, and stored changes come back through ControlValueChanged as a redraw.
 */
#include "platform/library/views/control_editor.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/library/effect_process.h"
#include "platform/library/plugin_control.h"
#include "platform/library/view_language/view_language.h"

CPlugInView* CControlEditor::Create()
{
    return new (std::nothrow) CControlEditor;
}

void CControlEditor::InitFromItemParse(ViewParseState& state)
{
    CCustomView::InitFromItemParse(state);
    // The second description list must hold exactly one item, the control's four-character ID.
    const ViewListReader controlList(*ViewNullCheck(state.TakeList()));
    if (controlList.Size() != 1)
        ThrowViewNullCheck();
    controlId_ = static_cast<std::uint32_t>(*controlList.NumberAt(0));
    // The class list is optional; subclasses read their keys through ReadClassList.
    if (const ViewItem* classList = state.TakeList())
        ReadClassList(*classList);
}

void CControlEditor::ReadClassList(const ViewItem&)
{
}

void CControlEditor::BindControl(CProcess* boundProcess, std::int32_t index)
{
    // Any index for which the process has no control unbinds, leaving index 0, so GetControl
    // afterwards yields null.
    if (boundProcess == nullptr || boundProcess->GetControl(index) == nullptr) {
        process_ = nullptr;
        controlIndex_ = 0;
        return;
    }
    process_ = boundProcess;
    controlIndex_ = index;
}

CPluginControl* CControlEditor::GetControl() const
{
    return process_ != nullptr ? process_->GetControl(controlIndex_) : nullptr;
}

void CControlEditor::ControlValueChanged()
{
    // Through the root, so that what lies under the editor is painted afresh first.
    CPlugInView* root = this;
    // Climbs to the topmost view so the redraw starts from the root and repaints what lies beneath
    // the editor's area.
    while (root->GetParent() != nullptr)
        root = root->GetParent();
    const TbRectangle area = GetVisibleBounds();
    root->RedrawInRegion(&area);
}

double CControlEditor::GetValueFraction() const
{
    const CPluginControl* control = GetControl();
    if (const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(control)) {
        const double real = continuous->GetValueAsDouble();
        // Continuous example: min -12, max 12, value 6 gives (6 + 12) / 24 = 0.75.
        return std::clamp((real - continuous->GetMin()) / (continuous->GetMax() - continuous->GetMin()), 0.0, 1.0);
    }
    if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control)) {
        // Fewer than two items would leave no span to divide by.
        if (discrete->GetItemCount() < 2)
            return 0.0;
        // Discrete example: min index 0, max index 4, current index 1 gives 0.25.
        return static_cast<double>(discrete->GetValueIndex() - discrete->GetMinIndex())
             / static_cast<double>(discrete->GetMaxIndex() - discrete->GetMinIndex());
    }
    return 0.0;
}

std::int32_t CControlEditor::ValueAtFraction(double fraction) const
{
    const CPluginControl* control = GetControl();
    if (control == nullptr)
        return 0;
    // NaN becomes 0, and anything outside the range is clamped to 0 or 1.
    fraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    if (const auto* continuous = dynamic_cast<const CPluginControl_Continuous*>(control))
        return continuous->RealToControlValue(continuous->GetMin() + fraction * (continuous->GetMax() - continuous->GetMin()));
    if (const auto* discrete = dynamic_cast<const CPluginControl_Discrete*>(control)) {
        const double span = static_cast<double>(discrete->GetMaxIndex()) - discrete->GetMinIndex();
        // Rounds to the nearest index: with a span of 4, a fraction of 0.6 gives 2.4, which rounds
        // to 2, so the result is the value at the minimum index plus 2.
        return discrete->IndexToControlValue(discrete->GetMinIndex() + static_cast<std::int32_t>(std::lround(fraction * span)));
    }
    // A control of neither kind keeps its current value.
    return control->GetValue();
}

std::string CControlEditor::GetValueText() const
{
    const CPluginControl* control = GetControl();
    if (control == nullptr)
        return {};
    // Zeroed so that the length byte reads 0, and the text is empty, if the process writes
    // nothing.
    unsigned char text[256] = {0};
    process_->GetValueString(controlIndex_, control->GetValue(), text, static_cast<std::int32_t>(sizeof text));
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

std::int32_t CControlEditor::ChangeControlValue(std::int32_t value)
{
    const CPluginControl* control = GetControl();
    // An unchanged value is not sent to the process, and the result is 0.
    if (control == nullptr || control->GetValue() == value)
        return 0;
    return process_->SetControlValue(controlIndex_, value);
}
