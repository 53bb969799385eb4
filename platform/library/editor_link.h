#pragma once

// Where the view half of the library (views/) joins the processes. A process owns the root view
// that CEffectProcess::CreateCustomView returns; these calls are made only with a non-null root.

#include <cstdint>

class CPlugInView;
class CProcess;

// CProcess::AttachView: 1 binds every control editor of the tree to the process's control with
// its control identifier, 0 unbinds them.
void LinkControlViews(CPlugInView& root, CProcess& process, bool attach);
// After a stored change of control `index`: the views bound to it show the new value.
void ShowControlValue(CPlugInView& root, std::int32_t index);
// ~CProcess: destroys the root view and all its subviews.
void DestroyRootView(CPlugInView* root);
