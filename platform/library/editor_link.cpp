/*
 * Walks a process's view tree depth-first, each view before its own subviews, to bind every
 * control editor to the process control carrying its identifier, to refresh the editors bound to
 * one control index, and to destroy the tree. Editors are picked out by dynamic type, so one
 * nested at any depth takes part.
 */
#include "platform/library/editor_link.h"

#include "platform/library/effect_process.h"
#include "platform/library/plugin_control.h"
#include "platform/library/views/control_editor.h"

namespace {

// Every view of the tree below view, in drawing order.
template <typename Visit>
void VisitSubviews(CPlugInView& view, Visit visit)
{
    for (std::size_t i = 0; i < view.GetSubviewCount(); ++i) {
        CPlugInView& subview = *view.GetSubview(i);
        visit(subview);
        VisitSubviews(subview, visit);
    }
}

// The index of the process's first control with that ID; 0 when it has none.
std::int32_t FindControlIndex(const CProcess& process, std::uint32_t id)
{
    // Control indices run from 1 to GetNumControls, which lets 0 mean no match; when two controls
    // share an ID, the lower index wins.
    for (std::int32_t index = 1; index <= process.GetNumControls(); ++index)
        if (process.GetControl(index)->GetID() == id)
            return index;
    return 0;
}

} // namespace

void LinkControlViews(CPlugInView& root, CProcess& process, bool attach)
{
    VisitSubviews(root, [&](CPlugInView& view) {
        // Unbinding passes a null process and index 0, the same index an editor gets when no
        // control has its ID.
        if (auto* editor = dynamic_cast<CControlEditor*>(&view))
            editor->BindControl(attach ? &process : nullptr, attach ? FindControlIndex(process, editor->GetControlID()) : 0);
    });
}

void ShowControlValue(CPlugInView& root, std::int32_t index)
{
    VisitSubviews(root, [&](CPlugInView& view) {
        if (auto* editor = dynamic_cast<CControlEditor*>(&view); editor != nullptr && editor->GetControlIndex() == index)
            editor->ControlValueChanged();
    });
}

void DestroyRootView(CPlugInView* root)
{
    delete root;
}
