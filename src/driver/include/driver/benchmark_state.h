// The record of the benchmark run: the matrix order, the four host matrices, their device
// buffers and the chosen local work-group size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/matrix.h"
#include "opencl/cl_api.h"

// Host matrices are n x n floats, row-major: row r, column c at index r * n + c.
struct BenchmarkState {
  std::int32_t n = 0;
  float* matrixA = nullptr;
  float* matrixB = nullptr;
  float* resultSerial = nullptr;
  float* resultDevice = nullptr;
  cl_mem bufferA = nullptr;  // kernel argument kArgumentMatrixA
  cl_mem bufferB = nullptr;  // kernel argument kArgumentMatrixB
  cl_mem bufferC = nullptr;  // kernel argument kArgumentResult
  std::size_t localSize[2] = {1, 1};
};

inline BenchmarkState benchmarkState;
