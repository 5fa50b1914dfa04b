// A build log from the runtime's own compiler, several times longer than 4 KiB, reaches the
// transcript whole: from the first error to the last, after the build error line.
#include <string>

#include <gtest/gtest.h>

#include "program_run.h"
#include "transcript.h"

namespace {

constexpr int kErrors = 100;

std::string identifier(int index) {
  return "undeclared_identifier_number_" + std::to_string(index);
}

// Multiply with one use of an undeclared name per line, so that each line gives an error.
std::string kernelWithManyErrors() {
  std::string source =
      "__kernel void Multiply(__global const float* a, __global const float* b,\n"
      "                       __global float* c, const int n) {\n";
  for (int e = 0; e < kErrors; ++e) {
    source += "  c[" + std::to_string(e) + "] = " + identifier(e) + ";\n";
  }
  return source + "}\n";
}

using LongBuildLogTest = ScratchFolderTest;

TEST_F(LongBuildLogTest, PrintedWholeAfterTheBuildError) {
  writeFile(work_ / "OpenCL" / "Kernel.cl", kernelWithManyErrors());

  const ProgramRun run = runProgramIn(CLMB_PROGRAM_PATH, work_);
  ASSERT_TRUE(run.exited && run.exitCode == 1) << describeEnd(run);

  Transcript transcript = splitTranscript(run.out);
  StartupReport report;
  ASSERT_TRUE(takeStartupReport(transcript, &report));
  ASSERT_TRUE(takeLine(transcript, "Error: Failed to build program executable:"));
  const std::string log = takeRest(transcript);
  EXPECT_TRUE(transcript.endsWithNewline) << run.out;
  EXPECT_GT(log.size(), 2U * 4096U) << log;
  EXPECT_EQ(log.find('\0'), std::string::npos) << "the log runs past its terminating zero";
  // The first and the last error, each with its closing quote, so that no prefix of a later
  // name counts.
  EXPECT_NE(log.find(identifier(0) + "'"), std::string::npos) << log;
  EXPECT_NE(log.find(identifier(kErrors - 1) + "'"), std::string::npos) << log;
}

}  // namespace
