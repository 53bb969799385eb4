#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements live alone in this file, so that no caller sees new and free side by side.

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void CountOne()
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

void* operator new(std::size_t size)
{
    CountOne();
    if (void* block = std::malloc(size != 0 ? size : 1))
        return block;
    throw std::bad_alloc();
}

// Modules make their processes with new (std::nothrow); the pair must match the delete below.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    CountOne();
    return std::malloc(size != 0 ? size : 1);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    if (block != nullptr)
        CountOne();
    std::free(block);
}

void operator delete(void* block) noexcept
{
    if (block != nullptr)
        CountOne();
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    if (block != nullptr)
        CountOne();
    std::free(block);
}

AllocationCounter::AllocationCounter()
{
    allocations.store(0, std::memory_order_relaxed);
    counting.store(true, std::memory_order_relaxed);
}

AllocationCounter::~AllocationCounter()
{
    counting.store(false, std::memory_order_relaxed);
}

long AllocationCounter::Count() const
{
    return allocations.load(std::memory_order_relaxed);
}
