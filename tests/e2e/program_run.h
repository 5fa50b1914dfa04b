// Runs the cl-matmul-bench binary as a child process in a fresh scratch folder of its own and
// collects what it wrote and how it ended, for the end-to-end tests on the installed runtime.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// How one run of the program's binary, as a child process, went.
struct ProgramRun {
  std::string out;      // everything written to standard output
  std::string err;      // standard error, kept only for failure messages
  bool exited = false;  // false when the process was ended by a signal
  int exitCode = -1;    // valid when exited
  int signal = 0;       // valid when not exited
};

// Environment changes for the child: a value sets the variable, a null value unsets it.
using EnvironmentChanges = std::vector<std::pair<std::string, const char*>>;

// Runs the binary at programPath with workDir as its working directory.
ProgramRun runProgramIn(const std::filesystem::path& programPath,
                        const std::filesystem::path& workDir,
                        const EnvironmentChanges& environment = {});

// How the run ended, for failure messages.
std::string describeEnd(const ProgramRun& run);

// Each test gets an empty working folder (work/) and a folder beside it for other files; both
// are removed afterwards.
class ScratchFolderTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The derived tests' own: the folders they write into and run the program in.
  std::filesystem::path root_;  // NOLINT(*-non-private-member-variables-in-classes)
  std::filesystem::path work_;  // NOLINT(*-non-private-member-variables-in-classes)
};

// Writes bytes to path, creating the folders above it.
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// The whole content of path.
std::string readFile(const std::filesystem::path& path);
