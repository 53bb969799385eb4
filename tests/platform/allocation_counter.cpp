#include "tests/platform/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements live alone in this file, so that no caller sees new and free side by side.

namespace {
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (g_counting.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

AllocationCounter::AllocationCounter()
{
    g_allocations.store(0, std::memory_order_relaxed);
    g_counting.store(true, std::memory_order_relaxed);
}

AllocationCounter::~AllocationCounter()
{
    g_counting.store(false, std::memory_order_relaxed);
}

int AllocationCounter::Count() const
{
    return g_allocations.load(std::memory_order_relaxed);
}
