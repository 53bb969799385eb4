#pragma once

// CPictButton, the kind "PictButton": a button that shows and toggles one control.
//
// Pictures: the class list's "BasePictureID" n is the off picture and n + 1 the on picture. When
// the resource file lacks the picture of the current state, the off state draws the placeholder's
// outline only and the on state the whole placeholder (filled), both in the colours of n.
//
// State: a discrete control is on at any index but its first (a switch: on), a continuous one in
// the upper half of its range.
//
// Mouse: a click toggles the control at once (a switch flips; a list steps to its next item,
// wrapping; a continuous control jumps to the other end), through the process's
// CProcess::SetControlValue; the rest of the press is followed to its release and changes
// nothing. Momentary buttons are switches too: the plug-in sets them back itself (ORMA LARYNE's
// Shaping Reset at idle).
//
// Threads: user-interface thread only.

#include <cstdint>

#include "platform/library/views/control_editor.h"

class CPictButton : public CControlEditor {
public:
    // The creator of "PictButton": null when memory runs out.
    static CPlugInView* Create();

    void Draw(const TbRectangle* region) override;
    void TrackMouse() override;

    std::int32_t GetBasePictureID() const { return basePicture; }
    bool IsOn() const;

protected:
    void ReadClassList(const ViewItem& list) override;

private:
    std::int32_t basePicture = 0;
};
