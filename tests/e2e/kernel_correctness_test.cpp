// The kernel of OpenCL/Kernel.cl on the installed runtime, driven through the program's own
// buffer and launch operations: for each of the kernel's two paths (forced with
// -DCLMB_GROUP_AS_LOOP; the lanes path also with -DCLMB_PAIRS_AS_ULONG=0), each order n and each
// local size tried, the device writes exactly what multiplyTransposed writes. The inputs are whole
// numbers 0 to 19, so every product and partial sum stays a whole number below 2^24 even for n =
// 1000; exact equality then holds whatever the summation order or contraction the device uses.
//
// CLMB_KERNEL_TEST_MAX_ORDER=N skips the cases of order above N, for slow devices such as
// Oclgrind: the cases up to 160 reach every branch of both paths that the device's work-group
// limit allows (the lanes path's staged blocks take groups of 64 items or more and the loops
// path's chunked blocks 256 or more, beyond Rusticl's 32; its two-strip blocks need PoCL's 4096).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture_stdout.h"
#include "driver/program.h"
#include "host/matrix.h"
#include "opencl/buffers.h"
#include "opencl/compute_state.h"
#include "opencl/kernel_arguments.h"
#include "opencl/launch.h"
#include "opencl/platform_setup.h"

namespace {

using Matrix = std::vector<float>;

// The ways the kernel is built: its two ways of sharing a block among a group's work-items, and
// the lanes path once more with its pairs of floats loaded as floats, as on a device without
// 64-bit integers.
struct KernelPath {
  const char* name;
  const char* options;
  // What the file's ReportBranch kernel writes as this build's path: 1 for the loops path.
  int groupAsLoop;
};
constexpr KernelPath kPaths[] = {
    {"lanes", "-DCLMB_GROUP_AS_LOOP=0", 0},
    {"lanes_float_loads", "-DCLMB_GROUP_AS_LOOP=0 -DCLMB_PAIRS_AS_ULONG=0", 0},
    {"loops", "-DCLMB_GROUP_AS_LOOP=1", 1},
};

struct LaunchCase {
  int n;
  // 0 x 0 stands for the size the program chooses for the kernel's limit (kChosenSizes).
  std::size_t local0;
  std::size_t local1;
};

// The local size the program chooses for an order at the kernel limits of the runtimes the
// suite runs on, as they report it for every path of the kernel.
struct ChosenSize {
  std::size_t limit;
  int n;
  std::size_t local0;
  std::size_t local1;
};
constexpr ChosenSize kChosenSizes[] = {
    // PoCL
    {4096, 1, 1, 1},
    {4096, 3, 3, 3},
    {4096, 12, 12, 12},
    {4096, 16, 16, 16},
    {4096, 17, 17, 17},
    {4096, 64, 64, 64},
    {4096, 1000, 1000, 4},
    // Oclgrind
    {1024, 1, 1, 1},
    {1024, 3, 3, 3},
    {1024, 12, 12, 12},
    {1024, 16, 16, 16},
    {1024, 17, 17, 17},
    {1024, 64, 64, 16},
    {1024, 1000, 1000, 1},
    // Rusticl
    {32, 1, 1, 1},
    {32, 3, 3, 3},
    {32, 12, 12, 2},
    {32, 16, 16, 2},
    {32, 17, 17, 1},
    {32, 64, 32, 1},
    {32, 1000, 8, 4},
};

// Writes the size kChosenSizes gives for order n at the kernel's limit; false when it has none.
bool chosenSize(std::size_t limit, int n, std::size_t local[2]) {
  const ChosenSize* found =
      std::find_if(std::begin(kChosenSizes), std::end(kChosenSizes), [&](const ChosenSize& chosen) {
        return chosen.limit == limit && chosen.n == n;
      });
  if (found == std::end(kChosenSizes)) {
    return false;
  }
  local[0] = found->local0;
  local[1] = found->local1;
  return true;
}

struct PathCase {
  const KernelPath* path;
  LaunchCase launch;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.path->name << " path, n = " << c.launch.n << ", local ";
  if (c.launch.local0 == 0) {
    *os << "as chosen";
  } else {
    *os << c.launch.local0 << " x " << c.launch.local1;
  }
}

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
  // The branch each case is there for, lanes path / loops path. A block is the group made as
  // square as n allows (32 x 1 becomes 8 x 4); groups of up to 32 items take lanes tiles of
  // 4 x 4 with the pairs of steps of k in 16 parts, read from global memory, and larger groups
  // one output per item from stages of 64 steps of k in local memory, where the block's rows
  // and columns fit. The loops path takes a block 32 columns wide and items / 32 rows deep
  // where n allows, else the square one; blocks of whole 32 x 8 register tiles walk k in
  // chunks of up to 128 (64 when the block is 64 x 64), others use 16 x 4 small tiles and edge
  // tiles.
  const LaunchCase larger[] = {
      {3, 0, 0},        // the program's own launch (3 x 3): one output per item / edge tiles
      {12, 12, 12},     // 144 items staged, one stage of 12 steps / edge tiles
      {12, 4, 3},       // 4 x 3 block: one output per item / edge tiles
      {12, 0, 0},       //
      {16, 16, 8},      // 16 x 8 block: one stage of 16 steps / two small tiles
      {16, 0, 0},       //
      {17, 17, 1},      // prime: one output per item / edge tiles
      {17, 1, 17},      //
      {17, 0, 0},       //
      {20, 4, 4},       // one tile, 10 pairs of steps of k in 16 parts: six parts take none
      {20, 20, 4},      // 80 items, 20 x 4 block staged, one stage of 20 steps
      {24, 24, 8},      // 24 x 8 block staged / a whole 16 x 4 tile and an edge tile
      {40, 8, 4},       // two tiles, 20 pairs: four parts take two, the others one
      {64, 0, 0},       // 32 x 1 on Rusticl, 1024 or 4096 items elsewhere / on PoCL 64 x 64,
                        // two strips in one chunk of 64; on Oclgrind as the next but one
      {64, 16, 4},      // 8 x 8 block, the fewest items that stage / edge tiles
      {64, 1, 64},      // 1 x 64 block, not whole tiles: staged all the same
      {64, 64, 16},     // 1024 items, 32 x 32 block staged, four floats copied apiece / 32 x 32
                        // deep block, four register tiles in one short chunk
      {64, 64, 64},     // 4096 items (PoCL), 64 x 64 block: the largest stage that fits
      {96, 32, 1},      // Rusticl's 32 items: 8 x 4 block, two tiles, three pairs per part
      {128, 4, 128},    // 4 x 128 block: too wide and deep to stage, 32 tiles from global memory
      {128, 8, 128},    // 8 x 128 block: too wide and deep to stage, too many items for
                        // tiles: one output per item / 32 x 32 deep block
      {144, 16, 16},    // 16 x 16 block: stages of 64, 64 and 16 / small tiles, 16 wide
      {160, 32, 16},    // 512 items, stages of 64, 64 and 32 / 32 x 16 deep block, chunks of 128
                        // and 32, the first fetching part of the second
      {160, 32, 1},     // 32 items over five pairs per part
      {256, 256, 1},    // the pick under a limit of 256: 16 x 16 block, four whole stages
      {256, 256, 4},    // the pick under a limit of 1024: 32 x 32 block, four whole stages
      {1000, 0, 0},     // the largest order: 1000 x 4 on PoCL
      {1000, 8, 5},     //
      {1000, 1000, 1},  //
      // PoCL's 4096 items alone / the loops path's own shapes at the orders it is measured at:
      {192, 64, 64},   // 64 x 64: two strips, three chunks of 64
      {256, 256, 16},  // the 32 x 128 deep block of n = 1024 to 4096: sixteen register tiles
                       // in two chunks of 128
  };
  cases.insert(cases.end(), std::begin(larger), std::end(larger));
  return cases;
}

