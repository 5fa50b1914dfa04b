// Benchmark run scenarios against the OpenCL test double: buffers, argument binding, uploads,
// the launch and the read-back each failing in turn, a corrupted read-back, and the release of
// every object a run created, in order. The local size's way from the kernel's limit to the
// launch is local_size_wiring_test's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/benchmark_run.h"
#include "expected_transcript.h"
#include "program_harness.h"

namespace {

using expected::cat;
using fakecl::Api;

const std::vector<Api> kRunCalls = {
    Api::CreateBuffer,         Api::SetKernelArg,  Api::EnqueueWriteBuffer,
    Api::EnqueueNDRangeKernel, Api::Finish,        Api::EnqueueReadBuffer,
    Api::ReleaseMemObject,     Api::ReleaseKernel, Api::ReleaseProgram,
    Api::ReleaseCommandQueue,  Api::ReleaseContext};

// The calls of a run in which everything works, in pieces that the cases below recombine.
const std::vector<std::string> kBuffersBound = {
    "clCreateBuffer(context 1, READ_ONLY, 36) -> mem 1",  "clSetKernelArg(kernel 1, 0, mem 1) -> 0",
    "clCreateBuffer(context 1, READ_ONLY, 36) -> mem 2",  "clSetKernelArg(kernel 1, 1, mem 2) -> 0",
    "clCreateBuffer(context 1, WRITE_ONLY, 36) -> mem 3", "clSetKernelArg(kernel 1, 2, mem 3) -> 0",
};
const std::vector<std::string> kOrderBound = {"clSetKernelArg(kernel 1, 3, int 3) -> 0"};
const std::vector<std::string> kUploads = {
    "clEnqueueWriteBuffer(queue 1, mem 1, blocking, 0, 36) -> 0",
    "clEnqueueWriteBuffer(queue 1, mem 2, blocking, 0, 36) -> 0",
};
const std::vector<std::string> kLaunch = {
    "clEnqueueNDRangeKernel(queue 1, kernel 1, global 3x3, local 3x3) -> 0",
    "clFinish(queue 1) -> 0",
};
const std::vector<std::string> kReadBack = {
    "clEnqueueReadBuffer(queue 1, mem 3, blocking, 0, 36) -> 0"};
const std::vector<std::string> kBuffersReleased = {
    "clReleaseMemObject(mem 1) -> 0",
    "clReleaseMemObject(mem 2) -> 0",
    "clReleaseMemObject(mem 3) -> 0",
};

// Everything a run prints from the serial time to the device's local size line.
const std::string kSerial =
    "\n"
    "Clock resolution: <ns> ns\n"
    "\n"
    "Serial: <ms> ms\n"
    "\n";
const std::string kLimit = "Maximum kernel work group size: 256:\n";
const std::string kLocal = "Local work group size: 3 x 3\n";
const std::string kDeviceTime = "\nOpenCL: <ms> ms\n\n";
const std::string kDiffersWithZeros =
    " Result matrices differ!!\n"
    "<matrices; Output_OpenCL: zeros>\n";

struct RunCase {
  std::string name;
  std::vector<fakecl::Fault> faults;
  std::optional<std::size_t> corruptReadElement;
  std::string output;              // after start-up
  std::vector<std::string> calls;  // to the Apis in kRunCalls
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name << ": ";
  printFaults(c.faults, os);
  if (c.corruptReadElement) {
    *os << ", read-back element " << *c.corruptReadElement << " corrupted";
  }
}

std::vector<RunCase> runCases() {
  using fakecl::fails;
  // Without buffers every device step fails on its own, and the launch finds its
  // arguments unset.
  const std::string withoutBuffers = kLimit +
                                     "Error: Failed to allocate buffer.\n"
                                     "Error: Failed to allocate buffer.\n"
                                     "Error: Failed to allocate buffer.\n" +
                                     kSerial +
                                     "Error: Failed to write buffer.\n"
                                     "Error: Failed to write buffer.\n" +
                                     kLocal +
                                     "Error: Failed to execute kernel (error -52).\n"
                                     "Error: Failed to read buffer\n" +
                                     kDeviceTime + kDiffersWithZeros;
  const std::vector<std::string> stepsWithoutBuffers = {
      "clSetKernelArg(kernel 1, 3, int 3) -> 0",
      "clEnqueueWriteBuffer(queue 1, null, blocking, 0, 36) -> -38",
      "clEnqueueWriteBuffer(queue 1, null, blocking, 0, 36) -> -38",
      "clEnqueueNDRangeKernel(queue 1, kernel 1, global 3x3, local 3x3) -> -52",
      "clEnqueueReadBuffer(queue 1, null, blocking, 0, 36) -> -38",
  };

  std::vector<RunCase> cases = {
      {"Succeeds",
       {},
       std::nullopt,
       expected::kGoodRun,
       cat({kBuffersBound, kOrderBound, kUploads, kLaunch, kReadBack, kBuffersReleased,
            expected::kTeardown})},

      // The buffer that could not be bound is released at once and never used again.
      {"BufferArgumentNotBound",
       {fakecl::failsArgument(1, CL_INVALID_MEM_OBJECT)},
       std::nullopt,
       kLimit + "Error: Failed to set kernel argument.\n" + kSerial +
           "Error: Failed to write buffer.\n" + kLocal +
           "Error: Failed to execute kernel (error -52).\n" + kDeviceTime + kDiffersWithZeros,
       cat({{"clCreateBuffer(context 1, READ_ONLY, 36) -> mem 1",
             "clSetKernelArg(kernel 1, 0, mem 1) -> 0",
             "clCreateBuffer(context 1, READ_ONLY, 36) -> mem 2",
             "clSetKernelArg(kernel 1, 1, mem 2) -> -38", "clReleaseMemObject(mem 2) -> 0",
             "clCreateBuffer(context 1, WRITE_ONLY, 36) -> mem 3",
             "clSetKernelArg(kernel 1, 2, mem 3) -> 0"},
            kOrderBound,
            {"clEnqueueWriteBuffer(queue 1, mem 1, blocking, 0, 36) -> 0",
             "clEnqueueWriteBuffer(queue 1, null, blocking, 0, 36) -> -38",
             "clEnqueueNDRangeKernel(queue 1, kernel 1, global 3x3, local 3x3) -> -52"},
            kReadBack,
            {"clReleaseMemObject(mem 1) -> 0", "clReleaseMemObject(mem 3) -> 0"},
            expected::kTeardown})},

      {"OrderArgumentNotBound",
       {fakecl::failsArgument(3, CL_INVALID_ARG_SIZE)},
       std::nullopt,
       kLimit + kSerial + "Error: Failed set integer constant.\n" + kLocal +
           "Error: Failed to execute kernel (error -52).\n" + kDeviceTime + kDiffersWithZeros,
       cat({kBuffersBound,
            {"clSetKernelArg(kernel 1, 3, int 3) -> -51"},
            kUploads,
            {"clEnqueueNDRangeKernel(queue 1, kernel 1, global 3x3, local 3x3) -> -52"},
            kReadBack,
            kBuffersReleased,
            expected::kTeardown})},

      // No wait after a failed launch, and the read-back still follows.
      {"LaunchFails",
       {fails(Api::EnqueueNDRangeKernel, CL_INVALID_WORK_GROUP_SIZE)},
       std::nullopt,
       kLimit + kSerial + kLocal + "Error: Failed to execute kernel (error -54).\n" + kDeviceTime +
           kDiffersWithZeros,
       cat({kBuffersBound,
            kOrderBound,
            kUploads,
            {"clEnqueueNDRangeKernel(queue 1, kernel 1, global 3x3, local 3x3) -> -54"},
            kReadBack,
            kBuffersReleased,
            expected::kTeardown})},

      // The device computed the product, but the host never received it.
      {"ReadBackFails",
       {fails(Api::EnqueueReadBuffer, CL_OUT_OF_RESOURCES)},
       std::nullopt,
       kLimit + kSerial + kLocal + "Error: Failed to read buffer\n" + kDeviceTime +
           kDiffersWithZeros,
       cat({kBuffersBound,
            kOrderBound,
            kUploads,
            kLaunch,
            {"clEnqueueReadBuffer(queue 1, mem 3, blocking, 0, 36) -> -5"},
            kBuffersReleased,
            expected::kTeardown})},

      // Buffer B keeps its initial zeros, so the device multiplies A by zero.
      {"UploadOfBFails",
       {fails(Api::EnqueueWriteBuffer, CL_OUT_OF_RESOURCES, 2)},
       std::nullopt,
       kLimit + kSerial + "Error: Failed to write buffer.\n" + kLocal + kDeviceTime +
           kDiffersWithZeros,
       cat({kBuffersBound,
            kOrderBound,
            {"clEnqueueWriteBuffer(queue 1, mem 1, blocking, 0, 36) -> 0",
             "clEnqueueWriteBuffer(queue 1, mem 2, blocking, 0, 36) -> -5"},
            kLaunch,
            kReadBack,
            kBuffersReleased,
            expected::kTeardown})},

      {"ReadBackCorrupted",
       {},
       4,
       kLimit + kSerial + kLocal + kDeviceTime +
           " Result matrices differ!!\n"
           "<matrices; Output_OpenCL: product with element 4 increased by 1>\n",
       cat({kBuffersBound, kOrderBound, kUploads, kLaunch, kReadBack, kBuffersReleased,
            expected::kTeardown})},
  };

  // No buffer can be created, in each form of a failed create call; a buffer that came with
  // the error is released at once.
  expected::addCreateFailureRows(
      cases, Api::CreateBuffer, CL_MEM_OBJECT_ALLOCATION_FAILURE, 0,
      [&](const expected::CreateFailure& failure) {
        std::vector<std::string> creations;
        const char* const flags[] = {"READ_ONLY", "READ_ONLY", "WRITE_ONLY"};
        for (int b = 0; b < 3; ++b) {
          const std::string handle = "mem " + std::to_string(b + 1);
          creations.push_back("clCreateBuffer(context 1, " + std::string(flags[b]) + ", 36) -> " +
                              expected::logged(failure, handle));
          const std::vector<std::string> release =
              expected::refusedRelease(failure, "clReleaseMemObject", handle);
          creations.insert(creations.end(), release.begin(), release.end());
        }
        return RunCase{"BufferCreation" + failure.name,
                       {failure.fault},
                       std::nullopt,
                       withoutBuffers,
                       cat({creations, stepsWithoutBuffers, expected::kTeardown})};
      });
  return cases;
}

class RunTest : public FakeProgramTest, public testing::WithParamInterface<RunCase> {};

TEST_P(RunTest, TranscriptCallsAndReleases) {
  const RunCase& scenario = GetParam();
  fakecl::scenario.platforms = {expected::nvidia()};
  fakecl::scenario.faults = scenario.faults;
  fakecl::scenario.corruptReadElement = scenario.corruptReadElement;

  const CapturedRun run = runProgramCaptured();

  // A run that got past start-up exits with 0 whatever it found.
  EXPECT_EQ(normalised(run.transcript), expected::singleNvidiaStartup() + scenario.output);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fakecl::callLogText(kRunCalls), fakecl::joinLines(scenario.calls));
  EXPECT_EQ(fakecl::joinLines(fakecl::liveObjects()), "");
  EXPECT_EQ(fakecl::joinLines(fakecl::misuse()), "");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RunTest, testing::ValuesIn(runCases()),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           return std::string(info.param.name);
                         });

