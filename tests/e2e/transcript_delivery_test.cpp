// A destination that cannot take the transcript of the real binary makes the run fail: a full
// or closed standard output ends the run with status 1 and one line on standard error, whatever
// the run itself found.
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "output_run.h"
#include "program_run.h"
#include "transcript.h"

namespace {

using namespace std::chrono_literals;

enum class RunKind { Succeeds, KernelMissing, NoPlatform };

struct OutputFailureCase {
  const char* name;
  OutputTarget target;
  RunKind kind;
  int error;  // the reason the stderr line gives
  // Set when the check that the runtime was never started cannot apply to the Windows build
  // under Wine: why not.
  const char* notUnderWine = nullptr;
};

void PrintTo(const OutputFailureCase& c, std::ostream* os) {
  *os << c.name << ": expects \"" << std::strerror(c.error) << "\" on standard error";
}

constexpr const char* kClosedUnderWine =
    "Wine gives a Windows program whose descriptor 1 is closed a standard output handle that "
    "reports itself as a disk file, so the closed output is found only by the writes at the end, "
    "after the runtime has started";

const OutputFailureCase kOutputFailureCases[] = {
    {"FullDeviceAfterSuccessfulRun", OutputTarget::DevFull, RunKind::Succeeds, ENOSPC},
    {"FullDeviceAfterKernelMissing", OutputTarget::DevFull, RunKind::KernelMissing, ENOSPC},
    {"FullDeviceAfterNoPlatform", OutputTarget::DevFull, RunKind::NoPlatform, ENOSPC},
    {"ClosedWithWorkingKernel", OutputTarget::Closed, RunKind::Succeeds, EBADF, kClosedUnderWine},
    {"ClosedWithKernelMissing", OutputTarget::Closed, RunKind::KernelMissing, EBADF,
     kClosedUnderWine},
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
    if (c.notUnderWine != nullptr && programIsWindowsBuild()) {
      GTEST_SKIP() << c.notUnderWine;
    }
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
