// Rows that run on the OpenCL device: the device step overhead at the program's order, and the
// throughput of the program's kernel and of the naive kernel.
#pragma once

#include <cstdint>
#include <vector>

// The program's device step (runDeviceMultiply) against the same six OpenCL calls made bare,
// at the program's order.
void registerDeviceStepOverhead();
// The program's kernel launched by runKernel at each of orders, and the naive kernel at each
// of naiveOrders.
void registerKernelRows(const std::vector<std::int32_t>& orders,
                        const std::vector<std::int32_t>& naiveOrders);
