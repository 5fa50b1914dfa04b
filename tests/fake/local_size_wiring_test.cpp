// The local size's way through the program, against the OpenCL test double: the kernel's
// work-group limit, asked of the kernel and the device in use, reaches the search whole (not
// the device's limit, and not cut to 32 bits), the order given reaches it too, and the size
// chosen is the one the launch uses; a limit that cannot be asked leaves 1 x 1. The search
// itself is the unit test's (local_size_test, over the table in support/local_size_cases.h).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/program.h"
#include "expected_transcript.h"
#include "opencl/kernel_loader.h"
#include "opencl/launch.h"
#include "opencl/platform_setup.h"
#include "program_harness.h"

namespace {

using fakecl::Api;

std::string limitQuery(cl_int result) {
  return "clGetKernelWorkGroupInfo(kernel 1, device 1.1, WORK_GROUP_SIZE, " +
         std::to_string(sizeof(std::size_t)) + ") -> " + std::to_string(result) + "\n";
}

struct WiringCase {
  const char* name;
  std::optional<fakecl::Fault> fault;
  std::size_t limit;        // the kernel's, as the double reports it
  std::string limitOutput;  // the limit line, or the error in its place
  std::size_t local[2];     // chosen, and launched with
  cl_int queryResult;
};

void PrintTo(const WiringCase& c, std::ostream* os) {
  *os << c.name << ": kernel limit " << c.limit << (c.fault ? " (query fails)" : "") << " -> local "
      << c.local[0] << " x " << c.local[1];
}

// The double's default device allows 2^32 + 1024 items in a group, far above every kernel limit
// here.
const WiringCase kWiringCases[] = {
    // Below the 9 items of a 3 x 3 group.
    {"KernelLimitEight", std::nullopt, 8, "Maximum kernel work group size: 8:\n", {3, 1}, 0},
    // 2^32 + 8, which cut to 32 bits would allow only 8.
    {"KernelLimitBeyond32Bits",
     std::nullopt,
     4294967304ULL,
     "Maximum kernel work group size: 4294967304:\n",
     {3, 3},
     0},
    {"LimitQueryFails",
     fakecl::fails(Api::GetKernelWorkGroupInfo, CL_INVALID_KERNEL),
     256,
     "Error: Failed to retrieve kernel work group info.\n",
     {1, 1},
     CL_INVALID_KERNEL},
};

class LocalSizeWiringTest : public FakeProgramTest,
                            public testing::WithParamInterface<WiringCase> {};

TEST_P(LocalSizeWiringTest, TheKernelsLimitDecidesTheLaunchesLocalSize) {
  const WiringCase& c = GetParam();
  fakecl::scenario.platforms = {expected::nvidia()};
  fakecl::scenario.kernelWorkGroupSize = c.limit;
  if (c.fault) {
    fakecl::scenario.faults = {*c.fault};
  }
  const std::string local0 = std::to_string(c.local[0]);
  const std::string local1 = std::to_string(c.local[1]);

  const CapturedRun run = runProgramCaptured();

  EXPECT_EQ(normalised(run.transcript), expected::singleNvidiaStartup() + c.limitOutput +
                                            "\n"
                                            "Clock resolution: <ns> ns\n"
                                            "\n"
                                            "Serial: <ms> ms\n"
                                            "\n"
                                            "Local work group size: " +
                                            local0 + " x " + local1 +
                                            "\n"
                                            "\n"
                                            "OpenCL: <ms> ms\n"
                                            "\n"
                                            " Result matrices are the same :)\n"
                                            "<matrices; Output_OpenCL: product>\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fakecl::callLogText({Api::GetKernelWorkGroupInfo, Api::EnqueueNDRangeKernel}),
            limitQuery(c.queryResult) +
                "clEnqueueNDRangeKernel(queue 1, kernel 1, global 3x3, local " + local0 + "x" +
                local1 + ") -> 0\n");
  EXPECT_EQ(fakecl::joinLines(fakecl::liveObjects()), "");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LocalSizeWiringTest, testing::ValuesIn(kWiringCases),
                         [](const testing::TestParamInfo<WiringCase>& info) {
                           return std::string(info.param.name);
                         });

// The program runs order 3 only; bench/ chooses for its own orders through the same call, so the
// order is the caller's and not the program's constant, and whatever the caller's pair held
// before is replaced, by 1 x 1 when the limit cannot be asked.
struct OrderCase {
  const char* name;
  std::int32_t order;
  std::optional<fakecl::Fault> fault;
  std::string output;
  std::size_t local[2];
};

void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << c.name << ": order " << c.order << " -> local " << c.local[0] << " x " << c.local[1];
}

const OrderCase kOrderCases[] = {
    {"OrderSixteen", 16, std::nullopt, "Maximum kernel work group size: 255:\n", {16, 8}},
    {"OrderTwelveLimitQueryFails",
     12,
     fakecl::fails(Api::GetKernelWorkGroupInfo, CL_INVALID_DEVICE),
     "Error: Failed to retrieve kernel work group info.\n",
     {1, 1}},
};

// Start-up done through the program's own calls, with their output set aside.
class LocalSizeOrderTest : public FakeProgramTest, public testing::WithParamInterface<OrderCase> {
 protected:
  void SetUp() override {
    FakeProgramTest::SetUp();
    fakecl::scenario.platforms = {expected::nvidia()};
    resetProgramRecords();
    captureStdout([] {
      ASSERT_TRUE(initOpenCL(nullptr));
      ASSERT_TRUE(loadKernel(kKernelPath, kKernelName));
    });
  }
  void TearDown() override {
    releaseOpenCL();
    EXPECT_EQ(fakecl::joinLines(fakecl::liveObjects()), "");
    FakeProgramTest::TearDown();
  }
};

TEST_P(LocalSizeOrderTest, TheGivenOrderReachesTheSearch) {
  const OrderCase& c = GetParam();
  fakecl::scenario.kernelWorkGroupSize = 255;
  if (c.fault) {
    fakecl::scenario.faults = {*c.fault};
  }
  std::size_t localSize[2] = {7, 7};

  const std::string output = captureStdout([&] { chooseLocalWorkSize(c.order, localSize); });

  EXPECT_EQ(output, c.output);
  EXPECT_EQ(localSize[0], c.local[0]);
  EXPECT_EQ(localSize[1], c.local[1]);
}

INSTANTIATE_TEST_SUITE_P(Orders, LocalSizeOrderTest, testing::ValuesIn(kOrderCases),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