std::vector<std::vector<unsigned char>> transferred(Api api) {
  std::vector<std::vector<unsigned char>> blocks;
  for (const fakecl::CallRecord& call : fakecl::calls()) {
    if (call.api == api) {
      blocks.push_back(call.bytes);
    }
  }
  return blocks;
}

using RunDataTest = FakeProgramTest;

// The matrices shown are the ones uploaded to buffers A and B, and the result shown is the
// one read back from buffer C.
TEST_F(RunDataTest, DisplayShowsWhatWasUploadedAndReadBack) {
  fakecl::scenario.platforms = {expected::nvidia()};

  const CapturedRun run = runProgramCaptured();

  const std::optional<Displayed> shown = parseDisplay(run.transcript, kMatrixOrder);
  ASSERT_TRUE(shown.has_value()) << run.transcript;
  const auto writes = transferred(Api::EnqueueWriteBuffer);
  const auto reads = transferred(Api::EnqueueReadBuffer);
  ASSERT_EQ(writes.size(), 2U);
  ASSERT_EQ(reads.size(), 1U);
  EXPECT_EQ(wholeNumbers(writes[0]), shown->a);
  EXPECT_EQ(wholeNumbers(writes[1]), shown->b);
  EXPECT_EQ(wholeNumbers(reads[0]), shown->device);
}

