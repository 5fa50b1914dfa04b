// Rows that run on the OpenCL device: the device step overhead at the program's order, and the
// throughput of the program's kernel and of the naive kernel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The program's device step (runDeviceMultiply) against the same six OpenCL calls made bare,
// at the program's order.
void registerDeviceStepOverhead();
// The kernel file at kernelPath (the program's by default) launched by runKernel at each of
// orders.
void registerKernelRows(const std::vector<std::int32_t>& orders, const std::string& kernelPath);
// bench/naive.cl, one plain dot product per work-item, at each of orders.
void registerNaiveRows(const std::vector<std::int32_t>& orders);
