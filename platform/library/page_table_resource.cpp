#include "platform/library/page_table_resource.h"

namespace {
// Constant-initialised: valid whatever order the module's static objects are built in.
constinit const char* g_text = nullptr;
constinit std::size_t g_length = 0;
} // namespace

PageTableResource::PageTableResource(const char* text, std::size_t length)
{
    g_text = text;
    g_length = text != nullptr ? length : 0;
}

std::string_view GetPageTableResource()
{
    return g_text != nullptr ? std::string_view(g_text, g_length) : std::string_view();
}
