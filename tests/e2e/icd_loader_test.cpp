// The real binary with a platform that has no device ahead of a working one: Rusticl (from
// mesa-opencl-icd) without RUSTICL_ENABLE, which lists its platform and offers no device, listed
// before PoCL. Neither vendor prefix matches, so the last attempt must pass Rusticl over and run
// on PoCL. The ICD loader's device sort would put PoCL first and hide the case, so it is off.
// Every Mesa since 22.3 has Rusticl; Clover, its older platform without a device, is gone from
// Mesa 25.2 on. Where Rusticl's library cannot be loaded the test is skipped with the reason.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr const char* kRusticlLibrary = "libRusticlOpenCL.so.1";
constexpr const char* kSystemPoclIcd = "/etc/OpenCL/vendors/pocl.icd";

// Whether the dynamic loader finds and loads library as the ICD loader would, tried in a child
// process so that this one never holds the runtime.
bool libraryLoads(const char* library) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(dlopen(library, RTLD_NOW | RTLD_LOCAL) != nullptr ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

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

TEST_F(DevicelessFirstTest, LastAttemptPassesOverRusticlAndRunsOnPocl) {
  const std::string poclIcd = readFile(kSystemPoclIcd);
  ASSERT_FALSE(poclIcd.empty()) << kSystemPoclIcd << " is missing: PoCL is not registered";
  if (!libraryLoads(kRusticlLibrary)) {
    GTEST_SKIP() << kRusticlLibrary << " cannot be loaded (package mesa-opencl-icd): no "
                 << "platform without a device to put ahead of PoCL";
  }

  // The order of two names is the file system's choice, so the names are made first and
  // Rusticl's library goes into whichever of them comes first.
  const fs::path vendors = root_ / "vendors";
  writeFile(vendors / "one.icd", "");
  writeFile(vendors / "two.icd", "");
  const std::vector<std::string> order = directoryOrder(vendors);
  ASSERT_EQ(order.size(), 2U);
  writeFile(vendors / order[0], std::string(kRusticlLibrary) + "\n");
  writeFile(vendors / order[1], poclIcd);
  writeFile(work_ / "OpenCL" / "Kernel.cl", readFile(CLMB_KERNEL_SOURCE));

  // Unset, RUSTICL_ENABLE leaves Rusticl without a device.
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
  EXPECT_EQ(report.platformNames[0], "rusticl") << "Rusticl must be listed first:\n" << run.out;
  EXPECT_EQ(report.platformNames[1], "Portable Computing Language") << run.out;
  EXPECT_EQ(run.out.find("Error: Cannot get device ID."), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n Result matrices are the same :)\n"), std::string::npos) << run.out;
}

}  // namespace