std::vector<PathCase> pathCases() {
  std::vector<PathCase> cases;
  const std::vector<LaunchCase> launches = launchCases();
  for (const KernelPath& path : kPaths) {
    const auto onPath = [&path](const LaunchCase& launch) { return PathCase{&path, launch}; };
    std::transform(launches.begin(), launches.end(), std::back_inserter(cases), onPath);
  }
  return cases;
}

// The order above which cases are skipped, from CLMB_KERNEL_TEST_MAX_ORDER; none when unset.
int maxOrder() {
  const char* text = std::getenv("CLMB_KERNEL_TEST_MAX_ORDER");
  if (text == nullptr || *text == '\0') {
    return std::numeric_limits<int>::max();
  }
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 && value < std::numeric_limits<int>::max()
             ? static_cast<int>(value)
             : std::numeric_limits<int>::max();
}

// One path of the kernel built from the program's file with the option that forces it.
struct BuiltPath {
  cl_program program = nullptr;
  cl_kernel kernel = nullptr;
  std::size_t limit = 0;
  // Why the path could not be built, with the build log; empty once it is built. A path that
  // a runtime cannot build fails its own cases alone, so the other path is still tested there.
  std::string failure;
};

std::string readKernelSource() {
  std::ifstream file(CLMB_KERNEL_SOURCE, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Builds path into built; false with the reason (and the build log) in why.
bool buildPath(const std::string& source, const KernelPath& path, BuiltPath& built,
               std::string& why) {
  const char* text = source.c_str();
  cl_int status = CL_SUCCESS;
  built.program = clCreateProgramWithSource(computeState.context, 1, &text, nullptr, &status);
  if (status != CL_SUCCESS) {
    why = "clCreateProgramWithSource failed: " + std::to_string(status);
    return false;
  }
  const char* options = path.options;
  status = clBuildProgram(built.program, 1, &computeState.device, options, nullptr, nullptr);
  if (status != CL_SUCCESS) {
    std::size_t size = 0;
    std::string log;
    if (clGetProgramBuildInfo(built.program, computeState.device, CL_PROGRAM_BUILD_LOG, 0, nullptr,
                              &size) == CL_SUCCESS &&
        size > 0) {
      std::vector<char> buffer(size, '\0');
      if (clGetProgramBuildInfo(built.program, computeState.device, CL_PROGRAM_BUILD_LOG, size,
                                buffer.data(), nullptr) == CL_SUCCESS) {
        log.assign(buffer.data(), size - 1);
      }
    }
    why = std::string("build with ") + (options != nullptr ? options : "no options") +
          " failed: " + std::to_string(status) + "\n" + log;
    return false;
  }
  built.kernel = clCreateKernel(built.program, kKernelName, &status);
  if (status != CL_SUCCESS) {
    why = "clCreateKernel failed: " + std::to_string(status);
    return false;
  }
  if (clGetKernelWorkGroupInfo(built.kernel, computeState.device, CL_KERNEL_WORK_GROUP_SIZE,
                               sizeof built.limit, &built.limit, nullptr) != CL_SUCCESS) {
    why = "clGetKernelWorkGroupInfo failed";
    return false;
  }
  return true;
}

// What the ReportBranch kernel of a build writes for order 1 on one work-item: its path, 1 for
// the loops and 0 for the lanes; -1, with the reason in why, when it cannot be run.
int reportedPath(cl_program program, std::string& why) {
  cl_int status = CL_SUCCESS;
  cl_kernel kernel = clCreateKernel(program, "ReportBranch", &status);
  if (status != CL_SUCCESS) {
    why = "clCreateKernel(ReportBranch) failed: " + std::to_string(status);
    return -1;
  }
  cl_int report[2] = {-1, -1};
  const cl_int order = 1;
  cl_mem buffer =
      clCreateBuffer(computeState.context, CL_MEM_WRITE_ONLY, sizeof report, nullptr, &status);
  const std::size_t one = 1;
  const bool ran = status == CL_SUCCESS &&
                   clSetKernelArg(kernel, 0, sizeof(cl_mem), &buffer) == CL_SUCCESS &&
                   clSetKernelArg(kernel, 1, sizeof order, &order) == CL_SUCCESS &&
                   clEnqueueNDRangeKernel(computeState.queue, kernel, 1, nullptr, &one, &one, 0,
                                          nullptr, nullptr) == CL_SUCCESS &&
                   clEnqueueReadBuffer(computeState.queue, buffer, CL_TRUE, 0, sizeof report,
                                       report, 0, nullptr, nullptr) == CL_SUCCESS;
  if (buffer != nullptr) {
    clReleaseMemObject(buffer);
  }
  clReleaseKernel(kernel);
  if (!ran) {
    why = "running ReportBranch failed";
    return -1;
  }
  return report[0];
}

void releasePath(BuiltPath& built) {
  if (built.kernel != nullptr) {
    clReleaseKernel(built.kernel);
  }
  if (built.program != nullptr) {
    clReleaseProgram(built.program);
  }
  built = BuiltPath{};
}

// Inputs and the serial result for one order, made once and shared by its launch cases.
struct OrderData {
  Matrix a;
  Matrix b;
  Matrix expected;
};

class KernelCorrectnessTest : public testing::TestWithParam<PathCase> {
 protected:
  static void SetUpTestSuite() {
    computeState = ComputeState{};
    startupLog_ = captureStdout([] { ready_ = initOpenCL(nullptr); });
    // The lambda above sets ready_, which cppcheck does not follow.
    // cppcheck-suppress knownConditionTrueFalse
    if (!ready_) {
      return;
    }
    ready_ = clGetDeviceInfo(computeState.device, CL_DEVICE_MAX_WORK_ITEM_SIZES,
                             sizeof maxItemSizes_, maxItemSizes_, nullptr) == CL_SUCCESS;
    const std::string source = readKernelSource();
    for (const KernelPath& path : kPaths) {
      std::string why;
      // cppcheck-suppress knownConditionTrueFalse
      if (ready_ && !buildPath(source, path, built(path), why)) {
        built(path).failure = why;
      }
    }
  }

  static void TearDownTestSuite() {
    computeState.program = nullptr;
    computeState.kernel = nullptr;
    for (const KernelPath& path : kPaths) {
      releasePath(built(path));
    }
    releaseOpenCL();
    computeState = ComputeState{};
    orders_.clear();
  }

  void SetUp() override { ASSERT_TRUE(ready_) << "OpenCL start-up failed:\n" << startupLog_; }

  void TearDown() override {
    computeState.program = nullptr;
    computeState.kernel = nullptr;
  }

  static BuiltPath& built(const KernelPath& path) { return paths_[&path - kPaths]; }

  // Empty when path was built; else why not, for the failure message of each of its tests.
  static std::string buildFailure(const KernelPath& path) {
    const std::string& failure = built(path).failure;
    return failure.empty()
               ? failure
               : std::string(path.name) + " path did not build on this runtime: " + failure;
  }

  // Makes path the kernel that the program's operations launch.
  static const BuiltPath& use(const KernelPath& path) {
    const BuiltPath& chosen = built(path);
    computeState.program = chosen.program;
    computeState.kernel = chosen.kernel;
    return chosen;
  }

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
    std::srand(static_cast<unsigned>(n));
    fillRandomMatrix(n, data.a.data());
    fillRandomMatrix(n, data.b.data());
    multiplyTransposed(n, data.a.data(), data.b.data(), data.expected.data());
    return data;
  }

  static inline bool ready_ = false;
  static inline std::string startupLog_;
  static inline BuiltPath paths_[std::size(kPaths)];
  static inline std::size_t maxItemSizes_[3] = {0, 0, 0};
  static inline std::map<int, OrderData> orders_;
};

TEST_P(KernelCorrectnessTest, DeviceResultEqualsSerialResult) {
  const LaunchCase& c = GetParam().launch;
  if (c.n > maxOrder()) {
    GTEST_SKIP() << "n = " << c.n << " is above CLMB_KERNEL_TEST_MAX_ORDER=" << maxOrder();
  }
  const std::string failure = buildFailure(*GetParam().path);
  ASSERT_TRUE(failure.empty()) << failure;
  const std::size_t kernelLimit = use(*GetParam().path).limit;
  std::size_t local[2] = {c.local0, c.local1};
  if (local[0] == 0) {
    ASSERT_TRUE(chosenSize(kernelLimit, c.n, local))
        << "no chosen size for n = " << c.n << " at a kernel limit of " << kernelLimit;
  }
  if (local[0] * local[1] > kernelLimit || local[0] > maxItemSizes_[0] ||
      local[1] > maxItemSizes_[1]) {
    GTEST_SKIP() << local[0] << " x " << local[1] << " is beyond the kernel's limit of "
                 << kernelLimit;
  }

  const OrderData& data = dataFor(c.n);
  const std::size_t bytes = data.a.size() * sizeof(float);
  Matrix device(data.a.size(), std::numeric_limits<float>::quiet_NaN());
  bool bound = false;
  bool ran = false;
  const std::string log = captureStdout([&] {
    cl_mem bufferA = createKernelBuffer(kArgumentMatrixA, CL_MEM_READ_ONLY, bytes);
    cl_mem bufferB = createKernelBuffer(kArgumentMatrixB, CL_MEM_READ_ONLY, bytes);
    cl_mem bufferC = createKernelBuffer(kArgumentResult, CL_MEM_WRITE_ONLY, bytes);
    bound = bufferA != nullptr && bufferB != nullptr && bufferC != nullptr &&
            setIntArgument(kArgumentOrder, c.n);
    ran = bound && writeBuffer(bufferA, bytes, data.a.data()) &&
          writeBuffer(bufferB, bytes, data.b.data()) && runKernel(c.n, local) &&
          readBuffer(bufferC, bytes, device.data());
    releaseBuffer(bufferA);
    releaseBuffer(bufferB);
    releaseBuffer(bufferC);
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
  const auto n = static_cast<std::size_t>(c.n);
  EXPECT_EQ(wrong, 0U) << "with local size " << local[0] << " x " << local[1]
                       << "; first wrong element at row " << firstWrong / n << ", column "
                       << firstWrong % n << ": device " << device[firstWrong] << ", serial "
                       << data.expected[firstWrong];
}

INSTANTIATE_TEST_SUITE_P(Launch, KernelCorrectnessTest, testing::ValuesIn(pathCases()),
                         [](const testing::TestParamInfo<PathCase>& info) {
                           const LaunchCase& c = info.param.launch;
                           return std::string(info.param.path->name) + "_n" + std::to_string(c.n) +
                                  "_" +
                                  (c.local0 == 0
                                       ? std::string("chosen")
                                       : std::to_string(c.local0) + "x" + std::to_string(c.local1));
                         });

// The limit query on the real kernel feeds the search and is reported with its colon.
TEST_F(KernelCorrectnessTest, ChooseLocalWorkSizeUsesKernelLimit) {
  for (const KernelPath& path : kPaths) {
    if (const std::string failure = buildFailure(path); !failure.empty()) {
      ADD_FAILURE() << failure;
      continue;
    }
    const std::size_t kernelLimit = use(path).limit;
    for (int n : {1, 3, 16, 1000}) {
      std::size_t chosen[2] = {0, 0};
      const std::string out = captureStdout([&] { chooseLocalWorkSize(n, chosen); });
      EXPECT_EQ(out, "Maximum kernel work group size: " + std::to_string(kernelLimit) + ":\n");
      std::size_t expected[2] = {0, 0};
      EXPECT_TRUE(chosenSize(kernelLimit, n, expected))
          << "no chosen size for n = " << n << " at a kernel limit of " << kernelLimit;
      EXPECT_EQ(chosen[0], expected[0]) << path.name << " path, n = " << n;
      EXPECT_EQ(chosen[1], expected[1]) << path.name << " path, n = " << n;
    }
  }
}

// Each forced build of the table takes the path its option names, so that the table's cases
// test the path they are named after.
TEST_F(KernelCorrectnessTest, ForcedBuildTakesItsPath) {
  for (const KernelPath& path : kPaths) {
    if (const std::string failure = buildFailure(path); !failure.empty()) {
      ADD_FAILURE() << failure;
      continue;
    }
    std::string why;
    EXPECT_EQ(reportedPath(built(path).program, why), path.groupAsLoop) << path.name << ": " << why;
  }
}

// A build without options, as the program makes it, takes the path that the kernel's header
// promises for this runtime's compiler, named by the test command per runtime in
// CLMB_E2E_EXPECT_KERNEL_PATH ("loops" or "lanes"). A wrong test of the compiler's macros sends
// a CPU compiler down the lanes path, several times slower, and every case of the table, which
// forces each path, still passes.
TEST_F(KernelCorrectnessTest, BuildWithoutOptionsTakesPromisedPath) {
  const char* expected = std::getenv("CLMB_E2E_EXPECT_KERNEL_PATH");
  if (expected == nullptr) {
    GTEST_SKIP() << "CLMB_E2E_EXPECT_KERNEL_PATH is not set";
  }
  const std::string name = expected;
  ASSERT_TRUE(name == "loops" || name == "lanes")
      << "CLMB_E2E_EXPECT_KERNEL_PATH must be loops or lanes, not " << name;
  const KernelPath plain{"no options", nullptr, name == "loops" ? 1 : 0};
  BuiltPath build;
  std::string why;
  const bool ready = buildPath(readKernelSource(), plain, build, why);
  const int reported = ready ? reportedPath(build.program, why) : -1;
  releasePath(build);
  ASSERT_TRUE(ready) << why;
  EXPECT_EQ(reported, plain.groupAsLoop) << "expected the " << name << " path; " << why;
}

}  // namespace
