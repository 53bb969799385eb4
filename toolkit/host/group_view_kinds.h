#pragma once

// The group set-ups that two plug-ins share, each what its groups' Initialize runs: the library's
// set-up (which calls the group's CreateEffectTypes once), then "BackgroundPictView", "SliderPict"
// and "PictBackgroundTextEditor", then the view kinds its editors add, in this order. An exception
// from the library's set-up passes on (NewPlugIn turns it into a failed load).
//
// Threads: the host's thread that opens the module.

#include "platform/library/effect_group.h"

// LISPA and KORDE: then "PictMeterView" (CPictMeterView).
void InitializeMeterEditorGroup(CEffectGroup& group);

// BIV and SORVA: then "CustomTextPopup" (CMyTextPopupEditor) and "PictureView".
void InitializePopupEditorGroup(CEffectGroup& group);
