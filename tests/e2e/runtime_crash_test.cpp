// The transcript of the real binary reaches its destination line by line: a kernel that
// crashes the runtime leaves every line printed before the launch, on a pipe and in a file.
// PoCL runs a kernel inside the program's process, so a stray write there ends the process;
// a runtime that checks or isolates the kernel's accesses (Oclgrind, a GPU) would not crash,
// which is why these tests run on PoCL alone.
#include <csignal>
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
  ASSERT_TRUE(takeRunUpToLaunch(transcript, "Local work group size: [1-9][0-9]* x [1-9][0-9]*"));
  EXPECT_TRUE(atEnd(transcript)) << "the transcript does not end at the launch:\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(Destination, CrashTest,
                         testing::Values(OutputTarget::Pipe, OutputTarget::File),
                         [](const testing::TestParamInfo<OutputTarget>& info) {
                           return std::string(info.param == OutputTarget::Pipe ? "Pipe" : "File");
                         });

}  // namespace
