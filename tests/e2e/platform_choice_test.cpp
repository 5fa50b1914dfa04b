// The real binary with a platform that has no device ahead of a working one: Clover (from
// mesa-opencl-icd, which has no device on a machine without a supported GPU) listed before
// PoCL. Neither vendor prefix matches, so the last attempt must pass Clover over and run on
// PoCL. The ICD loader's device sort would put PoCL first and hide the case, so it is off.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "transcript.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kCloverLibrary = "libMesaOpenCL.so.1";
constexpr const char* kSystemPoclIcd = "/etc/OpenCL/vendors/pocl.icd";

// The names of the folder's entries in the order the directory hands them out, which is the
// order ocl-icd loads them in when it does not sort the platforms.
std::vector<std::string> directoryOrder(const fs::path& folder) {
  std::vector<std::string> names;
  std::transform(fs::directory_iterator(folder), fs::directory_iterator(),
                 std::back_inserter(names),
                 [](const fs::directory_entry& entry) { return entry.path().filename().string(); });
  return names;
}

using DevicelessFirstTest = ScratchFolderTest;

TEST_F(DevicelessFirstTest, LastAttemptPassesOverCloverAndRunsOnPocl) {
  const std::string poclIcd = readFile(kSystemPoclIcd);
  ASSERT_FALSE(poclIcd.empty()) << kSystemPoclIcd << " is missing: PoCL is not registered";

  // The order of two names is the file system's choice, so the names are made first and
  // Clover's library goes into whichever of them comes first.
  const fs::path vendors = root_ / "vendors";
  writeFile(vendors / "one.icd", "");
  writeFile(vendors / "two.icd", "");
  const std::vector<std::string> order = directoryOrder(vendors);
  ASSERT_EQ(order.size(), 2U);
  writeFile(vendors / order[0], std::string(kCloverLibrary) + "\n");
  writeFile(vendors / order[1], poclIcd);
  writeFile(work_ / "OpenCL" / "Kernel.cl", readFile(CLMB_KERNEL_SOURCE));

  const ProgramRun run = runProgramIn(CLMB_PROGRAM_PATH, work_,
                                      {{"OCL_ICD_VENDORS", vendors.c_str()},
                                       {"OCL_ICD_PLATFORM_SORT", "none"},
                                       {"OCL_ICD_FILENAMES", nullptr},
                                       {"RUSTICL_ENABLE", nullptr}});
  ASSERT_TRUE(run.exited && run.exitCode == 0) << describeEnd(run);

  Transcript transcript = splitTranscript(run.out);
  StartupReport report;
  ASSERT_TRUE(takeStartupReport(transcript, &report, "Portable Computing Language")) << run.out;
  ASSERT_EQ(report.platformNames.size(), 2U) << run.out;
  EXPECT_EQ(report.platformNames[0], "Clover")
      << "Clover must be listed first (is mesa-opencl-icd installed?):\n"
      << run.out;
  EXPECT_EQ(report.platformNames[1], "Portable Computing Language") << run.out;
  EXPECT_EQ(run.out.find("Error: Cannot get device ID."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n Result matrices are the same :)\n"), std::string::npos) << run.out;
}

}  // namespace
