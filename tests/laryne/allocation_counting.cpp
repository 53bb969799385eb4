#include "tests/laryne/allocation_counting.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements live alone in this file, so that no caller sees new and free side by side.

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
} // namespace

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

// Modules make their processes with new (std::nothrow); the pair must match the delete below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size != 0 ? size : 1);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

void CountAllocations(bool on)
{
    if (on)
        allocations.store(0, std::memory_order_relaxed);
    counting.store(on, std::memory_order_relaxed);
}

long CountedAllocations()
{
    return allocations.load(std::memory_order_relaxed);
}
