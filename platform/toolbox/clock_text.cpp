#include <atomic>
#include <cstring>

#include "platform/toolbox/toolbox.h"

namespace {
// Read by idle and meters on the user-interface thread, set by the host from any thread.
std::atomic<std::uint32_t> g_ticks{0};
}

std::uint32_t TbTickCount()
{
    return g_ticks.load(std::memory_order_relaxed);
}

void TbSetTickCount(std::uint32_t ticks)
{
    g_ticks.store(ticks, std::memory_order_relaxed);
}

void TbAdvanceTicks(std::uint32_t ticks)
{
    g_ticks.fetch_add(ticks, std::memory_order_relaxed);
}

void TbCToPascal(unsigned char* dest, const char* src)
{
    std::size_t n = std::strlen(src);
    if (n > 255)
        n = 255;
    // memmove: the text moves up one byte when both are one buffer.
    std::memmove(dest + 1, src, n);
    dest[0] = static_cast<unsigned char>(n);
}
