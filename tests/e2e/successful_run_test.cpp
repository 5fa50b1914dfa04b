// A whole successful run of the real binary on the installed runtime: the transcript line by
// line, the local size it chose, the verdict, and results that really are the transposed
// product of the printed inputs.
#include <cstddef>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "opencl/compute.h"
#include "program_run.h"
#include "transcript.h"

namespace {

constexpr int kOrder = 3;

// Takes a label line and its three rows of "\t%g" values.
bool takeMatrix(Transcript& transcript, const std::string& label, std::vector<long>* values) {
  if (!takeLine(transcript, label)) {
    return false;
  }
  std::smatch match;
  for (int row = 0; row < kOrder; ++row) {
    if (!takeMatch(transcript, "\t(-?[0-9]+)\t(-?[0-9]+)\t(-?[0-9]+)", &match)) {
      return false;
    }
    for (int column = 1; column <= kOrder; ++column) {
      values->push_back(std::stol(match[column]));
    }
  }
  return true;
}

// The kernel file the run finds; either way the run must come out the same.
struct KernelFileCase {
  const char* name;
  std::string trailer;  // bytes appended to the source tree's kernel
};

const KernelFileCase kKernelFileCases[] = {
    {"SourceTreeKernel", ""},
    // Only the text before the first zero byte may reach the compiler.
    {"GarbageAfterZeroByte",
     std::string("\0", 1) +
         "\n#error text after the zero byte was compiled\n}{ \xff\xfe\x01 Multiply(\n"},
};

class SuccessfulRunTest : public ScratchFolderTest,
                          public testing::WithParamInterface<KernelFileCase> {};

TEST_P(SuccessfulRunTest, PrintsWholeTranscriptInOrderAndExitsZero) {
  writeFile(work_ / "OpenCL" / "Kernel.cl", readFile(CLMB_KERNEL_SOURCE) + GetParam().trailer);

  const ProgramRun run = runProgramIn(CLMB_PROGRAM_PATH, work_);
  ASSERT_TRUE(run.exited && run.exitCode == 0) << describeEnd(run);

  Transcript transcript = splitTranscript(run.out);
  StartupReport report;
  ASSERT_TRUE(takeStartupReport(transcript, &report));
  // A test command that points the run at one runtime names it here, so that a run on some
  // other runtime the loader happened to offer cannot pass for it.
  const char* expectedPlatform = std::getenv("CLMB_E2E_EXPECT_PLATFORM");
  if (expectedPlatform != nullptr) {
    EXPECT_EQ(report.usedPlatform, expectedPlatform);
  }

  std::smatch match;
  ASSERT_TRUE(takeMatch(transcript, "Maximum kernel work group size: ([1-9][0-9]*):", &match));
  const std::size_t kernelLimit = std::stoull(match[1]);
  ASSERT_TRUE(takeLine(transcript, ""));
  ASSERT_TRUE(takeMatch(transcript, std::string("Clock resolution: ") + kUnsignedNumber + " ns"));
  ASSERT_TRUE(takeLine(transcript, ""));
  ASSERT_TRUE(takeMatch(transcript, std::string("Serial: ") + kUnsignedNumber + " ms"));
  ASSERT_TRUE(takeLine(transcript, ""));
  ASSERT_TRUE(takeMatch(transcript, "Local work group size: ([0-9]+) x ([0-9]+)", &match));
  std::size_t expectedLocal[2];
  largestLocalSize(kOrder, kernelLimit, expectedLocal);
  EXPECT_EQ(std::stoull(match[1]), expectedLocal[0]) << "for a kernel limit of " << kernelLimit;
  EXPECT_EQ(std::stoull(match[2]), expectedLocal[1]) << "for a kernel limit of " << kernelLimit;
  ASSERT_TRUE(takeLine(transcript, ""));
  ASSERT_TRUE(takeMatch(transcript, std::string("OpenCL: ") + kUnsignedNumber + " ms"));
  ASSERT_TRUE(takeLine(transcript, ""));
  ASSERT_TRUE(takeLine(transcript, " Result matrices are the same :)"));

  std::vector<long> a, b, serial, device;
  ASSERT_TRUE(takeMatrix(transcript, "A:", &a));
  ASSERT_TRUE(takeMatrix(transcript, "B:", &b));
  ASSERT_TRUE(takeMatrix(transcript, "Output_Serial:", &serial));
  ASSERT_TRUE(takeMatrix(transcript, "Output_OpenCL:", &device));
  EXPECT_TRUE(atEnd(transcript)) << "unexpected output after the matrices:\n" << run.out;

  for (std::size_t index = 0; index < a.size(); ++index) {
    EXPECT_TRUE(a[index] >= 0 && a[index] <= 19) << "A[" << index << "] = " << a[index];
    EXPECT_TRUE(b[index] >= 0 && b[index] <= 19) << "B[" << index << "] = " << b[index];
  }
  EXPECT_EQ(serial, device);
  // Element (i, j) is row j of A times column i of B.
  for (int i = 0; i < kOrder; ++i) {
    for (int j = 0; j < kOrder; ++j) {
      long sum = 0;
      for (int k = 0; k < kOrder; ++k) {
        sum += a[j * kOrder + k] * b[k * kOrder + i];
      }
      EXPECT_EQ(serial[i * kOrder + j], sum) << "at row " << i << ", column " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KernelFile, SuccessfulRunTest, testing::ValuesIn(kKernelFileCases),
                         [](const testing::TestParamInfo<KernelFileCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
