#include "plugins/korde/korde_layout.h"

namespace korde {

// Backquotes are read as double quotes. Pictures: 2000 the background, 10003 the slider, 10016
// the value boxes, 10013 and 10012 the input meter and 10015 and 10014 the output meter above
// and below the level.
const ViewLayoutEntry kKordeLayout[11] = {
    {kWindowWidth, kWindowHeight, 0, 0, 0, ""},
    {0, 0, 479, 365, 0, "!BackgroundPictView[('NoID') (`PictureID` 2000) ]"},
    // Sliders of Gain, Impact and Ceiling.
    {147, 153, 179, 306, 1, "!SliderPict[('NoID') ('sld1') (SliderID 10003     NoGroove)]"},
    {223, 153, 255, 306, 1, "!SliderPict[('NoID') ('sld2') (SliderID 10003     NoGroove)]"},
    {299, 153, 331, 306, 1, "!SliderPict[('NoID') ('sld3') (SliderID 10003     NoGroove)]"},
    // Their value boxes.
    {127, 100, 197, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10016 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {204, 100, 274, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld2') (`BackgroundPictID` 10016 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {281, 100, 351, 115, 1,
     "!PictBackgroundTextEditor[('NoID')('sld3') (`BackgroundPictID` 10016 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    // Input and output meters, 29 x 212 pixels in 106 steps.
    {63, 100, 92, 312, 1, "!PictMeterView[('mtr1') (10013 10012 106)]"},
    {386, 100, 415, 312, 1, "!PictMeterView[('mtr2') (10015 10014 106)]"},
    {-1, 0, 0, 0, 0, ""},
};

} // namespace korde
