#pragma once

// A module's page-table resource: the XML text (US-ASCII, lines ended by CR LF) that the host
// reads to place the controls on its control surfaces. No code of the module reads it.
//
// A plug-in registers it once, with a namespace-scope object in one of its module's sources:
//     static const PageTableResource pageTables(kPageTableText, sizeof kPageTableText - 1);
// or lets CMake embed a file byte for byte: orma_add_page_table(<module target> <file.xml>).
// The text must outlive the module (a string literal or a static array).

#include <cstddef>
#include <string_view>

class PageTableResource {
public:
    PageTableResource(const char* text, std::size_t length);
};

// The registered text; empty when the module has none.
std::string_view GetPageTableResource();
