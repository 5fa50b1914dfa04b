// The benchmark suite's shared set-up: the OpenCL objects with the program's kernel in them, the
// naive baseline kernel of the suite's own, the host inputs and serial references per matrix
// order, and the device cases that the rows time.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "opencl/device_multiply.h"

// A kernel of the suite's own, built with buildKernel and never part of the compute state.
struct BuiltKernel {
  cl_program program = nullptr;
  cl_kernel kernel = nullptr;
};

struct BenchSession {
  BuiltKernel naive;   // the baseline: one plain dot product per work-item
  BuiltKernel peak;    // the peak row's kernel, built by that row at its first run
  int failedRows = 0;  // rows whose set-up, calls or result check failed
  // Seconds each row runs for at least (--clmb_min_time); 0 leaves it to Google Benchmark.
  double minTime = 0.0;
};

inline BenchSession benchSession;

// Brings up OpenCL with the program's vendor preference, loads the kernel at kernelPath as the
// program does (into the compute state) and builds the naive kernel beside it. Prints the
// reason to standard error and returns false on failure.
bool openBenchSession(const std::string& kernelPath, const std::string& naivePath);
// Releases the naive kernel and the program's OpenCL objects.
void closeBenchSession();

// Inputs of order n filled by fillRandomMatrix from a seed of n, and their product as the
// program defines it (multiplyTransposed's), computed on every core. Built once per order.
struct HostCase {
  std::int32_t n = 0;
  std::vector<float> a;
  std::vector<float> b;
  std::vector<float> reference;
};

const HostCase& hostCase(std::int32_t n);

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

// True when result equals the reference element by element.
bool sameAsReference(const HostCase& host, const std::vector<float>& result);

// Marks the row as failed: Google Benchmark shows the reason and the suite exits non-zero.
void failRow(benchmark::State& state, const char* reason);

// Reports the row's rate as GFLOP/s of one multiply of order n per iteration.
void setGflopsCounter(benchmark::State& state, std::int32_t n);

// Ends a throughput row of whoever computed result ("CLBlast", "the device"): fails it with
// callFailure when a call failed, or when result differs from the serial product; else reports
// its GFLOP/s. True when the row passed.
bool finishThroughputRow(benchmark::State& state, bool callsSucceeded, const char* callFailure,
                         const HostCase& host, const std::vector<float>& result,
                         const char* computedBy);

// Gives a row the session's minimum time, when one was asked for. Through the API, since the
// flag --benchmark_min_time takes a plain number of seconds up to Google Benchmark 1.7 and
// wants the suffix "s" from 1.8 on, which 1.7 refuses.
inline benchmark::internal::Benchmark* withSessionMinTime(benchmark::internal::Benchmark* row) {
  return benchSession.minTime > 0.0 ? row->MinTime(benchSession.minTime) : row;
}

// Registers a throughput row with one run per order, timed in wall-clock milliseconds. The
// extra arguments go to the row's function after its state.
template <typename Function, typename... Arguments>
void registerThroughputRow(const char* name, Function function,
                           const std::vector<std::int32_t>& orders, Arguments... arguments) {
  auto* row = benchmark::RegisterBenchmark(name, function, arguments...);
  for (const std::int32_t n : orders) {
    row->Arg(n);
  }
  withSessionMinTime(row->ArgName("n")->UseRealTime()->Unit(benchmark::kMillisecond));
}

// Floating-point operations of one multiply of order n, in units of 10^9.
inline double gigaFlop(std::int32_t n) {
  return 2.0 * static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(n) * 1e-9;
}
