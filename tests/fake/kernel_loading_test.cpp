// Kernel loading scenarios against the OpenCL test double: program creation, kernel creation
// and a missing kernel file (a failed build and its log are build_log_test's). Each ends
// start-up with exit status 1; the only release is that of a handle refused because it came
// with an error, and the objects made so far stay alive because the process ends there.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "expected_transcript.h"
#include "program_harness.h"

namespace {

using fakecl::Api;

struct KernelCase {
  std::string name;
  std::vector<fakecl::Fault> faults;
  std::vector<std::string> kernelNames;
  bool kernelFile;
  std::string output;              // after start-up
  std::vector<std::string> calls;  // to the Apis in kKernelCalls
  // Listed in the order liveObjects() gives: by handle value, so by kind and then by creation.
  std::vector<std::string> live;
};

void PrintTo(const KernelCase& c, std::ostream* os) {
  *os << c.name << ": ";
  printFaults(c.faults, os);
  *os << ", " << c.kernelNames.size() << " kernels, kernel file "
      << (c.kernelFile ? "present" : "missing");
}

// The release calls are in the filter although no case expects one: a release during a failed
// start-up then adds a line to the log and breaks the comparison.
const std::vector<Api> kKernelCalls = {Api::CreateProgramWithSource, Api::BuildProgram,
                                       Api::GetProgramBuildInfo,     Api::CreateKernel,
                                       Api::ReleaseMemObject,        Api::ReleaseKernel,
                                       Api::ReleaseProgram,          Api::ReleaseCommandQueue,
                                       Api::ReleaseContext};

const std::string kProgram = "clCreateProgramWithSource(context 1, 1) -> program 1";
const std::vector<std::string> kMultiply = {"Multiply"};

std::vector<KernelCase> kernelCases() {
  std::vector<KernelCase> cases = {
      {"NoKernelNamedMultiply",
       {},
       {"Add"},
       true,
       "Error: Failed to create compute kernel.\n",
       {kProgram, "clBuildProgram(program 1) -> 0",
        "clCreateKernel(program 1, Multiply) -> null, -46"},
       {"context 1", "queue 1", "program 1"}},

      {"KernelFileMissing",
       {},
       kMultiply,
       false,
       "Error: Cannot open file: OpenCL/Kernel.cl\n",
       {},
       {"context 1", "queue 1"}},
  };

  // A refused program or kernel that came with its handle is released at once; the program
  // made before a failed kernel stays, as after every failed load.
  expected::addCreateFailureRows(
      cases, Api::CreateProgramWithSource, CL_OUT_OF_HOST_MEMORY, 0,
      [](const expected::CreateFailure& failure) {
        return KernelCase{"ProgramCreation" + failure.name,
                          {failure.fault},
                          kMultiply,
                          true,
                          "Error: Failed to create compute program.\n",
                          expected::cat(
                              {{"clCreateProgramWithSource(context 1, 1) -> " +
                                expected::logged(failure, "program 1")},
                               expected::refusedRelease(failure, "clReleaseProgram", "program 1")}),
                          {"context 1", "queue 1"}};
      });
  expected::addCreateFailureRows(
      cases, Api::CreateKernel, CL_OUT_OF_RESOURCES, 0, [](const expected::CreateFailure& failure) {
        return KernelCase{"KernelCreation" + failure.name,
                          {failure.fault},
                          kMultiply,
                          true,
                          "Error: Failed to create compute kernel.\n",
                          expected::cat(
                              {{kProgram, "clBuildProgram(program 1) -> 0",
                                "clCreateKernel(program 1, Multiply) -> " +
                                    expected::logged(failure, "kernel 1")},
                               expected::refusedRelease(failure, "clReleaseKernel", "kernel 1")}),
                          {"context 1", "queue 1", "program 1"}};
      });
  return cases;
}

class KernelLoadingTest : public FakeProgramTest, public testing::WithParamInterface<KernelCase> {};

TEST_P(KernelLoadingTest, FailsStartUpLeavingWhatItMade) {
  const KernelCase& scenario = GetParam();
  fakecl::scenario.platforms = {expected::nvidia()};
  fakecl::scenario.faults = scenario.faults;
  fakecl::scenario.kernelNames = scenario.kernelNames;
  if (!scenario.kernelFile) {
    removeKernelFile();
  }

  const CapturedRun run = runProgramCaptured();

  EXPECT_EQ(normalised(run.transcript), expected::singleNvidiaStartup() + scenario.output);
  EXPECT_EQ(run.status, 1);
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
