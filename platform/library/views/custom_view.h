#pragma once

// CCustomView, the base of the library's standard views and of the plug-ins' own views, and
// CNoResourceView, the root view of an editor window without a dialog resource.
//
// Threads: user-interface thread only.

#include <cstdint>

#include "platform/library/views/plugin_view.h"

class CCustomView : public CPlugInView {
public:
    // The first one constructed adds the registry's standard names.
    CCustomView();
    ~CCustomView() override;

    // The root's size: its rectangle becomes top 0, left 0, bottom height - 1, right width - 1,
    // and the window it stands for width x height pixels.
    void SetSize(std::int16_t width, std::int16_t height);

    // Reads the first list: the view ID (a four-character code; 'NoID' for none).
    void InitFromItemParse(ViewParseState& state) override;

    // Make the module's resource file current for picture lookups, and put back the one that was
    // current before. Always paired; pairs may nest (the outermost pair saves and restores).
    void BeginResourceAccess();
    void EndResourceAccess();

private:
    int previousResourceFile_ = 0;
    int resourceAccessDepth_ = 0;
};

class CNoResourceView : public CCustomView {
public:
    // Null when memory runs out.
    static CNoResourceView* Create();

    // Paints the whole window a neutral grey, so that no stale pixels of the host's raster show
    // where no view covers it.
    void Draw(const TbRectangle* region) override;
};
