// Device rows. Each one sets up its case outside the timed loop, times only the launch (or the
// whole device step for the overhead row), and checks the result against multiplySerial.
#include "device_rows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "bench_session.h"
#include "benchmark/benchmark_state.h"
#include "benchmark/device_multiply.h"
#include "opencl/compute.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kProgramOrder = 3;

// The device step of multiplyOnDevice written directly against OpenCL: bind n, two blocking
// uploads, launch, wait, blocking read-back. True when every call returned CL_SUCCESS.
bool bareDeviceStep(const BenchmarkState& run) {
  const cl_int n = run.n;
  const std::size_t bytes = matrixBytes(run.n);
  const std::size_t global[2] = {static_cast<std::size_t>(n), static_cast<std::size_t>(n)};
  cl_command_queue queue = computeState.queue;
  bool ok = clSetKernelArg(computeState.kernel, 3, sizeof n, &n) == CL_SUCCESS;
  ok &= clEnqueueWriteBuffer(queue, run.bufferA, CL_TRUE, 0, bytes, run.matrixA, 0, nullptr,
                             nullptr) == CL_SUCCESS;
  ok &= clEnqueueWriteBuffer(queue, run.bufferB, CL_TRUE, 0, bytes, run.matrixB, 0, nullptr,
                             nullptr) == CL_SUCCESS;
  ok &= clEnqueueNDRangeKernel(queue, computeState.kernel, 2, nullptr, global, run.localSize, 0,
                               nullptr, nullptr) == CL_SUCCESS;
  ok &= clFinish(queue) == CL_SUCCESS;
  ok &= clEnqueueReadBuffer(queue, run.bufferC, CL_TRUE, 0, bytes, run.resultDevice, 0, nullptr,
                            nullptr) == CL_SUCCESS;
  return ok;
}

double microseconds(Clock::duration interval) {
  return std::chrono::duration<double, std::micro>(interval).count();
}

double median(std::vector<double>& values) {
  if (values.empty()) {
    return 0;
  }
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

void localSizeLabel(benchmark::State& state) {
  const BenchmarkState& run = benchmarkState;
  state.SetLabel("local " + std::to_string(run.localSize[0]) + "x" +
                 std::to_string(run.localSize[1]));
}

void deviceStepOverhead(benchmark::State& state) {
  const HostCase& host = hostCase(kProgramOrder);
  std::vector<float> result;
  if (!openDeviceCase(benchSession.ours, host, result)) {
    closeDeviceCase();
    failRow(state, "device set-up failed");
    return;
  }
  // One untimed round of each first: it loads the work-group function for this local size.
  bool bareOk = bareDeviceStep(benchmarkState);
  multiplyOnDevice();
  // Both forms are timed in every iteration, alternating which goes first, so that drift and
  // cache effects fall on both alike. A device step on a CPU runtime now and then waits for a
  // worker thread to wake, so medians rather than means are compared.
  std::vector<double> programUs;
  std::vector<double> bareUs;
  bool programFirst = false;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (programFirst) {
      multiplyOnDevice();
    } else {
      bareOk &= bareDeviceStep(benchmarkState);
    }
    const auto middle = Clock::now();
    if (programFirst) {
      bareOk &= bareDeviceStep(benchmarkState);
    } else {
      multiplyOnDevice();
    }
    const auto end = Clock::now();
    programUs.push_back(microseconds(programFirst ? middle - start : end - middle));
    bareUs.push_back(microseconds(programFirst ? end - middle : middle - start));
    programFirst = !programFirst;
  }
  const bool same = sameAsReference(host, result);
  localSizeLabel(state);
  closeDeviceCase();
  if (!bareOk) {
    failRow(state, "a bare OpenCL call failed");
    return;
  }
  if (!same) {
    failRow(state, "device result differs from multiplySerial");
    return;
  }
  const double program = median(programUs);
  const double bare = median(bareUs);
  state.counters["program_us"] = program;
  state.counters["bare_us"] = bare;
  state.counters["ratio"] = bare > 0 ? program / bare : 0;
}

// Warm throughput of one kernel: one untimed launch first (PoCL compiles the work-group
// function for a new local size at its first launch), then runKernel in the loop.
void kernelThroughput(benchmark::State& state, const LoadedKernel* kernel) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const HostCase& host = hostCase(n);
  std::vector<float> result;
  if (!openDeviceCase(*kernel, host, result)) {
    closeDeviceCase();
    failRow(state, "device set-up failed");
    return;
  }
  BenchmarkState& run = benchmarkState;
  bool ok = runKernel(run.n, run.localSize);
  for (auto _ : state) {
    ok &= runKernel(run.n, run.localSize);
  }
  ok &= readBuffer(run.bufferC, matrixBytes(run.n), run.resultDevice);
  localSizeLabel(state);
  closeDeviceCase();
  if (!ok) {
    failRow(state, "launch or read-back failed");
    return;
  }
  if (!sameAsReference(host, result)) {
    failRow(state, "device result differs from multiplySerial");
    return;
  }
  setGflopsCounter(state, n);
}

}  // namespace

void registerDeviceStepOverhead() {
  benchmark::RegisterBenchmark("DeviceStepOverhead", deviceStepOverhead)
      ->Arg(kProgramOrder)
      ->ArgName("n")
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
}

void registerKernelRows(const std::vector<std::int32_t>& orders) {
  addOrders(benchmark::RegisterBenchmark("Kernel", kernelThroughput, &benchSession.ours), orders);
  addOrders(benchmark::RegisterBenchmark("NaiveKernel", kernelThroughput, &benchSession.naive),
            orders);
}
