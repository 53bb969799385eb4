#pragma once

// The plain picture kinds of the layout tables: "BackgroundPictView" (the window background)
// and "PictureView" (a fixed picture, e.g. the box behind a pop-up). Both draw their picture
// from the module's resource file scaled into their rectangle, or the Toolbox's placeholder for
// it when the file lacks it; they take no clicks of their own.
//
// Threads: user-interface thread only.

#include <cstdint>

#include "platform/library/views/custom_view.h"

struct ViewItem;

class CBackgroundPictView : public CCustomView {
public:
    // The creator of "BackgroundPictView": null when memory runs out.
    static CPlugInView* Create();

    // The view ID, then the class list: "PictureID" n.
    void InitFromItemParse(ViewParseState& state) override;
    void Draw(const TbRectangle* region) override;

    std::int32_t GetPictureID() const { return pictureId; }

private:
    std::int32_t pictureId = 0;
};

class CPictureView : public CCustomView {
public:
    // The creator of "PictureView": null when memory runs out.
    static CPlugInView* Create();

    // The view ID, then the class list: normal n; clicked n and disabled n are accepted and not
    // used (the view takes no clicks and is drawn alike when inactive).
    void InitFromItemParse(ViewParseState& state) override;
    // Draws the normal picture.
    void Draw(const TbRectangle* region) override;

    std::int32_t GetNormalPictureID() const { return normalPicture; }

private:
    std::int32_t normalPicture = 0;
};

// Draws picture pictureId (or its placeholder) over view's whole rectangle, limited to region.
void DrawViewPicture(CCustomView& view, std::int32_t pictureId, const TbRectangle* region);
