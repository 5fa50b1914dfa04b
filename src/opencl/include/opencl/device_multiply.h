// The device multiply: bind n, upload, launch and wait, read back (device_multiply.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "opencl/cl_api.h"

// The buffers and host blocks of one device multiply of order n. The three buffers are bound to
// their kernel arguments already. The program fills it from its BenchmarkState; it is a record
// of its own, not that one, for bench/, which times runDeviceMultiply on buffers and blocks of
// its own (DeviceCase) without the driver's record.
struct DeviceOperands {
  std::int32_t n = 0;
  const std::size_t* localSize = nullptr;  // two values
  cl_mem bufferA = nullptr;
  cl_mem bufferB = nullptr;
  cl_mem bufferC = nullptr;
  const float* matrixA = nullptr;
  const float* matrixB = nullptr;
  float* result = nullptr;
};

// Binds n, uploads both inputs, runs the kernel and reads the result back; each failing step
// reports itself and the rest still run.
void runDeviceMultiply(const DeviceOperands& operands);
