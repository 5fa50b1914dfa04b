// Kernel loading scenarios against the OpenCL test double: program creation, the build and its
// log at and past the size of the log buffer, kernel creation and a missing kernel file. Each
// ends start-up with exit status 1 and no release call; the objects made so far stay alive
// because the process ends there.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "expected_transcript.h"
#include "program_harness.h"

namespace {

using fakecl::Api;

// One way for start-up to fail between program creation and kernel creation. The first group of
// fields scripts the double and the kernel file; output, calls and live are what the run must then
// show. An empty faults list means that kernelNames or the missing file causes the failure.
struct KernelCase {
  const char* name;
  std::vector<fakecl::Fault> faults;
  std::string buildLog;
  std::vector<std::string> kernelNames;
  bool kernelFile;
  std::string output;              // after start-up
  std::vector<std::string> calls;  // to the Apis in kKernelCalls
  // Listed in the order liveObjects() gives: by handle value, so by kind and then by creation.
  std::vector<std::string> live;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KernelCase. It prints the size of the log, which keeps thousands of filler characters out of a
// failure message.
void PrintTo(const KernelCase& c, std::ostream* os) {
  *os << c.name << ": ";
  printFaults(c.faults, os);
  *os << ", build log of " << c.buildLog.size() << " bytes, " << c.kernelNames.size()
      << " kernels, kernel file " << (c.kernelFile ? "present" : "missing");
}

// The release calls are in the filter although no case expects one: a release during a failed
// start-up then adds a line to the log and breaks the comparison.
const std::vector<Api> kKernelCalls = {Api::CreateProgramWithSource, Api::BuildProgram,
                                       Api::GetProgramBuildInfo,     Api::CreateKernel,
                                       Api::ReleaseMemObject,        Api::ReleaseKernel,
                                       Api::ReleaseProgram,          Api::ReleaseCommandQueue,
                                       Api::ReleaseContext};

const std::string kBuildError = "Error: Failed to build program executable:\n";
const std::string kProgram = "clCreateProgramWithSource(context 1, 1) -> program 1";
// -11 is CL_BUILD_PROGRAM_FAILURE, the error scripted by buildFails in kernelCases(); the two must
// change together.
const std::string kBuildFails = "clBuildProgram(program 1) -> -11";
// The log's size is asked first, then the log is fetched into a block of that size.
const std::string kLogSizeAsked = "clGetProgramBuildInfo(program 1, device 1.1, BUILD_LOG, 0) -> 0";
// The expected line for the second log query. blockSize counts the terminating zero, so a log of
// 74 characters is fetched with 75 and an empty one with 1.
std::string logFetched(std::size_t blockSize) {
  return "clGetProgramBuildInfo(program 1, device 1.1, BUILD_LOG, " + std::to_string(blockSize) +
         ") -> 0";
}
const std::vector<std::string> kMultiply = {"Multiply"};

std::vector<KernelCase> kernelCases() {
  const fakecl::Fault buildFails = fakecl::fails(Api::BuildProgram, CL_BUILD_PROGRAM_FAILURE);
  // The line break inside the text checks that a log of several lines is printed whole.
  const std::string shortLog =
      "<source>:3:5: error: use of undeclared identifier 'sum'\n1 error generated.";
  // Either side of the 4096 bytes that the log was once limited to, zero included.
  const std::string fullLog(4095, 'L');
  // With its zero this log takes 4097 bytes, one more than 4096, while fullLog takes exactly 4096.
  const std::string overLongLog(4096, 'L');

  // The calls of a case end at the one that fails or, after a failed build, at the fetch of the
  // log. The two cases that return null with CL_SUCCESS require the handle itself to be checked,
  // not just the error code. In NoKernelNamedMultiply no fault is set: the -46 arises because the
  // built program holds only "Add".
  return {
      {"ProgramCreationFails",
       {fakecl::fails(Api::CreateProgramWithSource, CL_OUT_OF_HOST_MEMORY)},
       "",
       kMultiply,
       true,
       "Error: Failed to create compute program.\n",
       {"clCreateProgramWithSource(context 1, 1) -> null, -6"},
       {"context 1", "queue 1"}},

      {"ProgramNullWithoutError",
       {fakecl::returnsNull(Api::CreateProgramWithSource)},
       "",
       kMultiply,
       true,
       "Error: Failed to create compute program.\n",
       {"clCreateProgramWithSource(context 1, 1) -> null, 0"},
       {"context 1", "queue 1"}},

      {"BuildFailsWithShortLog",
       {buildFails},
       shortLog,
       kMultiply,
       true,
       kBuildError + shortLog + "\n",
       {kProgram, kBuildFails, kLogSizeAsked, logFetched(shortLog.size() + 1)},
       {"context 1", "queue 1", "program 1"}},

      {"BuildFailsWithEmptyLog",
       {buildFails},
       "",
       kMultiply,
       true,
       kBuildError + "\n",
       {kProgram, kBuildFails, kLogSizeAsked, logFetched(1)},
       {"context 1", "queue 1", "program 1"}},

      {"BuildLogFillingTheBuffer",
       {buildFails},
       fullLog,
       kMultiply,
       true,
       kBuildError + fullLog + "\n",
       {kProgram, kBuildFails, kLogSizeAsked, logFetched(4096)},
       {"context 1", "queue 1", "program 1"}},

      {"BuildLogLongerThanTheBuffer",
       {buildFails},
       overLongLog,
       kMultiply,
       true,
       kBuildError + overLongLog + "\n",
       {kProgram, kBuildFails, kLogSizeAsked, logFetched(4097)},
       {"context 1", "queue 1", "program 1"}},

      // A runtime that reports more than the log it writes: the text ends at its zero.
      {"BuildLogSizeReportedBeyondTheBuffer",
       {buildFails, fakecl::reportsSize(Api::GetProgramBuildInfo, 8192)},
       shortLog,
       kMultiply,
       true,
       kBuildError + shortLog + "\n",
       {kProgram, kBuildFails, kLogSizeAsked, logFetched(8192)},
       {"context 1", "queue 1", "program 1"}},

      {"NoKernelNamedMultiply",
       {},
       "",
       {"Add"},
       true,
       "Error: Failed to create compute kernel.\n",
       {kProgram, "clBuildProgram(program 1) -> 0",
        "clCreateKernel(program 1, Multiply) -> null, -46"},
       {"context 1", "queue 1", "program 1"}},

      {"KernelNullWithoutError",
       {fakecl::returnsNull(Api::CreateKernel)},
       "",
       kMultiply,
       true,
       "Error: Failed to create compute kernel.\n",
       {kProgram, "clBuildProgram(program 1) -> 0",
        "clCreateKernel(program 1, Multiply) -> null, 0"},
       {"context 1", "queue 1", "program 1"}},

      {"KernelFileMissing",
       {},
       "",
       kMultiply,
       false,
       "Error: Cannot open file: OpenCL/Kernel.cl\n",
       {},
       {"context 1", "queue 1"}},
  };
}

class KernelLoadingTest : public FakeProgramTest, public testing::WithParamInterface<KernelCase> {};

// The double must be scripted before the run, since the program meets the scenario only through
// the calls it makes.
TEST_P(KernelLoadingTest, FailsStartUpWithoutReleasing) {
  const KernelCase& scenario = GetParam();
  fakecl::scenario.platforms = {expected::nvidia()};
  fakecl::scenario.faults = scenario.faults;
  fakecl::scenario.buildLog = scenario.buildLog;
  fakecl::scenario.kernelNames = scenario.kernelNames;
  // Nothing is done when kernelFile is true, so those cases rely on a kernel file already being in
  // place.
  if (!scenario.kernelFile) {
    removeKernelFile();
  }

  const CapturedRun run = runProgramCaptured();

  // The whole transcript is compared, so the error text must also be the last thing printed.
  EXPECT_EQ(normalised(run.transcript), expected::singleNvidiaStartup() + scenario.output);
  EXPECT_EQ(run.status, 1);
  // For KernelFileMissing the expected text is empty, which shows that the file is read before any
  // program is created.
  EXPECT_EQ(fakecl::callLogText(kKernelCalls), fakecl::joinLines(scenario.calls));
  EXPECT_EQ(fakecl::joinLines(fakecl::liveObjects()), fakecl::joinLines(scenario.live));
  EXPECT_EQ(fakecl::joinLines(fakecl::misuse()), "");
}

INSTANTIATE_TEST_SUITE_P(Scenarios, KernelLoadingTest, testing::ValuesIn(kernelCases()),
                         [](const testing::TestParamInfo<KernelCase>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

// The contents are std::string because a file may hold a zero byte, where a C string would end.
struct SourceCase {
  const char* name;
  std::string file;
  std::string built;  // what clCreateProgramWithSource receives
};

void PrintTo(const SourceCase& c, std::ostream* os) {
  *os << c.name << ": a file of " << c.file.size() << " bytes, " << c.built.size()
      << " of them built";
}

// A kernel longer than many read blocks, and no power of two long.
std::string longSource() {
  std::string source = "__kernel void Multiply() {}\n";
  for (int line = 0; source.size() < 100000; ++line) {
    source += "// line " + std::to_string(line) + "\n";
  }
  return source;
}

class KernelSourceTest : public FakeProgramTest, public testing::WithParamInterface<SourceCase> {};

TEST_P(KernelSourceTest, ReachesTheBuildUpToItsFirstZeroByte) {
  fakecl::scenario.platforms = {expected::nvidia()};
  writeKernelFile(GetParam().file);

  const CapturedRun run = runProgramCaptured();

  // Even the empty file must give status 0: the double takes its kernels from
  // scenario.kernelNames, not from the source text.
  ASSERT_EQ(run.status, 0) << run.transcript;
  // Exactly one creation also guarantees that the search below finds a record, so its result can
  // be dereferenced.
  ASSERT_EQ(fakecl::callCount(Api::CreateProgramWithSource), 1U);
  const std::vector<fakecl::CallRecord>& calls = fakecl::calls();
  const auto creation = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
    return call.api == Api::CreateProgramWithSource;
  });
  EXPECT_EQ(creation->text, GetParam().built);
  // Without lengths OpenCL reads the source as a zero-terminated string, which is why bytes after
  // the first zero do not count.
  EXPECT_FALSE(creation->pointerGiven) << "the text is passed without lengths";
}

// The zero is appended as a char because a literal with a zero inside would be cut there on
// conversion to std::string. BytesAfterAZero thus writes 28 + 1 + 4 = 33 bytes and expects the
// first 28 to be built.
INSTANTIATE_TEST_SUITE_P(
    Files, KernelSourceTest,
    testing::Values(SourceCase{"WholeFile", "__kernel void Multiply() {}\n// last line",
                               "__kernel void Multiply() {}\n// last line"},
                    SourceCase{"BytesAfterAZero",
                               std::string("__kernel void Multiply() {}\n") + '\0' + "tail",
                               "__kernel void Multiply() {}\n"},
                    SourceCase{"EmptyFile", "", ""},
                    // The text is read into a block that grows as it comes: many times its
                    // first size, and a zero byte well past that.
                    SourceCase{"ManyBlocksLong", longSource(), longSource()},
                    SourceCase{"ZeroByteManyBlocksIn", longSource() + '\0' + "tail", longSource()}),
    [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

}  // namespace
