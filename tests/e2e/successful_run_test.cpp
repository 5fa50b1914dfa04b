// A whole successful run of the real binary on the installed runtime: the transcript line by
// line, the local size it chose, the verdict, and results that really are the transposed
// product of the printed inputs.
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/benchmark_run.h"
#include "host/local_size.h"
#include "program_run.h"
#include "transcript.h"

namespace {

// Takes a label line and its rows of "\t%g" values, kMatrixOrder of each.
bool takeMatrix(Transcript& transcript, const std::string& label, std::vector<long>* values) {
  if (!takeLine(transcript, label)) {
    return false;
  }
  std::string row;
  for (int column = 0; column < kMatrixOrder; ++column) {
    row += "\t(-?[0-9]+)";
  }
  std::smatch match;
  for (int r = 0; r < kMatrixOrder; ++r) {
    if (!takeMatch(transcript, row, &match)) {
      return false;
    }
    for (int column = 1; column <= kMatrixOrder; ++column) {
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

void PrintTo(const KernelFileCase& c, std::ostream* os) {
  *os << c.name << ": " << c.trailer.size() << " bytes appended";
}

const KernelFileCase kKernelFileCases[] = {
    {"SourceTreeKernel", ""},
    // Only the text before the first zero byte may reach the compiler.
    {"GarbageAfterZeroByte",
     std::string("\0", 1) +
         "\n#error text after the zero byte was compiled\n}{ \xff\xfe\x01 Multiply(\n"},
};

class SuccessfulRunTest : public ScratchFolderTest,
                          public testing::WithParamInterface<KernelFileCase> {};

// Takes the lines from the kernel's work-group limit to the verdict. The local size must be the
// largest that limit allows for the program's order.
bool takeTimedRun(Transcript& transcript) {
  std::smatch match;
  if (!takeMatch(transcript, "Maximum kernel work group size: ([1-9][0-9]*):", &match)) {
    return false;
  }
  const std::size_t kernelLimit = std::stoull(match[1]);
  if (!takeLine(transcript, "") ||
      !takeMatch(transcript, std::string("Clock resolution: ") + kUnsignedNumber + " ns") ||
      !takeLine(transcript, "") ||
      !takeMatch(transcript, std::string("Serial: ") + kUnsignedNumber + " ms") ||
      !takeLine(transcript, "") ||
      !takeMatch(transcript, "Local work group size: ([0-9]+) x ([0-9]+)", &match)) {
    return false;
  }
  std::size_t expectedLocal[2];
  largestLocalSize(kMatrixOrder, kernelLimit, expectedLocal);
  EXPECT_EQ(std::stoull(match[1]), expectedLocal[0]) << "for a kernel limit of " << kernelLimit;
  EXPECT_EQ(std::stoull(match[2]), expectedLocal[1]) << "for a kernel limit of " << kernelLimit;
  return takeLine(transcript, "") &&
         takeMatch(transcript, std::string("OpenCL: ") + kUnsignedNumber + " ms") &&
         takeLine(transcript, "") && takeLine(transcript, " Result matrices are the same :)");
}

// The four matrices as the program displayed them, row-major.
struct Displayed {
  std::vector<long> a;
  std::vector<long> b;
  std::vector<long> serial;
  std::vector<long> device;
};

bool takeDisplay(Transcript& transcript, Displayed* shown) {
  return takeMatrix(transcript, "A:", &shown->a) && takeMatrix(transcript, "B:", &shown->b) &&
         takeMatrix(transcript, "Output_Serial:", &shown->serial) &&
         takeMatrix(transcript, "Output_OpenCL:", &shown->device);
}

void expectValuesFrom0To19(const std::vector<long>& matrix, const char* name) {
  for (std::size_t index = 0; index < matrix.size(); ++index) {
    EXPECT_TRUE(matrix[index] >= 0 && matrix[index] <= 19)
        << name << "[" << index << "] = " << matrix[index];
  }
}

// Both results are the transposed product of the inputs: element (i, j) is row j of A times
// column i of B.
void expectTransposedProduct(const Displayed& shown) {
  EXPECT_EQ(shown.serial, shown.device);
  constexpr std::size_t n = kMatrixOrder;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      long sum = 0;
      for (std::size_t k = 0; k < n; ++k) {
        sum += shown.a[j * n + k] * shown.b[k * n + i];
      }
      EXPECT_EQ(shown.serial[i * n + j], sum) << "at row " << i << ", column " << j;
    }
  }
}

TEST_P(SuccessfulRunTest, PrintsWholeTranscriptInOrderAndExitsZero) {
  writeFile(work_ / "OpenCL" / "Kernel.cl", readFile(CLMB_KERNEL_SOURCE) + GetParam().trailer);

  const ProgramRun run = runProgramIn(CLMB_PROGRAM_PATH, work_);
  ASSERT_TRUE(run.exited && run.exitCode == 0) << describeEnd(run);

  Transcript transcript = splitTranscript(run.out);
  StartupReport report;
  ASSERT_TRUE(takeStartupReport(transcript, &report));
  ASSERT_TRUE(takeTimedRun(transcript));
  Displayed shown;
  ASSERT_TRUE(takeDisplay(transcript, &shown));
  EXPECT_TRUE(atEnd(transcript)) << "unexpected output after the matrices:\n" << run.out;
  expectValuesFrom0To19(shown.a, "A");
  expectValuesFrom0To19(shown.b, "B");
  expectTransposedProduct(shown);
}

INSTANTIATE_TEST_SUITE_P(KernelFile, SuccessfulRunTest, testing::ValuesIn(kKernelFileCases),
                         [](const testing::TestParamInfo<KernelFileCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
