// The search for the local work-group size of an n x n launch.
#pragma once

#include <cstddef>
#include <cstdint>

// The first pair (n / i, n / j), i and j divisors of n in ascending order, whose product is the
// largest not above limit; 1 x 1 for n <= 0 or a limit below 2.
void largestLocalSize(std::int32_t n, std::size_t limit, std::size_t localSize[2]);
