#pragma once

// Counts the test program's allocations (operator new) while counting is on.
void CountAllocations(bool on);
long CountedAllocations();