// The generator's next count draws, each reduced to the 0 to 19 the program fills in.
std::vector<long> draws(std::size_t count) {
  std::vector<long> values;
  values.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    values.push_back(std::rand() % 20);
  }
  return values;
}

// The inputs come from rand() seeded with the calendar second of the run, A drawn before B:
// drawn again from the seed of a second the run spanned, they are the printed matrices. Inputs
// seeded any other way, or not at all (then every run prints the same ones), fail here.
TEST_F(RunDataTest, InputsAreDrawnFromTheCurrentSecondAsSeed) {
  fakecl::scenario.platforms = {expected::nvidia()};

  const std::time_t first = std::time(nullptr);
  const CapturedRun run = runProgramCaptured();
  const std::time_t last = std::time(nullptr);

  const std::optional<Displayed> shown = parseDisplay(run.transcript, kMatrixOrder);
  ASSERT_TRUE(shown.has_value()) << run.transcript;
  bool seeded = false;
  for (std::time_t second = first; second <= last && !seeded; ++second) {
    std::srand(static_cast<unsigned>(second));
    const std::vector<long> a = draws(shown->a.size());
    const std::vector<long> b = draws(shown->b.size());
    seeded = a == shown->a && b == shown->b;
  }
  EXPECT_TRUE(seeded) << "A and B are not the draws seeded with any second from " << first << " to "
                      << last << ":\n"
                      << run.transcript;
}

