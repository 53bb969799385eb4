#include "toolkit/editor/my_text_popup_editor.h"

#include <new>

namespace {

// The module's redraw guard; each module links its own copy.
constinit unsigned char g_redrawGuard = 0;

} // namespace

CPlugInView* CMyTextPopupEditor::Create()
{
    return new (std::nothrow) CMyTextPopupEditor;
}

CMyTextPopupEditor::~CMyTextPopupEditor() = default;

void CMyTextPopupEditor::RedrawInRegion(const TbRectangle*)
{
    if (g_redrawGuard == 0) {
        g_redrawGuard = 1;
        if (CPlugInView* box = GetParent()) {
            try {
                box->CPlugInView::RedrawInRegion(nullptr);
            } catch (...) {
                // A failed redraw must not leave every later pop-up skipping its box.
                g_redrawGuard = 0;
                throw;
            }
        }
    }
    g_redrawGuard = 0;
    CPlugInView::RedrawInRegion(nullptr);
}

void CMyTextPopupEditor::DrawFrame()
{
}

bool CMyTextPopupEditor::IsRedrawGuardSet()
{
    return g_redrawGuard != 0;
}
