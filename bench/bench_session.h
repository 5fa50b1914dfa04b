// The OpenCL suite's shared set-up: the OpenCL objects with the program's kernel in them, the
// naive baseline kernel of the suite's own, and the device cases that the rows time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench_rows.h"
#include "host_cases.h"
#include "opencl/device_multiply.h"

// A kernel of the suite's own, built with buildKernel and never part of the compute state.
struct BuiltKernel {
  cl_program program = nullptr;
  cl_kernel kernel = nullptr;
};

struct BenchSession {
  BuiltKernel naive;  // the baseline: one plain dot product per work-item
  BuiltKernel peak;   // the peak row's kernel, built by that row at its first run
};

inline BenchSession benchSession;

// Brings up OpenCL with the program's vendor preference, loads the kernel at kernelPath as the
// program does (into the compute state) and builds the naive kernel beside it. Prints the
// reason to standard error and returns false on failure.
bool openBenchSession(const std::string& kernelPath, const std::string& naivePath);
// Releases the naive kernel and the program's OpenCL objects.
void closeBenchSession();

// The program's kernel set up for one host case: the local size chooseLocalWorkSize picks, the
// three buffers bound by createKernelBuffer, n bound and both inputs uploaded. operands points
// at the case's own local size and result, so runDeviceMultiply can run it as it stands.
struct DeviceCase {
  std::size_t localSize[2] = {1, 1};
  std::vector<float> result;
  DeviceOperands operands;
};

// Sets up the case; false if any step failed. Close it whatever the result.
bool openDeviceCase(const HostCase& host, DeviceCase& device,
                    cl_mem_flags resultFlags = CL_MEM_WRITE_ONLY);
// Releases the case's buffers.
void closeDeviceCase(DeviceCase& device);
