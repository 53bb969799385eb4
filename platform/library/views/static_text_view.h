#pragma once

// CStaticTextView: a box showing a fixed text. The library puts one in place of every layout
// row whose description does not parse or whose lists its view rejects, so the window is still
// built and shows what went wrong where.
//
// Threads: user-interface thread only.

#include <string>

#include "platform/library/views/custom_view.h"

class CStaticTextView : public CCustomView {
public:
    explicit CStaticTextView(std::string shownText);

    const std::string& GetText() const { return text; }

    // White box, black outline, the text from the top-left corner, clipped to the box.
    void Draw(const TbRectangle* region) override;

private:
    std::string text;
};