// The number in the transcript's "<label><number> ms" line, if it has one.
std::optional<double> printedMilliseconds(const std::string& transcript, const std::string& label) {
  std::size_t at = transcript.find("\n" + label);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  at += 1 + label.size();
  const char* start = transcript.c_str() + at;
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  if (end == start || std::string(end).compare(0, 4, " ms\n") != 0) {
    return std::nullopt;
  }
  return value;
}

using RunTimingTest = FakeProgramTest;

// Both times are milliseconds of intervals inside the run: the device's holds the wait the
// double spends in clFinish, and the two together fit in the whole run measured around them.
// A device time printed in seconds falls below the wait, one in microseconds beyond the run.
// The serial multiply of order 3 is too short for a lower bound; its time is held to the run.
TEST_F(RunTimingTest, PrintedTimesAreMillisecondsOfTheMeasuredIntervals) {
  using Clock = std::chrono::steady_clock;
  using Milliseconds = std::chrono::duration<double, std::milli>;
  const std::chrono::milliseconds deviceWait(30);
  fakecl::scenario.platforms = {expected::nvidia()};
  fakecl::scenario.finishDelay = deviceWait;

  const Clock::time_point start = Clock::now();
  const CapturedRun run = runProgramCaptured();
  const double wholeRun = Milliseconds(Clock::now() - start).count();

  const std::optional<double> serial = printedMilliseconds(run.transcript, "Serial: ");
  const std::optional<double> device = printedMilliseconds(run.transcript, "OpenCL: ");
  ASSERT_TRUE(serial.has_value() && device.has_value()) << run.transcript;
  EXPECT_GE(*device, Milliseconds(deviceWait).count()) << run.transcript;
  EXPECT_LE(*serial + *device, wholeRun) << run.transcript;
}

}  // namespace
