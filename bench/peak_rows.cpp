// The peak row. Its kernel keeps every work-item's FMA units busy with chains that depend on
// nothing but themselves, so the rate it reaches is what the device can do through this
// runtime, whatever its architecture: vector width and launch size come from what the device
// reports. The rows that compute a product are then read as a fraction of it.
#include "peak_rows.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_session.h"
#include "opencl/compute_state.h"
#include "opencl/kernel_loader.h"

namespace {

using Clock = std::chrono::steady_clock;

// bench/peak.cl's chains per work-item; a result check fails when the two disagree.
constexpr int kPeakChains = 16;
// Work-groups per compute unit to begin with: many, so that a unit slowed by other work is made
// up for by the others and the launch's tail, when some units have run out of groups, is a
// small part of it (at 4 a unit the row read some 10 % below the host's FMA peak on PoCL), and
// a GPU has groups to switch between.
constexpr std::size_t kGroupsPerUnit = 16;
// A launch is sized to take at least this long, so that launch overhead stays out of the rate.
constexpr double kLaunchSeconds = 0.05;
// Rounds per launch at most: llvmpipe (Mesa 22.3) ends any loop after 65535 iterations, so a
// launch that needs more work gets more work-groups instead. With x = y = 1 each chain of lane
// l ends at l + odd + chain + rounds (odd: 1 for an odd work-item), so the sum of a work-item's
// chains stays a whole number far below 2^24.
constexpr int kMaxRounds = 1 << 15;
constexpr std::size_t kMaxGroupsPerUnit = 256;
// A work-group's chains together, in bytes, at most: the group is made smaller for wide vectors
// (256 items of float16). PoCL 7.1, with a count of rounds it could prove the same for the whole
// group (bench/peak.cl reads it per work-item instead), kept every work-item's chains, which live
// across the rounds loop, in arrays sized for the whole group on its worker thread's stack (4 KiB a
// work-item at float16, 16 MiB for its limit of 4096 items, which it reports all the same), and the
// launch overflows a thread stack of 8 MiB into the next thread's. A CPU runtime runs a group as a
// loop on one core, so the rate does not depend on the group's size there; a GPU's narrow vectors
// keep its groups at the kernel's limit.
constexpr std::size_t kMaxGroupChainBytes = std::size_t{256} << 10;
constexpr float kFactor = 1.0F;
constexpr float kAddend = 1.0F;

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

// The wider of the two widths the device reports, as one of the widths peak.cl has a kernel
// for; a forced width that is one of them wins.
cl_uint peakWidth(int forcedWidth) {
  auto wanted = static_cast<cl_uint>(forcedWidth);
  if (forcedWidth <= 0) {
    wanted = std::max(deviceUint(CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT),
                      deviceUint(CL_DEVICE_NATIVE_VECTOR_WIDTH_FLOAT));
  }
  cl_uint width = 1;
  while (width < 16 && width * 2 <= wanted) {
    width *= 2;
  }
  return width;
}

// The peak kernel's two buffers: every work-item's sums, and every work-item's rounds.
struct PeakBuffers {
  cl_mem out = nullptr;
  cl_mem rounds = nullptr;
};

// Makes buffer hold at least bytes, replacing one too small; false if it cannot.
bool holdBytes(cl_mem& buffer, cl_mem_flags flags, std::size_t bytes) {
  std::size_t held = 0;
  if (buffer != nullptr &&
      (clGetMemObjectInfo(buffer, CL_MEM_SIZE, sizeof held, &held, nullptr) != CL_SUCCESS ||
       held < bytes)) {
    clReleaseMemObject(buffer);
    buffer = nullptr;
  }
  if (buffer == nullptr) {
    cl_int error = CL_SUCCESS;
    buffer = clCreateBuffer(computeState.context, flags, bytes, nullptr, &error);
    if (buffer == nullptr || error != CL_SUCCESS) {
      return false;
    }
  }
  return true;
}

// Sizes the buffers for the shape's work-items, writes the shape's rounds for each of them and
// binds both with x and y.
bool bindShape(cl_kernel kernel, const PeakShape& shape, PeakBuffers& buffers) {
  const std::vector<cl_int> rounds(shape.global, shape.rounds);
  const std::size_t roundsBytes = rounds.size() * sizeof(cl_int);
  return holdBytes(buffers.out, CL_MEM_WRITE_ONLY, shape.global * shape.width * sizeof(float)) &&
         holdBytes(buffers.rounds, CL_MEM_READ_ONLY, roundsBytes) &&
         clEnqueueWriteBuffer(computeState.queue, buffers.rounds, CL_TRUE, 0, roundsBytes,
                              rounds.data(), 0, nullptr, nullptr) == CL_SUCCESS &&
         clSetKernelArg(kernel, kPeakOut, sizeof(cl_mem), &buffers.out) == CL_SUCCESS &&
         clSetKernelArg(kernel, kPeakRounds, sizeof(cl_mem), &buffers.rounds) == CL_SUCCESS &&
         clSetKernelArg(kernel, kPeakFactor, sizeof kFactor, &kFactor) == CL_SUCCESS &&
         clSetKernelArg(kernel, kPeakAddend, sizeof kAddend, &kAddend) == CL_SUCCESS;
}

void releasePeakBuffers(PeakBuffers& buffers) {
  for (cl_mem buffer : {buffers.out, buffers.rounds}) {
    if (buffer != nullptr) {
      clReleaseMemObject(buffer);
    }
  }
  buffers = PeakBuffers{};
}

bool launchPeak(cl_kernel kernel, const PeakShape& shape) {
  return clEnqueueNDRangeKernel(computeState.queue, kernel, 1, nullptr, &shape.global, &shape.local,
                                0, nullptr, nullptr) == CL_SUCCESS &&
         clFinish(computeState.queue) == CL_SUCCESS;
}

// Every work-item's lanes against the sum of its chains, (lane + odd + chain + rounds) over
// the chains, exact whatever order the device added them in. A launch that skipped rounds or
// work-items, or a kernel whose chains differ from kPeakChains, fails here.
bool sameAsExpected(const std::vector<float>& lanes, const PeakShape& shape) {
  for (std::size_t item = 0; item < shape.global; ++item) {
    for (cl_uint lane = 0; lane < shape.width; ++lane) {
      const double start = static_cast<double>(lane) + static_cast<double>(item & 1U);
      const double expected =
          kPeakChains * (start + shape.rounds) + kPeakChains * (kPeakChains - 1) / 2.0;
      if (lanes[item * shape.width + lane] != expected) {
        return false;
      }
    }
  }
  return true;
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
  const std::size_t chainBytes = sizeof(float) * kPeakChains * shape.width;
  shape.local = std::max<std::size_t>(std::min({shape.local, deviceMaxLocal,
                                                kMaxGroupChainBytes / chainBytes}),
                                      1);
  const std::size_t units = std::max<cl_uint>(deviceUint(CL_DEVICE_MAX_COMPUTE_UNITS), 1);
  shape.global = units * kGroupsPerUnit * shape.local;

  // Untimed launches: the first compiles the work-group function (PoCL and llvmpipe do so at
  // the first launch of a shape), the others double the rounds, then the groups, until one
  // launch takes kLaunchSeconds. The first repetition's shape is kept for the others, so that
  // every repetition times the same work.
  static PeakShape calibrated;
  const bool known = calibrated.rounds > 0 && calibrated.width == shape.width;
  if (known) {
    shape = calibrated;
  } else {
    shape.rounds = 16;
  }
  PeakBuffers buffers;
  bool ok = bindShape(kernel, shape, buffers) && launchPeak(kernel, shape);
  while (ok && !known) {
    const auto start = Clock::now();
    ok = launchPeak(kernel, shape);
    const std::chrono::duration<double> took = Clock::now() - start;
    if (took.count() >= kLaunchSeconds) {
      break;
    }
    if (shape.rounds < kMaxRounds) {
      shape.rounds *= 2;
    } else if (shape.global / shape.local < units * kMaxGroupsPerUnit) {
      shape.global *= 2;
    } else {
      break;
    }
    ok = ok && bindShape(kernel, shape, buffers);
  }
  for ([[maybe_unused]] auto _ : state) {
    ok &= launchPeak(kernel, shape);
  }
  std::vector<float> lanes(shape.global * shape.width);
  const std::size_t bytes = lanes.size() * sizeof(float);
  ok &= buffers.out != nullptr &&
        clEnqueueReadBuffer(computeState.queue, buffers.out, CL_TRUE, 0, bytes, lanes.data(), 0,
                            nullptr, nullptr) == CL_SUCCESS;
  releasePeakBuffers(buffers);
  if (!ok) {
    failRow(state, "a peak kernel call failed");
    return;
  }
  if (!sameAsExpected(lanes, shape)) {
    failRow(state, "the peak kernel's result differs from the host's");
    return;
  }
  calibrated = shape;
  const double flop = 2.0 * kPeakChains * static_cast<double>(shape.width) *
                      static_cast<double>(shape.global) * shape.rounds;
  state.counters["GFLOPS"] =
      benchmark::Counter(flop * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["floats"] = shape.width;
  state.SetLabel("float" + std::to_string(shape.width) + ", " +
                 std::to_string(shape.global / shape.local) + " groups of " +
                 std::to_string(shape.local) + ", " + std::to_string(shape.rounds) + " rounds");
}

}  // namespace

void registerPeakRow(int forcedWidth) {
  withRowMinTime(benchmark::RegisterBenchmark("DevicePeak", devicePeak, forcedWidth)
                     ->UseRealTime()
                     ->Unit(benchmark::kMillisecond));
}
