// The host matrices' allocation against the OpenCL test double: an allocator that refuses one
// of the four blocks in turn, through the host library's own seam (setMatrixAllocator). The run
// then says so in its one line, frees every block it did get, creates no buffer and launches
// nothing, and the program still releases its OpenCL objects and exits with 0.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "expected_transcript.h"
#include "host/matrix_memory.h"
#include "program_harness.h"

namespace {

using fakecl::Api;

// The allocator the test installs: calloc and free that count, refusing the refusedCall-th
// allocation (0: none).
struct AllocationCount {
  unsigned refusedCall = 0;
  unsigned calls = 0;
  long outstanding = 0;
};

AllocationCount allocations;

void* countedAllocate(std::size_t count, std::size_t size) {
  if (++allocations.calls == allocations.refusedCall) {
    return nullptr;
  }
  void* block = std::calloc(count, size);
  allocations.outstanding += block != nullptr ? 1 : 0;
  return block;
}

void countedRelease(void* block) {
  --allocations.outstanding;
  std::free(block);
}

struct AllocationCase {
  const char* name;
  unsigned refusedCall;
  std::string output;              // after start-up
  std::vector<std::string> calls;  // to the Apis in kRunCalls
};

void PrintTo(const AllocationCase& c, std::ostream* os) {
  *os << c.name << ": allocation " << c.refusedCall << " refused";
}

const std::vector<Api> kRunCalls = {Api::CreateBuffer,        Api::GetKernelWorkGroupInfo,
                                    Api::EnqueueWriteBuffer,  Api::EnqueueNDRangeKernel,
                                    Api::EnqueueReadBuffer,   Api::ReleaseMemObject,
                                    Api::ReleaseKernel,       Api::ReleaseProgram,
                                    Api::ReleaseCommandQueue, Api::ReleaseContext};

std::vector<AllocationCase> allocationCases() {
  const std::string refused = "Error: Cannot allocate memory for the host matrices.\n";
  // Nothing of the run's device work, only the teardown of start-up's objects.
  const std::vector<std::string>& teardown = expected::kTeardown;
  return {
      {"MatrixARefused", 1, refused, teardown},
      {"MatrixBRefused", 2, refused, teardown},
      {"SerialResultRefused", 3, refused, teardown},
      {"DeviceResultRefused", 4, refused, teardown},
      // Every block given: the run goes through and frees all four through the same seam.
      {"NoneRefused", 0, expected::kGoodRun,
       expected::cat({{"clGetKernelWorkGroupInfo(kernel 1, device 1.1, WORK_GROUP_SIZE, " +
                           std::to_string(sizeof(std::size_t)) + ") -> 0",
                       "clCreateBuffer(context 1, READ_ONLY, 36) -> mem 1",
                       "clCreateBuffer(context 1, READ_ONLY, 36) -> mem 2",
                       "clCreateBuffer(context 1, WRITE_ONLY, 36) -> mem 3",
                       "clEnqueueWriteBuffer(queue 1, mem 1, blocking, 0, 36) -> 0",
                       "clEnqueueWriteBuffer(queue 1, mem 2, blocking, 0, 36) -> 0",
                       "clEnqueueNDRangeKernel(queue 1, kernel 1, global 3x3, local 3x3) -> 0",
                       "clEnqueueReadBuffer(queue 1, mem 3, blocking, 0, 36) -> 0",
                       "clReleaseMemObject(mem 1) -> 0", "clReleaseMemObject(mem 2) -> 0",
                       "clReleaseMemObject(mem 3) -> 0"},
                      teardown})},
  };
}

class HostMatricesTest : public FakeProgramTest,
                         public testing::WithParamInterface<AllocationCase> {
 protected:
  void SetUp() override {
    FakeProgramTest::SetUp();
    allocations = AllocationCount{};
    previous_ = setMatrixAllocator({countedAllocate, countedRelease});
  }
  void TearDown() override {
    setMatrixAllocator(previous_);
    FakeProgramTest::TearDown();
  }

 private:
  MatrixAllocator previous_{};
};

TEST_P(HostMatricesTest, EveryBlockGivenIsFreedAndTheRunEndsCleanly) {
  const AllocationCase& scenario = GetParam();
  fakecl::scenario.platforms = {expected::nvidia()};
  allocations.refusedCall = scenario.refusedCall;

  const CapturedRun run = runProgramCaptured();

  EXPECT_EQ(normalised(run.transcript), expected::singleNvidiaStartup() + scenario.output);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fakecl::callLogText(kRunCalls), fakecl::joinLines(scenario.calls));
  EXPECT_EQ(fakecl::joinLines(fakecl::liveObjects()), "");
  EXPECT_GE(allocations.calls, scenario.refusedCall == 0 ? 4U : scenario.refusedCall);
  EXPECT_EQ(allocations.outstanding, 0) << "blocks given and never freed";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostMatricesTest, testing::ValuesIn(allocationCases()),
                         [](const testing::TestParamInfo<AllocationCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
