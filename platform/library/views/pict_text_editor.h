#pragma once

// CPictBackgroundTextEditor, the kind "PictBackgroundTextEditor": a value box showing one
// control's value text (the process's CProcess::GetValueString of the current value) over a
// background picture, redrawn whenever the control changes.
//
// Text: one line in the class list's colour, font, size and face, aligned in the box
// ("centered", "flushLeft", "flushRight"; flush text keeps "HorizontalOffset" pixels, default 2,
// from its edge), its baseline "Baseline" pixels (default 3) above the box's bottom; text wider
// than the box is clipped to it.
//
// Mouse: a click does nothing. Typed entry belongs to a host with a keyboard; this host enters
// values through ORMA_SEL_SET_VALUE_FROM_TEXT instead.
//
// Class list: "BackgroundPictID" n; "TextColor" r g b, each component n x 256 kept to 16 bits
// (0xffff and 255 both give 0xff00); "TextAlignment" text; "TextFont" name or number;
// "TextSize" n; "Baseline" n; "TextFace" n (style bits); "HorizontalOffset" n;
// "EnableHighlight" n is accepted and changes nothing. A key without its values, or an
// alignment not among the three, rejects the description.
//
// Threads: user-interface thread only.

#include <cstdint>

#include "platform/library/views/control_editor.h"
#include "platform/library/views/view_drawing.h"

class CPictBackgroundTextEditor : public CControlEditor {
public:
    // The creator of "PictBackgroundTextEditor": null when memory runs out.
    static CPlugInView* Create();

    void Draw(const TbRectangle* region) override;

    std::int32_t GetBackgroundPictureID() const { return backgroundPicture; }
    const view_drawing::TextStyle& GetTextStyle() const { return style; }
    int GetBaseline() const { return baseline; }

protected:
    void ReadClassList(const ViewItem& list) override;

private:
    std::int32_t backgroundPicture = 0;
    view_drawing::TextStyle style{0, 9, 0, TbColour{0, 0, 0}, view_drawing::TextAlignment::kCentered, 2};
    int baseline = 3;
};

// "centered", "flushLeft" or "flushRight"; anything else rejects the description.
view_drawing::TextAlignment ReadTextAlignment(std::string_view name);
