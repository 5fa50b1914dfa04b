// Launch geometry: the local work-group size from the kernel's limit, and the two-dimensional
// launch of the compute state's kernel (launch.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// Picks the largest local size, both sides divisors of n, that the kernel allows in one
// work-group (largestLocalSize for the kernel's limit); 1 x 1 when the limit cannot be queried.
void chooseLocalWorkSize(std::int32_t n, std::size_t localSize[2]);
// Launches the kernel over n x n work-items with localSize and waits for it to finish.
bool runKernel(std::int32_t n, const std::size_t localSize[2]);
