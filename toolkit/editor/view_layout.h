#pragma once

// Layout tables: the rows every plug-in's editor is built from, and the walk over them that each
// process's CreateCustomView performs.
//
// Row 0 holds the window size (left = width, top = height) for readers of the table, but the walk
// does not read it: the process passes the same two numbers as constants. Rows 1 to k describe
// the views in the order they are added; the end row has left = -1. The walk makes a
// CNoResourceView root, sizes it (CCustomView::SetSize), and adds each row with CPlugInView::AddSubViewFromDescription(
// description, left, top, right - left, bottom - top, active), stopping when the next row is the
// end row; row 1 is always added. The returned root belongs to the caller (the library, once
// CreateCustomView returns it).
//
//     CPlugInView* CVxProcess::CreateCustomView() { return BuildLayoutView(kLayout, kWidth, kHeight); }
//
// A root view that cannot be allocated, or a view kind whose creator gives nothing, throws the
// library's CDAEError(-7053): the instance then fails to open with that code instead of running
// without its editor.
//
// Threads: user-interface thread only.

#include <cstdint>
#include <memory>

#include "platform/library/views/custom_view.h"

struct ViewLayoutEntry {
    std::int16_t left;
    std::int16_t top;
    std::int16_t right;
    std::int16_t bottom;
    std::uint8_t active;      // 1 or 0
    const char* description;  // at most 255 characters
};

// The walk; added(view) sees each view AddSubViewFromDescription returns, in the table's order
// (BIV and SORVA adjust some of them).
template <typename Added>
CPlugInView* BuildLayoutView(const ViewLayoutEntry* table, std::int16_t width, std::int16_t height, Added added)
{
    std::unique_ptr<CNoResourceView> root(ViewNullCheck(CNoResourceView::Create()));
    root->SetSize(width, height);
    for (const ViewLayoutEntry* row = table + 1;; ++row) {
        added(*root->AddSubViewFromDescription(row->description, row->left, row->top, row->right - row->left,
                                                row->bottom - row->top, row->active != 0));
        if (row[1].left == -1)
            break;
    }
    return root.release();
}

inline CPlugInView* BuildLayoutView(const ViewLayoutEntry* table, std::int16_t width, std::int16_t height)
{
    return BuildLayoutView(table, width, height, [](CPlugInView&) {});
}
