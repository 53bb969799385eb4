#pragma once

// The library's standard view kinds and their creators, for the plug-ins' group set-up:
//
//   RegisterBackgroundPictView();                  "BackgroundPictView"  CBackgroundPictView
//   RegisterSliderPict();                          "SliderPict"          CSliderPictControlEditor
//   RegisterViewClass("PictBackgroundTextEditor", CPictBackgroundTextEditor::Create);
//   RegisterViewClass("PictButton", CPictButton::Create);
//   RegisterViewClass("PictureView", CPictureView::Create);
//   RegisterViewClass("PointEditor", CControlEditor::Create);
//
// "CustomTextPopup" is the plug-ins' own CMyTextPopupEditor (toolkit/editor/) over
// CTextCustomPopupEditor.

#include "platform/library/view_language/view_registry.h"
#include "platform/library/views/control_editor.h"
#include "platform/library/views/custom_view.h"
#include "platform/library/views/pict_button.h"
#include "platform/library/views/pict_text_editor.h"
#include "platform/library/views/picture_views.h"
#include "platform/library/views/slider_pict.h"
#include "platform/library/views/static_text_view.h"
#include "platform/library/views/text_popup_editor.h"

// Hands the registry the creators of "BackgroundPictView" and "SliderPict", which
// RegisterBackgroundPictView and RegisterSliderPict register. The library's group set-up
// (CDSPProcessGroup::Initialize) calls it before the plug-in registers its kinds.
void InstallStandardViewCreators();
