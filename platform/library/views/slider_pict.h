#pragma once

// CSliderPictControlEditor, the kind "SliderPict": a slider of one control drawn from two
// pictures, the track scaled into the view's rectangle and the knob at the control's position.
//
// Geometry. A view at least as high as it is wide slides vertically, else horizontally. The knob
// keeps its picture's size (cut to the view); without a picture it spans the track's width and
// half of it along the track (at least 4 pixels). Its travel is the track's length less the
// knob's: normalised 0 puts the knob at the bottom of a vertical slider and at the left of a
// horizontal one, and reverse swaps the ends. A groove (a dark line along the middle of the
// knob's travel) is drawn unless NoGroove is given.
//
// Mouse. The knob's centre follows the mouse from the click on, the value going with it
// (clamped to the ends): a click on the track moves the knob there, a drag moves it along. Each
// change goes to the process's CProcess::SetControlValue; a discrete control takes the nearest
// index.
//
// Class list (registered keywords): SliderID n (track), KnobID n (knob), reverse, NoGroove;
// KnobClickWidth n, UseBackground, OldGrooves, DarkGrooves, MovingSlider and Bipolar are
// accepted and change nothing.
//
// Threads: user-interface thread only.

#include <cstdint>

#include "platform/library/views/control_editor.h"

class CSliderPictControlEditor : public CControlEditor {
public:
    // The creator of "SliderPict": null when memory runs out.
    static CPlugInView* Create();

    void Draw(const TbRectangle* region) override;
    void TrackMouse() override;

    std::int32_t GetSliderPictureID() const { return sliderPicture; }
    std::int32_t GetKnobPictureID() const { return knobPicture; }
    bool IsReversed() const { return reversed; }
    bool IsVertical() const;
    // Where the knob stands for the current value (window pixels).
    TbRectangle GetKnobRect();

protected:
    void ReadClassList(const ViewItem& list) override;

private:
    // The knob's size along and across the track.
    void FindKnobSize(int* along, int* across);
    TbRectangle KnobRectAt(double fraction);

    std::int32_t sliderPicture = 0;
    std::int32_t knobPicture = 0;
    bool reversed = false;
    bool groove = true;
};
