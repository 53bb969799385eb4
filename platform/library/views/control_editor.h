#pragma once

// CControlEditor: a view that shows and edits one control of its process. Its second description
// list names the control by its four-character ID; CProcess::AttachView(1) binds the editor to
// the process's control with that ID and AttachView(0) unbinds it. While bound, every stored
// change of the control reaches ControlValueChanged (the library redraws the editor), and the
// editor changes the control only through the process's virtual CProcess::SetControlValue, the
// road every change that starts in the plug-in takes.
//
// As the kind "PointEditor" it is a plain control editor: bound like the others, drawing nothing.
//
// Threads: user-interface thread only.

#include <cstdint>
#include <string>

#include "platform/library/views/custom_view.h"

class CPluginControl;
class CProcess;
struct ViewItem;

class CControlEditor : public CCustomView {
public:
    // The creator of "PointEditor": null when memory runs out.
    static CPlugInView* Create();

    // Reads the view ID (CCustomView), the second list (exactly one control ID), then the class
    // list when there is one (ReadClassList).
    void InitFromItemParse(ViewParseState& state) override;
    std::uint32_t GetControlID() const { return controlId_; }

    // --- Binding (the library, from CProcess::AttachView) ------------------------------------------
    // index 0 (or a null process) unbinds.
    void BindControl(CProcess* boundProcess, std::int32_t index);
    bool IsBound() const { return process_ != nullptr; }
    CProcess* GetProcess() const { return process_; }
    std::int32_t GetControlIndex() const { return controlIndex_; }
    // The bound control, or null.
    CPluginControl* GetControl() const;

    // A stored change of the bound control. Library body: while the window shows the editor, the
    // window redraws the editor's area (the views under it first, then the editor).
    virtual void ControlValueChanged();

protected:
    // The class list that follows the control list. Base: reads nothing.
    virtual void ReadClassList(const ViewItem& list);

    // The control's position in its range, 0 to 1 (a discrete control by its index); 0 unbound.
    double GetValueFraction() const;
    // The control value at that position (clamped; a discrete control takes the nearest index).
    std::int32_t ValueAtFraction(double fraction) const;
    // The process's value text of the current value (its GetValueString); empty unbound.
    std::string GetValueText() const;
    // Sets the bound control through CProcess::SetControlValue when value differs from the
    // current one. Returns the process's status, 0 when nothing was set.
    std::int32_t ChangeControlValue(std::int32_t value);

private:
    std::uint32_t controlId_ = 0;
    CProcess* process_ = nullptr;
    std::int32_t controlIndex_ = 0;
};
