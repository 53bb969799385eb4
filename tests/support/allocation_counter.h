#pragma once

// Counts the test program's allocations and frees (operator new and delete, the nothrow forms
// included) while an AllocationCounter lives; the count starts from 0 with each one. One at a
// time.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long Count() const;
};
