// Device rows. Each one sets up its case outside the timed loop, times only the launch (or the
// whole device step for the overhead row), and checks the result against the serial product.
// The program's kernel runs through the program's own operations; the naive baseline is
// launched with plain OpenCL calls on its own handles, as the CLBlast rows call CLBlast.
#include "device_rows.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "bench_session.h"
#include "driver/benchmark_run.h"
#include "host/local_size.h"
#include "host/matrix.h"
#include "opencl/buffers.h"
#include "opencl/compute_state.h"
#include "opencl/device_multiply.h"
#include "opencl/kernel_arguments.h"
#include "opencl/launch.h"

namespace {

using Clock = std::chrono::steady_clock;

// The device step of runDeviceMultiply written directly against OpenCL: bind n, two blocking
// uploads, launch, wait, blocking read-back. True when every call returned CL_SUCCESS.
bool bareDeviceStep(const DeviceOperands& operands) {
  const cl_int n = operands.n;
  const std::size_t bytes = matrixBytes(operands.n);
  const std::size_t global[2] = {static_cast<std::size_t>(n), static_cast<std::size_t>(n)};
  cl_command_queue queue = computeState.queue;
  bool ok = clSetKernelArg(computeState.kernel, kArgumentOrder, sizeof n, &n) == CL_SUCCESS;
  ok &= clEnqueueWriteBuffer(queue, operands.bufferA, CL_TRUE, 0, bytes, operands.matrixA, 0,
                             nullptr, nullptr) == CL_SUCCESS;
  ok &= clEnqueueWriteBuffer(queue, operands.bufferB, CL_TRUE, 0, bytes, operands.matrixB, 0,
                             nullptr, nullptr) == CL_SUCCESS;
  ok &= clEnqueueNDRangeKernel(queue, computeState.kernel, 2, nullptr, global, operands.localSize,
                               0, nullptr, nullptr) == CL_SUCCESS;
  ok &= clFinish(queue) == CL_SUCCESS;
  ok &= clEnqueueReadBuffer(queue, operands.bufferC, CL_TRUE, 0, bytes, operands.result, 0, nullptr,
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

void localSizeLabel(benchmark::State& state, const std::size_t localSize[2]) {
  state.SetLabel("local " + std::to_string(localSize[0]) + "x" + std::to_string(localSize[1]));
}

void deviceStepOverhead(benchmark::State& state) {
  const HostCase& host = hostCase(kMatrixOrder);
  DeviceCase device;
  if (!openDeviceCase(host, device)) {
    closeDeviceCase(device);
    failRow(state, "device set-up failed");
    return;
  }
  const DeviceOperands& operands = device.operands;
  // One untimed round of each first: it loads the work-group function for this local size.
  bool bareOk = bareDeviceStep(operands);
  runDeviceMultiply(operands);
  // Both forms are timed in every iteration, alternating which goes first, so that drift and
  // cache effects fall on both alike. A device step on a CPU runtime now and then waits for a
  // worker thread to wake, so medians rather than means are compared.
  std::vector<double> programUs;
  std::vector<double> bareUs;
  bool programFirst = false;
  for ([[maybe_unused]] auto _ : state) {
    const auto start = Clock::now();
    if (programFirst) {
      runDeviceMultiply(operands);
    } else {
      bareOk &= bareDeviceStep(operands);
    }
    const auto middle = Clock::now();
    if (programFirst) {
      bareOk &= bareDeviceStep(operands);
    } else {
      runDeviceMultiply(operands);
    }
    const auto end = Clock::now();
    programUs.push_back(microseconds(programFirst ? middle - start : end - middle));
    bareUs.push_back(microseconds(programFirst ? end - middle : middle - start));
    programFirst = !programFirst;
  }
  const bool same = sameAsReference(host, device.result);
  localSizeLabel(state, device.localSize);
  closeDeviceCase(device);
  if (!bareOk) {
    failRow(state, "a bare OpenCL call failed");
    return;
  }
  if (!same) {
    failRow(state, "device result differs from the serial product");
    return;
  }
  const double program = median(programUs);
  const double bare = median(bareUs);
  state.counters["program_us"] = program;
  state.counters["bare_us"] = bare;
  state.counters["ratio"] = bare > 0 ? program / bare : 0;
}

// Warm throughput of the program's kernel: one untimed launch first (PoCL compiles the
// work-group function for a new local size at its first launch), then runKernel in the loop.
void kernelThroughput(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const HostCase& host = hostCase(n);
  DeviceCase device;
  if (!openDeviceCase(host, device)) {
    closeDeviceCase(device);
    failRow(state, "device set-up failed");
    return;
  }
  bool ok = runKernel(n, device.localSize);
  for ([[maybe_unused]] auto _ : state) {
    ok &= runKernel(n, device.localSize);
  }
  ok &= readBuffer(device.operands.bufferC, matrixBytes(n), device.result.data());
  localSizeLabel(state, device.localSize);
  closeDeviceCase(device);
  finishThroughputRow(state, ok, "launch or read-back failed", host, device.result, "device");
}

// The naive kernel's buffers and launch shape for one order, made with plain OpenCL calls.
struct NaiveCase {
  cl_mem buffers[3] = {nullptr, nullptr, nullptr};
  std::size_t localSize[2] = {1, 1};
};

void releaseNaiveCase(NaiveCase& naive) {
  for (cl_mem& buffer : naive.buffers) {
    if (buffer != nullptr) {
      clReleaseMemObject(buffer);
    }
    buffer = nullptr;
  }
}

// Creates and fills the buffers, binds the four arguments and picks the local size the
// program's search picks for this kernel's own limit. False if any call failed.
bool openNaiveCase(const HostCase& host, NaiveCase& naive) {
  cl_kernel kernel = benchSession.naive.kernel;
  const std::size_t bytes = matrixBytes(host.n);
  const cl_mem_flags flags[3] = {CL_MEM_READ_ONLY, CL_MEM_READ_ONLY, CL_MEM_WRITE_ONLY};
  bool ok = true;
  for (cl_uint index = kArgumentMatrixA; index <= kArgumentResult; ++index) {
    cl_int error = CL_SUCCESS;
    naive.buffers[index] =
        clCreateBuffer(computeState.context, flags[index], bytes, nullptr, &error);
    ok &= naive.buffers[index] != nullptr && error == CL_SUCCESS &&
          clSetKernelArg(kernel, index, sizeof(cl_mem), &naive.buffers[index]) == CL_SUCCESS;
  }
  if (!ok) {
    return false;
  }
  const cl_int n = host.n;
  std::size_t limit = 0;
  ok = clSetKernelArg(kernel, kArgumentOrder, sizeof n, &n) == CL_SUCCESS &&
       clEnqueueWriteBuffer(computeState.queue, naive.buffers[0], CL_TRUE, 0, bytes, host.a.data(),
                            0, nullptr, nullptr) == CL_SUCCESS &&
       clEnqueueWriteBuffer(computeState.queue, naive.buffers[1], CL_TRUE, 0, bytes, host.b.data(),
                            0, nullptr, nullptr) == CL_SUCCESS &&
       clGetKernelWorkGroupInfo(kernel, computeState.device, CL_KERNEL_WORK_GROUP_SIZE,
                                sizeof limit, &limit, nullptr) == CL_SUCCESS;
  largestLocalSize(host.n, limit, naive.localSize);
  return ok;
}

bool launchNaive(std::int32_t n, const NaiveCase& naive) {
  const std::size_t global[2] = {static_cast<std::size_t>(n), static_cast<std::size_t>(n)};
  return clEnqueueNDRangeKernel(computeState.queue, benchSession.naive.kernel, 2, nullptr, global,
                                naive.localSize, 0, nullptr, nullptr) == CL_SUCCESS &&
         clFinish(computeState.queue) == CL_SUCCESS;
}

// Warm throughput of the naive kernel, timed like kernelThroughput.
void naiveThroughput(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const HostCase& host = hostCase(n);
  NaiveCase naive;
  if (!openNaiveCase(host, naive)) {
    releaseNaiveCase(naive);
    failRow(state, "device set-up failed");
    return;
  }
  bool ok = launchNaive(n, naive);
  for ([[maybe_unused]] auto _ : state) {
    ok &= launchNaive(n, naive);
  }
  std::vector<float> result(host.reference.size());
  ok &= clEnqueueReadBuffer(computeState.queue, naive.buffers[2], CL_TRUE, 0, matrixBytes(n),
                            result.data(), 0, nullptr, nullptr) == CL_SUCCESS;
  localSizeLabel(state, naive.localSize);
  releaseNaiveCase(naive);
  finishThroughputRow(state, ok, "launch or read-back failed", host, result, "device");
}

}  // namespace

void registerDeviceStepOverhead() {
  withRowMinTime(benchmark::RegisterBenchmark("DeviceStepOverhead", deviceStepOverhead)
                     ->Arg(kMatrixOrder)
                     ->ArgName("n")
                     ->UseRealTime()
                     ->Unit(benchmark::kMicrosecond));
}

void registerKernelRows(const std::vector<std::int32_t>& orders, const std::string& kernelPath) {
  registerThroughputRow("Kernel", kernelPath, RowPeak::kDevice, kernelThroughput, orders);
}

void registerNaiveRows(const std::vector<std::int32_t>& orders) {
  registerThroughputRow("NaiveKernel", "naive kernel", RowPeak::kDevice, naiveThroughput, orders);
}
