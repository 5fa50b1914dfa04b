// The kernel of OpenCL/Kernel.cl on the installed runtime, driven through the program's own
// buffer and launch operations: for each order n and each local size tried, the device writes
// exactly what multiplySerial writes. The inputs are whole numbers 0 to 19, so every product
// and partial sum stays a whole number below 2^24 even for n = 1000; exact equality then holds
// whatever the summation order or contraction the device uses.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "benchmark/benchmark_state.h"
#include "benchmark/host_matrix.h"
#include "capture_stdout.h"
#include "host/local_size.h"
#include "opencl/compute.h"

namespace {

using Matrix = std::vector<float>;

struct LaunchCase {
  int n;
  // 0 x 0 stands for the size largestLocalSize picks for the kernel's limit.
  std::size_t local0;
  std::size_t local1;
};

std::vector<LaunchCase> launchCases() {
  std::vector<LaunchCase> cases;
  // Small orders: every pair of divisors.
  for (int n : {1, 2, 3, 4, 6}) {
    for (int d0 = 1; d0 <= n; ++d0) {
      for (int d1 = 1; d1 <= n; ++d1) {
        if (n % d0 == 0 && n % d1 == 0) {
          cases.push_back({n, static_cast<std::size_t>(d0), static_cast<std::size_t>(d1)});
        }
      }
    }
  }
  const LaunchCase larger[] = {
      {12, 12, 12}, {12, 4, 3},   {12, 0, 0},   {16, 16, 8},     {16, 0, 0},
      {17, 17, 1},  {17, 1, 17},  {17, 0, 0},   {64, 0, 0},      {64, 16, 4},
      {64, 1, 64},  {1000, 0, 0}, {1000, 8, 5}, {1000, 1000, 1},
  };
  cases.insert(cases.end(), std::begin(larger), std::end(larger));
  return cases;
}

// Inputs and the serial result for one order, made once and shared by its launch cases.
struct OrderData {
  Matrix a;
  Matrix b;
  Matrix expected;
};

class KernelCorrectnessTest : public testing::TestWithParam<LaunchCase> {
 protected:
  static void SetUpTestSuite() {
    computeState = ComputeState{};
    startupLog_ = captureStdout(
        [] { ready_ = initOpenCL(nullptr) && loadKernel(CLMB_KERNEL_SOURCE, "Multiply"); });
    if (!ready_) {
      return;
    }
    ready_ = clGetKernelWorkGroupInfo(computeState.kernel, computeState.device,
                                      CL_KERNEL_WORK_GROUP_SIZE, sizeof kernelLimit_, &kernelLimit_,
                                      nullptr) == CL_SUCCESS &&
             clGetDeviceInfo(computeState.device, CL_DEVICE_MAX_WORK_ITEM_SIZES,
                             sizeof maxItemSizes_, maxItemSizes_, nullptr) == CL_SUCCESS;
  }

  static void TearDownTestSuite() {
    releaseOpenCL();
    computeState = ComputeState{};
    orders_.clear();
  }

  void SetUp() override {
    ASSERT_TRUE(ready_) << "OpenCL start-up or kernel build failed:\n" << startupLog_;
    benchmarkState = BenchmarkState{};
  }

  void TearDown() override { benchmarkState = BenchmarkState{}; }

  static const OrderData& dataFor(int n) {
    auto found = orders_.find(n);
    if (found != orders_.end()) {
      return found->second;
    }
    OrderData& data = orders_[n];
    const std::size_t elements = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    data.a.resize(elements);
    data.b.resize(elements);
    data.expected.assign(elements, std::numeric_limits<float>::quiet_NaN());
    benchmarkState.n = n;
    std::srand(static_cast<unsigned>(n));
    fillRandom(data.a.data());
    fillRandom(data.b.data());
    benchmarkState.matrixA = data.a.data();
    benchmarkState.matrixB = data.b.data();
    benchmarkState.resultSerial = data.expected.data();
    multiplySerial();
    benchmarkState = BenchmarkState{};
    return data;
  }

