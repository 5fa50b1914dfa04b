// Start-up failures of the real binary: each prints its reason in its own words, after the
// report of what was brought up before it, and nothing after it; the exit status is 1.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "program_run.h"
#include "transcript.h"

namespace {

enum class KernelPath { Missing, File, Folder };

struct KernelFailureCase {
  const char* name;
  KernelPath kind;
  const char* source;       // content of the file, for KernelPath::File
  const char* errorLine;    // the line that follows the start-up report
  const char* logMentions;  // when set, a build log naming this follows the error line
};

void PrintTo(const KernelFailureCase& c, std::ostream* os) {
  *os << c.name << ": expects \"" << c.errorLine << "\"";
  if (c.logMentions != nullptr) {
    *os << " and a build log naming " << c.logMentions;
  }
}

const KernelFailureCase kKernelFailureCases[] = {
    {"FileMissing", KernelPath::Missing, nullptr, "Error: Cannot open file: OpenCL/Kernel.cl",
     nullptr},
    {"PathIsFolder", KernelPath::Folder, nullptr, "Error: Cannot read file: OpenCL/Kernel.cl",
     nullptr},
    {"DoesNotCompile", KernelPath::File,
     "__kernel void Multiply(__global float* c) { c[0] = undefined_thing; }\n",
     "Error: Failed to build program executable:", "undefined_thing"},
    {"NoKernelNamedMultiply", KernelPath::File,
     "__kernel void Add(__global float* c, const int n) { c[0] = (float)n; }\n",
     "Error: Failed to create compute kernel.", nullptr},
};

class KernelFailureTest : public ScratchFolderTest,
                          public testing::WithParamInterface<KernelFailureCase> {};

TEST_P(KernelFailureTest, ReportsCauseAfterStartupAndExitsOne) {
  const KernelFailureCase& c = GetParam();
  const auto kernelPath = work_ / "OpenCL" / "Kernel.cl";
  if (c.kind == KernelPath::File) {
    writeFile(kernelPath, c.source);
  } else if (c.kind == KernelPath::Folder) {
    std::filesystem::create_directories(kernelPath);
  }

  const ProgramRun run = runProgramIn(CLMB_PROGRAM_PATH, work_);
  ASSERT_TRUE(run.exited && run.exitCode == 1) << describeEnd(run);

  Transcript transcript = splitTranscript(run.out);
  StartupReport report;
  ASSERT_TRUE(takeStartupReport(transcript, &report));
  ASSERT_TRUE(takeLine(transcript, c.errorLine));
  if (c.logMentions == nullptr) {
    EXPECT_TRUE(atEnd(transcript)) << "unexpected output after the error:\n" << run.out;
    return;
  }
  const std::string log = takeRest(transcript);
  EXPECT_TRUE(transcript.endsWithNewline) << run.out;
  EXPECT_NE(log.find(c.logMentions), std::string::npos) << "build log:\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Table, KernelFailureTest, testing::ValuesIn(kKernelFailureCases),
                         [](const testing::TestParamInfo<KernelFailureCase>& info) {
                           return std::string(info.param.name);
                         });

// A vendor folder the ICD loader gets nothing from: each of the three attempts fails at the
// platform count with -1001, and no vendor file, however broken, brings the program down.
struct VendorFolderCase {
  const char* name;
  bool hasIcdFile;
  std::string icdFile;  // content of the folder's only .icd file
};

void PrintTo(const VendorFolderCase& c, std::ostream* os) {
  *os << c.name << ": ";
  if (c.hasIcdFile) {
    *os << "one .icd file of " << c.icdFile.size() << " bytes";
  } else {
    *os << "no .icd file";
  }
}

const VendorFolderCase kVendorFolderCases[] = {
    {"Empty", false, ""},
    {"NamesMissingLibrary", true, "libclmb-no-such-runtime.so.1\n"},
    // A library that loads but is no OpenCL runtime: it has no ICD entry point.
    {"NamesLibraryThatIsNoRuntime", true, "libc.so.6\n"},
    // Binary bytes, a zero byte and a first line far longer than any path.
    {"HoldsGarbage", true,
     std::string("\xff\xfe\0lib", 6) + std::string(70000, 'A') + "\n\x01\x02"},
};

class NoPlatformTest : public ScratchFolderTest,
                       public testing::WithParamInterface<VendorFolderCase> {};

TEST_P(NoPlatformTest, EveryAttemptFailsAtPlatformCountThenStartupFails) {
  const auto vendors = root_ / "vendors";
  std::filesystem::create_directory(vendors);
  if (GetParam().hasIcdFile) {
    writeFile(vendors / "broken.icd", GetParam().icdFile);
  }
  writeFile(work_ / "OpenCL" / "Kernel.cl", readFile(CLMB_KERNEL_SOURCE));

  const ProgramRun run =
      runProgramIn(CLMB_PROGRAM_PATH, work_,
                   {{"OCL_ICD_VENDORS", vendors.c_str()}, {"OCL_ICD_FILENAMES", nullptr}});

  ASSERT_TRUE(run.exited && run.exitCode == 1) << describeEnd(run);
  EXPECT_EQ(run.out,
            "Error: Vendor ICD problem - cannot find platforms.\n"
            "Error: Vendor ICD problem - cannot find platforms.\n"
            "Error: Vendor ICD problem - cannot find platforms.\n"
            "Error: Cannot initialise OpenCL.\n");
}

INSTANTIATE_TEST_SUITE_P(VendorFolder, NoPlatformTest, testing::ValuesIn(kVendorFolderCases),
                         [](const testing::TestParamInfo<VendorFolderCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
