#include "platform/library/editor_link.h"

// No view classes exist yet, so no process ever holds a root view: these are never reached
// with a view. The view half replaces the bodies.

void LinkControlViews(CPlugInView&, CProcess&, bool)
{
}

void ShowControlValue(CPlugInView&, std::int32_t)
{
}

void DestroyRootView(CPlugInView*)
{
}
