// A whole successful run of the real binary on the installed runtime: the transcript line by
// line, the local size it chose, the verdict, and results that really are the transposed
// product of the printed inputs.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/benchmark_run.h"
#include "matrix_display.h"
#include "program_run.h"
#include "transcript.h"

namespace {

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

// Takes the lines from the kernel's work-group limit to the verdict. Every runtime the suite
// runs on allows a group of 3 x 3 items (PoCL 4096, Oclgrind 1024, Rusticl's llvmpipe 32), the
// largest that the program's order can have.
bool takeTimedRun(Transcript& transcript) {
  static_assert(kMatrixOrder == 3, "the expected local size is that of order 3");
  unsigned long long kernelLimit = 0;
  const bool upToLaunch =
      takeRunUpToLaunch(transcript, "Local work group size: 3 x 3", &kernelLimit);
  // 0 when the limit line itself was not there.
  if (kernelLimit != 0) {
    EXPECT_GE(kernelLimit, 9U) << "a runtime the suite does not know: add its local size here";
  }
  return upToLaunch && takeLine(transcript, "") &&
         takeMatch(transcript, std::string("OpenCL: ") + kUnsignedNumber + " ms") &&
         takeLine(transcript, "") && takeLine(transcript, " Result matrices are the same :)");
}

void expectValuesFrom0To19(const std::vector<long>& matrix, const char* name) {
  for (std::size_t index = 0; index < matrix.size(); ++index) {
    EXPECT_TRUE(matrix[index] >= 0 && matrix[index] <= 19)
        << name << "[" << index << "] = " << matrix[index];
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
  EXPECT_TRUE(transcript.endsWithNewline) << run.out;
  // What is left once the verdict is taken: the matrix display.
  const std::string display = takeRest(transcript);
  EXPECT_EQ(displayStart(display), 0U) << "the matrices must follow the verdict:\n" << run.out;
  const std::optional<Displayed> shown = parseDisplay(display, kMatrixOrder);
  ASSERT_TRUE(shown.has_value()) << "the four matrices, and nothing after them, must follow:\n"
                                 << run.out;
  expectValuesFrom0To19(shown->a, "A");
  expectValuesFrom0To19(shown->b, "B");
  // Element (i, j) of both results is row j of A times column i of B.
  EXPECT_EQ(shown->serial, transposedProduct(kMatrixOrder, shown->a, shown->b));
  EXPECT_EQ(shown->device, shown->serial);
}

INSTANTIATE_TEST_SUITE_P(KernelFile, SuccessfulRunTest, testing::ValuesIn(kKernelFileCases),
                         [](const testing::TestParamInfo<KernelFileCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
