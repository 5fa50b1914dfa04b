// The transcript of the real binary reaches its destination line by line, and a destination
// that cannot take it makes the run fail: a crash inside the runtime leaves every line printed
// before it, and a full or closed standard output ends the run with status 1 and one line on
// standard error, whatever the run itself found.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "output_run.h"
#include "program_run.h"
#include "transcript.h"

namespace {

using namespace std::chrono_literals;

// One work-item writes a gigabyte past the end of the result buffer, which PoCL's worker
// thread does not survive.
constexpr const char* kCrashingKernel =
    "__kernel void Multiply(__global const float* a, __global const float* b,\n"
    "                       __global float* c, const int n) {\n"
    "  if (get_global_id(0) == 0 && get_global_id(1) == 0) {\n"
    "    c[1 << 28] = 42.0f;\n"
    "  }\n"
    "}\n";

// The sanitizer options of this run with one more appended, for the child.
std::string withSanitizerOption(const char* variable, const char* option) {
  const char* current = std::getenv(variable);
  return std::string(current != nullptr ? current : "") + ":" + option;
}

class CrashTest : public ScratchFolderTest, public testing::WithParamInterface<OutputTarget> {};

TEST_P(CrashTest, TranscriptHoldsEveryLineUpToTheLaunch) {
  writeFile(work_ / "OpenCL" / "Kernel.cl", kCrashingKernel);
  // AddressSanitizer turns a segmentation fault into a report and exit status 1; the test wants
  // to see how the process really ends, so the signal is left to the system.
  const std::string asanOptions = withSanitizerOption("ASAN_OPTIONS", "handle_segv=0");

  const BoundedRun bounded = runWithOutput(CLMB_PROGRAM_PATH, work_, GetParam(), 60s,
                                           {{"ASAN_OPTIONS", asanOptions.c_str()}});
  const ProgramRun& run = bounded.run;
  ASSERT_FALSE(bounded.timedOut) << describeEnd(run);
  ASSERT_FALSE(run.exited) << describeEnd(run);
  EXPECT_EQ(run.signal, SIGSEGV) << describeEnd(run);

  Transcript transcript = splitTranscript(run.out);
  StartupReport report;
  ASSERT_TRUE(takeStartupReport(transcript, &report));
  ASSERT_TRUE(takeMatch(transcript, "Maximum kernel work group size: [1-9][0-9]*:"));
  ASSERT_TRUE(takeLine(transcript, ""));
  ASSERT_TRUE(takeMatch(transcript, std::string("Clock resolution: ") + kUnsignedNumber + " ns"));
  ASSERT_TRUE(takeLine(transcript, ""));
  ASSERT_TRUE(takeMatch(transcript, std::string("Serial: ") + kUnsignedNumber + " ms"));
  ASSERT_TRUE(takeLine(transcript, ""));
  ASSERT_TRUE(takeMatch(transcript, "Local work group size: [1-9][0-9]* x [1-9][0-9]*"));
  EXPECT_TRUE(atEnd(transcript)) << "the transcript does not end at the launch:\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(Destination, CrashTest,
                         testing::Values(OutputTarget::Pipe, OutputTarget::File),
                         [](const testing::TestParamInfo<OutputTarget>& info) {
                           return std::string(info.param == OutputTarget::Pipe ? "Pipe" : "File");
                         });

enum class RunKind { Succeeds, KernelMissing, NoPlatform };

struct OutputFailureCase {
  const char* name;
  OutputTarget target;
  RunKind kind;
  int error;  // the reason the stderr line gives
};

void PrintTo(const OutputFailureCase& c, std::ostream* os) {
  *os << c.name << ": expects \"" << std::strerror(c.error) << "\" on standard error";
}

const OutputFailureCase kOutputFailureCases[] = {
    {"FullDeviceAfterSuccessfulRun", OutputTarget::DevFull, RunKind::Succeeds, ENOSPC},
    {"FullDeviceAfterKernelMissing", OutputTarget::DevFull, RunKind::KernelMissing, ENOSPC},
    {"FullDeviceAfterNoPlatform", OutputTarget::DevFull, RunKind::NoPlatform, ENOSPC},
    {"ClosedWithWorkingKernel", OutputTarget::Closed, RunKind::Succeeds, EBADF},
    {"ClosedWithKernelMissing", OutputTarget::Closed, RunKind::KernelMissing, EBADF},
};

class OutputFailureTest : public ScratchFolderTest,
                          public testing::WithParamInterface<OutputFailureCase> {};

TEST_P(OutputFailureTest, ExitsOneWithOneLineOnStandardError) {
  const OutputFailureCase& c = GetParam();
  if (c.kind != RunKind::KernelMissing) {
    writeFile(work_ / "OpenCL" / "Kernel.cl", readFile(CLMB_KERNEL_SOURCE));
  }
  const auto vendors = root_ / "no-vendors";
  std::filesystem::create_directory(vendors);
  // Where PoCL would put what it compiles: it stays absent when the runtime was never started.
  const auto cache = root_ / "pocl-cache";
  // The leak checker's list of the suppressions it used would be a second line on stderr.
  const std::string lsanOptions = withSanitizerOption("LSAN_OPTIONS", "print_suppressions=0");
  EnvironmentChanges environment = {{"POCL_CACHE_DIR", cache.c_str()},
                                    {"LSAN_OPTIONS", lsanOptions.c_str()}};
  if (c.kind == RunKind::NoPlatform) {
    environment.emplace_back("OCL_ICD_VENDORS", vendors.c_str());
    environment.emplace_back("OCL_ICD_FILENAMES", nullptr);
  }

  const BoundedRun bounded = runWithOutput(CLMB_PROGRAM_PATH, work_, c.target, 60s, environment);
  const ProgramRun& run = bounded.run;
  ASSERT_FALSE(bounded.timedOut) << describeEnd(run);
  ASSERT_TRUE(run.exited && run.exitCode == 1) << describeEnd(run);
  EXPECT_EQ(run.err,
            std::string("Error: Cannot write the output: ") + std::strerror(c.error) + "\n");
  if (c.target == OutputTarget::Closed) {
    // A closed output is found before anything is opened, the runtime's files included, so none
    // of them can take descriptor 1 and receive the transcript.
    EXPECT_FALSE(std::filesystem::exists(cache)) << "the runtime was started";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OutputFailureTest, testing::ValuesIn(kOutputFailureCases),
                         [](const testing::TestParamInfo<OutputFailureCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
