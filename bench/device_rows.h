// Rows that run on the OpenCL device through the program's own operations: the device step
// overhead at n = 3, and the throughput of the program's kernel and of the naive kernel.
#pragma once

#include <cstdint>
#include <vector>

// The program's multiplyOnDevice against the same six OpenCL calls made bare, at order 3.
void registerDeviceStepOverhead();
// OpenCL/Kernel.cl and the naive kernel at each order, launched by runKernel.
void registerKernelRows(const std::vector<std::int32_t>& orders);
