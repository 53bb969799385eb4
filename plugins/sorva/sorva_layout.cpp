#include "plugins/sorva/sorva_layout.h"

namespace sorva {

// Backquotes are read as double quotes; \t is a tab. Pictures: 2000 the background, 10003 the
// slider track, 10012 and 10005 the value boxes, 10005 also the box behind the pop-up.
const ViewLayoutEntry kSorvaLayout[13] = {
    {kWindowWidth, kWindowHeight, 0, 0, 0, ""},
    {0, 0, 450, 365, 0, "!BackgroundPictView[('NoID') (`PictureID` 2000) ]"},
    // Sliders of Vibrato Variation, Pitch Variation, Timing Variation and Stereo Spread.
    {132, 153, 164, 306, 1, "!SliderPict[('NoID') ('sld1') (SliderID 10003     NoGroove)]"},
    {207, 153, 239, 306, 1, "!SliderPict[('NoID') ('sld2') (SliderID 10003     NoGroove)]"},
    {282, 153, 314, 306, 1, "!SliderPict[('NoID') ('sld3') (SliderID 10003     NoGroove)]"},
    {372, 153, 404, 306, 1, "!SliderPict[('SLD4') ('sld4') (SliderID 10003     NoGroove)]"},
    // Their value boxes.
    {112, 100, 182, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {189, 100, 259, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld2') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {266, 100, 336, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld3') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {350, 100, 425, 115, 1,
     "!PictBackgroundTextEditor[('TXT4')('sld4') (`BackgroundPictID` 10005 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    // The pop-up of # of Voices on its box.
    {24, 100, 99, 115, 0, "!PictureView\t [ ('NoID') (normal 10005)]"},
    {24, 100, 99, 115, 1,
     "!CustomTextPopup[ ('NoID') ('vcnt') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    {-1, 0, 0, 0, 0, ""},
};

} // namespace sorva
