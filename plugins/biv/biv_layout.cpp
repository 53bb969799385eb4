#include "plugins/biv/biv_layout.h"

namespace biv {

// Backquotes are read as double quotes; \t is a tab. Pictures: 2000 the background, 10003 the
// vertical slider track, 10006 and 10007 the pan slider's track and knob, 10012, 10005 and 10014
// value-box backgrounds, 10005 also the box behind the pop-up.
const ViewLayoutEntry kDoublerLayout[21] = {
    {kWindowWidth, kWindowHeight, 0, 0, 0, ""},
    {0, 0, 557, 439, 0, "!BackgroundPictView[('NoID') (`PictureID` 2000) ]"},
    // Vertical sliders of Vocal Timbre, Vibrato, Pitch and Timing variation, Original and Double level.
    {45, 153, 77, 306, 1, "!SliderPict[('NoID') ('sld1') (SliderID 10003     NoGroove)]"},
    {120, 153, 152, 306, 1, "!SliderPict[('NoID') ('sld2') (SliderID 10003     NoGroove)]"},
    {195, 153, 227, 306, 1, "!SliderPict[('NoID') ('sld3') (SliderID 10003     NoGroove)]"},
    {270, 153, 302, 306, 1, "!SliderPict[('NoID') ('sld4') (SliderID 10003     NoGroove)]"},
    {359, 153, 391, 306, 1, "!SliderPict[('NoID') ('sld5') (SliderID 10003     NoGroove)]"},
    {464, 153, 496, 306, 1, "!SliderPict[('NoID') ('sld6') (SliderID 10003     NoGroove)]"},
    // Horizontal sliders of Input pan and Output pan.
    {339, 359, 417, 374, 1, "!SliderPict[('SLD7') ('sld7') (SliderID 10006 KnobID 10007 reverse NoGroove)]"},
    {444, 359, 522, 374, 1, "!SliderPict[('SLD8') ('sld8') (SliderID 10006 KnobID 10007 reverse NoGroove)]"},
    // Value boxes of controls 1 to 8.
    {23, 100, 93, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 "
     "`TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {100, 100, 170, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld2') (`BackgroundPictID` 10012 "
     "`TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {177, 100, 247, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld3') (`BackgroundPictID` 10012 "
     "`TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {254, 100, 324, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld4') (`BackgroundPictID` 10012 "
     "`TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {338, 100, 413, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld5') (`BackgroundPictID` 10005 "
     "`TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {444, 100, 519, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld6') (`BackgroundPictID` 10005 "
     "`TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {359, 378, 390, 392, 1,
     "!PictBackgroundTextEditor[('TXT7')('sld7') (`BackgroundPictID` 10014 "
     "`TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {464, 378, 495, 392, 1,
     "!PictBackgroundTextEditor[('TXT8')('sld8') (`BackgroundPictID` 10014 "
     "`TextColor` 0xffff 0xffff 0xffff `TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    // The Vocal range pop-up on its box picture.
    {23, 359, 98, 374, 0, "!PictureView\t [ ('NoID') (normal 10005)]"},
    {23, 359, 98, 374, 1,
     "!CustomTextPopup[ ('NoID') ('revt') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    {-1, 0, 0, 0, 0, ""},
};

} // namespace biv
