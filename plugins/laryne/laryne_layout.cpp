#include "plugins/laryne/laryne_layout.h"

namespace laryne {

// Backquotes are read as double quotes; \t is a tab. Pictures: 2000 the background, 6100 and
// 6101 slider track and knob, 10012 the value box, 10013 the box behind a pop-up, 6200 and 6300
// the first pictures of the two button styles.
const ViewLayoutEntry kLaryneLayout[36] = {
    {kWindowWidth, kWindowHeight, 0, 0, 0, ""},
    {0, 0, 693, 572, 0, "!BackgroundPictView[('NoID') (`PictureID` 2000) ]"},
    // Sliders of Breath Mix, Breath Freq, Laryne Length, Laryne Width, Glottal Pulse Width, Gain.
    {133, 360, 165, 513, 1, "!SliderPict[('NoID') ('sld1') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {208, 360, 240, 513, 1, "!SliderPict[('NoID') ('sld2') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {293, 360, 325, 513, 1, "!SliderPict[('NoID') ('sld3') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {368, 360, 400, 513, 1, "!SliderPict[('NoID') ('sld4') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {454, 360, 486, 513, 1, "!SliderPict[('NoID') ('sld5') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    {619, 360, 651, 513, 1, "!SliderPict[('NoID') ('sld6') (SliderID 6100 KnobID 6101 reverse\tNoGroove)]"},
    // Their value boxes.
    {112, 307, 182, 322, 1,
     "!PictBackgroundTextEditor[('NoID')('sld1') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {189, 307, 259, 322, 1,
     "!PictBackgroundTextEditor[('NoID')('sld2') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {273, 307, 343, 322, 1,
     "!PictBackgroundTextEditor[('NoID')('sld3') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {350, 307, 420, 322, 1,
     "!PictBackgroundTextEditor[('NoID')('sld4') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {434, 307, 504, 322, 1,
     "!PictBackgroundTextEditor[('NoID')('sld5') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    {599, 307, 669, 322, 1,
     "!PictBackgroundTextEditor[('NoID')('sld6') (`BackgroundPictID` 10012 `TextColor` 0xffff 0xffff 0xffff "
     "`TextAlignment` `centered` `TextFont` `geneva` `TextSize` 9 `Baseline` 2)]"},
    // Pop-ups of Vocal Range, Source Glottal, Source Laryne Precision and Model Voice Type, each
    // on its box.
    {24, 307, 99, 322, 0, "!PictureView\t [ ('NoID') (normal 10013)]"},
    {24, 307, 99, 322, 1,
     "!CustomTextPopup[ ('NoID') ('vrpu') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    {24, 405, 99, 420, 0, "!PictureView\t [ ('NoID') (normal 10013)]"},
    {24, 405, 99, 420, 1,
     "!CustomTextPopup[ ('NoID') ('gsrc') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    {24, 488, 99, 503, 0, "!PictureView\t [ ('NoID') (normal 10013)]"},
    {24, 488, 99, 503, 1,
     "!CustomTextPopup[ ('NoID') ('dyna') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    {511, 307, 584, 322, 0, "!PictureView\t [ ('NoID') (normal 10013)]"},
    {511, 307, 584, 322, 1,
     "!CustomTextPopup[ ('NoID') ('gmdl') (`FontType` 3 `FontSize` 9 `FontFace` 0 `Shadow` 0 `VerticalOffset` 3)]"},
    // Buttons of Level Matching, Bypass and Shaping Reset.
    {548, 403, 594, 424, 1, "!PictButton[ ('NoID') ('but1') (`BasePictureID` 6200)]"},
    {548, 470, 594, 491, 1, "!PictButton[ ('NoID') ('but2') (`BasePictureID` 6200)]"},
    {204, 187, 250, 208, 1, "!PictButton[ ('NoID') ('but3') (`BasePictureID` 6300)]"},
    // The tract-shape graph.
    {186, 25, 668, 180, 1, "!AreaGraph[('grf2') ()]"},
    // Editors of the nine point controls, outside the window.
    {800, 800, 801, 801, 1, "!PointEditor[ ('NoID') ('pnt0') ]"},
    {800, 800, 801, 801, 1, "!PointEditor[ ('NoID') ('pnt1') ]"},
    {800, 800, 801, 801, 1, "!PointEditor[ ('NoID') ('pnt2') ]"},
    {800, 800, 801, 801, 1, "!PointEditor[ ('NoID') ('pnt3') ]"},
    {800, 800, 801, 801, 1, "!PointEditor[ ('NoID') ('pnt4') ]"},
    {800, 800, 801, 801, 1, "!PointEditor[ ('NoID') ('pnt5') ]"},
    {800, 800, 801, 801, 1, "!PointEditor[ ('NoID') ('pnt6') ]"},
    {800, 800, 801, 801, 1, "!PointEditor[ ('NoID') ('pnt7') ]"},
    {800, 800, 801, 801, 1, "!PointEditor[ ('NoID') ('pnt8') ]"},
    {-1, 0, 0, 0, 0, ""},
};

} // namespace laryne