  static inline bool ready_ = false;
  static inline std::string startupLog_;
  static inline std::size_t kernelLimit_ = 0;
  static inline std::size_t maxItemSizes_[3] = {0, 0, 0};
  static inline std::map<int, OrderData> orders_;
};

TEST_P(KernelCorrectnessTest, DeviceResultEqualsSerialResult) {
  const LaunchCase& c = GetParam();
  std::size_t local[2] = {c.local0, c.local1};
  if (local[0] == 0) {
    largestLocalSize(c.n, kernelLimit_, local);
  }
  if (local[0] * local[1] > kernelLimit_ || local[0] > maxItemSizes_[0] ||
      local[1] > maxItemSizes_[1]) {
    GTEST_SKIP() << local[0] << " x " << local[1] << " is beyond the kernel's limit of "
                 << kernelLimit_;
  }

  const OrderData& data = dataFor(c.n);
  const std::size_t bytes = data.a.size() * sizeof(float);
  Matrix device(data.a.size(), std::numeric_limits<float>::quiet_NaN());
  bool bound = false;
  bool ran = false;
  const std::string log = captureStdout([&] {
    benchmarkState.bufferA = createKernelBuffer(0, CL_MEM_READ_ONLY, bytes);
    benchmarkState.bufferB = createKernelBuffer(1, CL_MEM_READ_ONLY, bytes);
    benchmarkState.bufferC = createKernelBuffer(2, CL_MEM_WRITE_ONLY, bytes);
    bound = benchmarkState.bufferA != nullptr && benchmarkState.bufferB != nullptr &&
            benchmarkState.bufferC != nullptr && setIntArgument(3, c.n);
    ran = bound && writeBuffer(benchmarkState.bufferA, bytes, data.a.data()) &&
          writeBuffer(benchmarkState.bufferB, bytes, data.b.data()) && runKernel(c.n, local) &&
          readBuffer(benchmarkState.bufferC, bytes, device.data());
    releaseBuffer(benchmarkState.bufferA);
    releaseBuffer(benchmarkState.bufferB);
    releaseBuffer(benchmarkState.bufferC);
  });
  ASSERT_TRUE(ran) << log;

  std::size_t wrong = 0;
  std::size_t firstWrong = 0;
  for (std::size_t index = device.size(); index-- > 0;) {
    if (!(device[index] == data.expected[index])) {
      ++wrong;
      firstWrong = index;
    }
  }
  const std::size_t n = static_cast<std::size_t>(c.n);
  EXPECT_EQ(wrong, 0u) << "with local size " << local[0] << " x " << local[1]
                       << "; first wrong element at row " << firstWrong / n << ", column "
                       << firstWrong % n << ": device " << device[firstWrong] << ", serial "
                       << data.expected[firstWrong];
}

INSTANTIATE_TEST_SUITE_P(Launch, KernelCorrectnessTest, testing::ValuesIn(launchCases()),
                         [](const testing::TestParamInfo<LaunchCase>& info) {
                           const LaunchCase& c = info.param;
                           return "n" + std::to_string(c.n) + "_" +
                                  (c.local0 == 0
                                       ? std::string("chosen")
                                       : std::to_string(c.local0) + "x" + std::to_string(c.local1));
                         });

// The limit query on the real kernel feeds the search and is reported with its colon.
TEST_F(KernelCorrectnessTest, ChooseLocalWorkSizeUsesKernelLimit) {
  for (int n : {1, 3, 16, 1000}) {
    std::size_t chosen[2] = {0, 0};
    const std::string out = captureStdout([&] { chooseLocalWorkSize(n, chosen); });
    EXPECT_EQ(out, "Maximum kernel work group size: " + std::to_string(kernelLimit_) + ":\n");
    std::size_t expected[2];
    largestLocalSize(n, kernelLimit_, expected);
    EXPECT_EQ(chosen[0], expected[0]) << "n = " << n;
    EXPECT_EQ(chosen[1], expected[1]) << "n = " << n;
  }
}

}  // namespace
