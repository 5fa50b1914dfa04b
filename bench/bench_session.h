// The benchmark suite's shared set-up: the OpenCL objects and the two kernels it times, the
// host inputs and serial references per matrix order, and the device cases that bind the
// program's BenchmarkState to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "opencl/cl_api.h"

namespace benchmark {
class State;
namespace internal {
class Benchmark;
}
}  // namespace benchmark

// One kernel built from its own file, swapped into computeState while its rows run.
struct LoadedKernel {
  cl_program program = nullptr;
  cl_kernel kernel = nullptr;
};

struct BenchSession {
  LoadedKernel ours;   // OpenCL/Kernel.cl, the kernel the program runs
  LoadedKernel naive;  // the baseline: one plain dot product per work-item
  int failedRows = 0;  // rows whose set-up, calls or result check failed
};

inline BenchSession benchSession;

// Brings up OpenCL with the program's vendor preference and builds both kernels. Prints the
// reason to standard error and returns false on failure.
bool openBenchSession(const std::string& kernelPath, const std::string& naivePath);
// Releases both kernels and the program's OpenCL objects.
void closeBenchSession();

// Inputs of order n filled by fillRandom from a seed of n, and the result of multiplySerial
// on them. Built once per order: the serial multiply at the largest orders takes seconds.
struct HostCase {
  std::int32_t n = 0;
  std::vector<float> a;
  std::vector<float> b;
  std::vector<float> reference;
};

const HostCase& hostCase(std::int32_t n);

// Points the program's BenchmarkState at host (inputs) and result (device result), makes
// kernel current, picks the local size with chooseLocalWorkSize, creates the three buffers
// bound to the kernel (the result buffer with resultFlags), binds n and uploads both inputs.
// False if any step failed.
bool openDeviceCase(const LoadedKernel& kernel, const HostCase& host, std::vector<float>& result,
                    cl_mem_flags resultFlags = CL_MEM_WRITE_ONLY);
// Releases the buffers of the current device case and detaches BenchmarkState from it.
void closeDeviceCase();

// True when result equals the reference element by element.
bool sameAsReference(const HostCase& host, const std::vector<float>& result);

// Marks the row as failed: Google Benchmark shows the reason and the suite exits non-zero.
void failRow(benchmark::State& state, const char* reason);

// Gives a throughput row one run per order, timed in wall-clock milliseconds.
void addOrders(benchmark::internal::Benchmark* row, const std::vector<std::int32_t>& orders);

// Reports the row's rate as GFLOP/s of one multiply of order n per iteration.
void setGflopsCounter(benchmark::State& state, std::int32_t n);

// Floating-point operations of one multiply of order n, in units of 10^9.
inline double gigaFlop(std::int32_t n) {
  return 2.0 * static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(n) * 1e-9;
}
