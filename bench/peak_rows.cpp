// The peak row. Its kernel keeps every work-item's FMA units busy with chains that depend on
// nothing but themselves, so the rate it reaches is what the device can do through this
// runtime, whatever its architecture: vector width and launch size come from what the device
// reports. The rows that compute a product are then read as a fraction of it.
#include "peak_rows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "bench_session.h"
#include "opencl/compute.h"

namespace {

using Clock = std::chrono::steady_clock;

// bench/peak.cl's chains per work-item; a result check fails when the two disagree.
constexpr int kPeakChains = 16;
// Work-groups per compute unit: more than one, so that a unit slowed by other work is made up
// for by the others, and a GPU has groups to switch between.
constexpr std::size_t kGroupsPerUnit = 4;
// A launch is sized to take at least this long, so that launch overhead stays out of the rate.
constexpr double kLaunchSeconds = 0.02;
constexpr int kMaxRounds = 1 << 22;
// Each chain runs a <- a x + y, which settles towards y / (1 - x) = 10 and never overflows.
constexpr float kFactor = 0.9999F;
constexpr float kAddend = 0.001F;

// The peak kernels' argument slots, as bench/peak.cl declares them.
enum PeakArgument : cl_uint {
  kPeakOut = 0,
  kPeakRounds = 1,
  kPeakFactor = 2,
  kPeakAddend = 3,
};

struct PeakShape {
  cl_uint width = 1;
  std::size_t local = 1;
  std::size_t global = 1;
  int rounds = 0;
};

cl_uint deviceUint(cl_device_info query) {
  cl_uint value = 0;
  if (clGetDeviceInfo(computeState.device, query, sizeof value, &value, nullptr) != CL_SUCCESS) {
    return 0;
  }
  return value;
}

// The wider of the two widths the device reports, at least 4, as one of the widths peak.cl
// has a kernel for; a forced width that is one of them wins. Scalar chains are left out: on
// llvmpipe (Mesa 22.3) the scalar kernel's time does not grow with its rounds and its sums
// match neither rounding, while 4 floats per work-item cost a lane-per-item device nothing.
cl_uint peakWidth(int forcedWidth) {
  cl_uint wanted = static_cast<cl_uint>(forcedWidth);
  if (forcedWidth <= 0) {
    wanted = std::max({deviceUint(CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT),
                       deviceUint(CL_DEVICE_NATIVE_VECTOR_WIDTH_FLOAT), cl_uint{4}});
  }
  cl_uint width = 1;
  while (width < 16 && width * 2 <= wanted) {
    width *= 2;
  }
  return width;
}

bool launchPeak(cl_kernel kernel, const PeakShape& shape) {
  const cl_int rounds = shape.rounds;
  return clSetKernelArg(kernel, kPeakRounds, sizeof rounds, &rounds) == CL_SUCCESS &&
         clEnqueueNDRangeKernel(computeState.queue, kernel, 1, nullptr, &shape.global, &shape.local,
                                0, nullptr, nullptr) == CL_SUCCESS &&
         clFinish(computeState.queue) == CL_SUCCESS;
}

// What lane `lane` of work-item `item` holds at the end, computed on the host in the kernel's
// own order of operations: with each multiply-add fused into one rounding, or with the product
// rounded first (a float product is exact in double). The kernel's a * x + y may compile to
// either, as the device does it fastest.
float expectedLane(std::size_t item, cl_uint lane, int rounds, bool fused) {
  const float start = static_cast<float>(item) + static_cast<float>(lane);
  float sum = 0;
  for (int chain = 0; chain < kPeakChains; ++chain) {
    float value = start + static_cast<float>(chain);
    for (int round = 0; round < rounds; ++round) {
      value = fused ? std::fma(value, kFactor, kAddend)
                    : static_cast<float>(double{value} * double{kFactor}) + kAddend;
    }
    sum = chain == 0 ? value : sum + value;
  }
  return sum;
}

// The first and the last work-item's lanes against the host's, all fused or all not; a launch
// that skipped work, or a kernel whose chains differ from kPeakChains, matches neither. Sets
// fused to the form that matched.
bool sameAsExpected(const std::vector<float>& lanes, const PeakShape& shape, bool& fused) {
  for (const bool form : {true, false}) {
    bool same = true;
    for (const std::size_t item : {std::size_t{0}, shape.global - 1}) {
      for (cl_uint lane = 0; same && lane < shape.width; ++lane) {
        same = lanes[item * shape.width + lane] == expectedLane(item, lane, shape.rounds, form);
      }
    }
    if (same) {
      fused = form;
      return true;
    }
  }
  return false;
}

// The peak kernel for the width, built at the row's first run and kept in the session (the
// width is the same for the whole process).
cl_kernel peakKernel(cl_uint width) {
  BuiltKernel& built = benchSession.peak;
  if (built.kernel == nullptr && built.program == nullptr) {
    const std::string name = "PeakMultiplyAdd" + std::to_string(width);
    buildKernel(CLMB_PEAK_KERNEL_FILE, name.c_str(), &built.program, &built.kernel);
  }
  return built.kernel;
}

void devicePeak(benchmark::State& state, int forcedWidth) {
  PeakShape shape;
  shape.width = peakWidth(forcedWidth);
  cl_kernel kernel = peakKernel(shape.width);
  if (kernel == nullptr) {
    failRow(state, "the peak kernel did not build");
    return;
  }
  std::size_t deviceMaxLocal = 0;
  if (clGetKernelWorkGroupInfo(kernel, computeState.device, CL_KERNEL_WORK_GROUP_SIZE,
                               sizeof shape.local, &shape.local, nullptr) != CL_SUCCESS ||
      clGetDeviceInfo(computeState.device, CL_DEVICE_MAX_WORK_GROUP_SIZE, sizeof deviceMaxLocal,
                      &deviceMaxLocal, nullptr) != CL_SUCCESS ||
      shape.local == 0) {
    failRow(state, "the device's work-group limits cannot be queried");
    return;
  }
  shape.local = std::min(shape.local, deviceMaxLocal);
  const std::size_t units = std::max<cl_uint>(deviceUint(CL_DEVICE_MAX_COMPUTE_UNITS), 1);
  shape.global = units * kGroupsPerUnit * shape.local;

  const std::size_t bytes = shape.global * shape.width * sizeof(float);
  cl_int error = CL_SUCCESS;
  cl_mem out = clCreateBuffer(computeState.context, CL_MEM_WRITE_ONLY, bytes, nullptr, &error);
  bool ok = out != nullptr && error == CL_SUCCESS &&
            clSetKernelArg(kernel, kPeakOut, sizeof out, &out) == CL_SUCCESS &&
            clSetKernelArg(kernel, kPeakFactor, sizeof kFactor, &kFactor) == CL_SUCCESS &&
            clSetKernelArg(kernel, kPeakAddend, sizeof kAddend, &kAddend) == CL_SUCCESS;
  // Untimed launches: the first compiles the work-group function (PoCL and llvmpipe do so at
  // the first launch of a shape), the others double the rounds until one launch takes
  // kLaunchSeconds.
  shape.rounds = 16;
  ok = ok && launchPeak(kernel, shape);
  while (ok) {
    const auto start = Clock::now();
    ok = launchPeak(kernel, shape);
    const std::chrono::duration<double> took = Clock::now() - start;
    if (took.count() >= kLaunchSeconds || shape.rounds >= kMaxRounds) {
      break;
    }
    shape.rounds *= 2;
  }
  for ([[maybe_unused]] auto _ : state) {
    ok &= launchPeak(kernel, shape);
  }
  std::vector<float> lanes(shape.global * shape.width);
  ok &= out != nullptr && clEnqueueReadBuffer(computeState.queue, out, CL_TRUE, 0, bytes,
                                              lanes.data(), 0, nullptr, nullptr) == CL_SUCCESS;
  if (out != nullptr) {
    clReleaseMemObject(out);
  }
  if (!ok) {
    failRow(state, "a peak kernel call failed");
    return;
  }
  bool fused = false;
  if (!sameAsExpected(lanes, shape, fused)) {
    failRow(state, "the peak kernel's result differs from the host's");
    return;
  }
  const double flop = 2.0 * kPeakChains * static_cast<double>(shape.width) *
                      static_cast<double>(shape.global) * shape.rounds;
  state.counters["GFLOPS"] =
      benchmark::Counter(flop * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["floats"] = shape.width;
  state.SetLabel("float" + std::to_string(shape.width) + (fused ? " fused" : " unfused") + ", " +
                 std::to_string(shape.global / shape.local) + " groups of " +
                 std::to_string(shape.local) + ", " + std::to_string(shape.rounds) + " rounds");
}

}  // namespace

void registerPeakRow(int forcedWidth) {
  benchmark::RegisterBenchmark("DevicePeak", devicePeak, forcedWidth)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
}
