#pragma once

// The two-picture level meter of the LISPA and KORDE editors (view kind "PictMeterView"). Both
// pictures are drawn over the whole view and clipped: the upper one above the level, the lower
// one below it, so the lit part rises from the bottom. The level is quantised to the
// description's number of steps, and the view redraws only when that level changes. A meter
// wider than it is high never moves its boundary.
//
// Description: "!PictMeterView[('mtr1') (UPPER LOWER STEPS)]", the picture IDs above and below
// the level and the number of steps.
//
// Values run from 0 (empty) to 2147483647 (full). A picture the resource file lacks shows the
// Toolbox's placeholder for it, as the standard views do, so that a window still shows its
// level without the pictures.
//
// Threads: user-interface thread only.

#include <cstdint>

#include "platform/library/views/custom_view.h"
#include "platform/toolbox/geometry.h"

class CPictMeterView : public CCustomView {
public:
    // The creator registered as "PictMeterView"; null without memory.
    static CPlugInView* Create();
    ~CPictMeterView() override;

    // The bounds, then vertical when the view is at least as high as wide, the boundary at the
    // bottom (level 0 shown).
    void SetViewRect(const ViewItemRecord& record) override;
    // Both pictures, each clipped to its part; the region is not used.
    void Draw(const TbRectangle* region) override;
    // The ID list, then the list of the two pictures and the steps (-7053 without it).
    void InitFromItemParse(ViewParseState& state) override;
    // Moves the boundary to the value's quantised level and draws at once when the level changed
    // and the view is attached.
    virtual void SetValue(std::int32_t value);

    // What the view shows (tests).
    std::int32_t GetUpperPicture() const { return upperPicture; }
    std::int32_t GetLowerPicture() const { return lowerPicture; }
    std::int32_t GetSteps() const { return steps; }
    bool IsVertical() const { return vertical != 0; }
    std::int32_t GetLevel() const { return lastLevel; }
    TbRectangle GetUpperRect() const { return upperRect; }
    TbRectangle GetLowerRect() const { return lowerRect; }

private:
    CPictMeterView() = default;

    std::int32_t upperPicture = 0;
    std::int32_t lowerPicture = 0;
    std::int16_t vertical = 0;
    TbRectangle lowerRect{};
    TbRectangle upperRect{};
    std::int32_t steps = 0;
    double lastFraction = 0.0;
    std::int32_t lastLevel = 0;
};
