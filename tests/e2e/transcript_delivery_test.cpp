// A destination that cannot take the transcript of the real binary makes the run fail: a full
// or closed standard output ends the run with status 1 and one line on standard error, whatever
// the run itself found.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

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

// The lines of text, each with its line feed; a last line without one is kept as it is.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(stream.eof() ? line : line + "\n");
  }
  return lines;
}

// text without the lines of others, each taken out as many times as others holds it.
std::string withoutLines(const std::string& text, const std::string& others) {
  std::vector<std::string> left = linesOf(others);
  std::string kept;
  for (const std::string& line : linesOf(text)) {
    const auto found = std::find(left.begin(), left.end(), line);
    if (found != left.end()) {
      left.erase(found);
    } else {
      kept += line;
    }
  }
  return kept;
}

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

  // A runtime may write lines of its own to standard error (Rusticl with a libclc that is not
  // Mesa's warns so at start-up). Where the runtime starts, a reference run in the same
  // environment with standard output on a pipe shows them: the program writes nothing there
  // then, and every error line of its own starts with "Error: ".
  std::string runtimeLines;
  if (c.target != OutputTarget::Closed && c.kind != RunKind::NoPlatform) {
    const BoundedRun reference =
        runWithOutput(CLMB_PROGRAM_PATH, work_, OutputTarget::Pipe, 60s, environment);
    ASSERT_FALSE(reference.timedOut) << describeEnd(reference.run);
    runtimeLines = reference.run.err;
    for (const std::string& line : linesOf(runtimeLines)) {
      EXPECT_NE(line.rfind("Error: ", 0), 0U)
          << "with standard output on a pipe, standard error has an error line:\n"
          << describeEnd(reference.run);
    }
  }

  const BoundedRun bounded = runWithOutput(CLMB_PROGRAM_PATH, work_, c.target, 60s, environment);
  const ProgramRun& run = bounded.run;
  ASSERT_FALSE(bounded.timedOut) << describeEnd(run);
  ASSERT_TRUE(run.exited && run.exitCode == 1) << describeEnd(run);
  EXPECT_EQ(withoutLines(run.err, runtimeLines),
            std::string("Error: Cannot write the output: ") + std::strerror(c.error) + "\n")
      << "of standard error, the runtime alone wrote (with standard output on a pipe):\n"
      << runtimeLines;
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
