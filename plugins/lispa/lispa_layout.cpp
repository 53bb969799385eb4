#include "plugins/lispa/lispa_layout.h"

namespace lispa {

// Backquotes are read as double quotes; \t is a tab. Pictures: 2000 the background, 10003 the
// slider, 10005 and 10014 the value boxes, 10013 and 10012 the meter above and below its level.
const ViewLayoutEntry kLispaLayout[14] = {
    {kWindowWidth, kWindowHeight, 0, 0, 0, ""},
    {0, 0, 535, 365, 0, "!BackgroundPictView[('NoID') (`PictureID` 2000) ]"},
    // Sliders of HighPass Freq, Threshold, Compression, Attack and Release.
    {150, 152, 182, 305, 1, "!SliderPict[('NoID') ('sld2') (SliderID 10003 reverse\tNoGroove)]"},
    {231, 152, 263, 305, 1, "!SliderPict[('NoID') ('sld1') (SliderID 10003\t\t\tNoGroove)]"},
    {307, 152, 339, 305, 1, "!SliderPict[('NoID') ('sld3') (SliderID 10003\t\t\tNoGroove)]"},
    {383, 152, 415, 305, 1, "!SliderPict[('NoID') ('sld4') (SliderID 10003\t\t\tNoGroove)]"},
    {459, 152, 491, 305, 1, "!SliderPict[('NoID') ('sld5') (SliderID 10003\t\t\tNoGroove)]"},
    // Their value boxes.
    {127, 99, 202, 114, 1,
     "!PictBackgroundTextEditor[('NoID')('sld2') (`BackgroundPictID` 10005 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {211, 99, 281, 114, 1,
     "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10014 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {288, 99, 358, 114, 1,
     "!PictBackgroundTextEditor[('NoID')('sld3') (`BackgroundPictID` 10014 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {365, 99, 435, 114, 1,
     "!PictBackgroundTextEditor[('NoID')('sld4') (`BackgroundPictID` 10014 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {442, 99, 512, 114, 1,
     "!PictBackgroundTextEditor[('NoID')('sld5') (`BackgroundPictID` 10014 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    // The gain-reduction meter, 29 x 212 pixels in 106 steps.
    {62, 100, 91, 312, 1, "!PictMeterView[('mtr1') (10013 10012 106)]"},
    {-1, 0, 0, 0, 0, ""},
};

} // namespace lispa
