// The end-to-end tests' runs of the program with its output on a pipe, their scratch folders
// and files.
#include "program_run.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "output_run.h"

namespace fs = std::filesystem;

ProgramRun runProgramIn(const fs::path& programPath, const fs::path& workDir,
                        const EnvironmentChanges& environment) {
  // Well inside ctest's limit for one test, so that a run that hangs fails with its output.
  constexpr std::chrono::seconds kDeadline{100};
  BoundedRun bounded =
      runWithOutput(programPath, workDir, OutputTarget::Pipe, kDeadline, environment);
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; the caller
  // still gets the partial output, with exited false and signal SIGKILL.
  EXPECT_FALSE(bounded.timedOut) << "the program was still running after " << kDeadline.count()
                                 << " s and was killed";
  return bounded.run;
}

std::string describeEnd(const ProgramRun& run) {
  std::ostringstream text;
  if (run.exited) {
    text << "exit status " << run.exitCode;
  } else {
    text << "ended by signal " << run.signal;
  }
  text << "\n--- stdout ---\n" << run.out << "--- stderr ---\n" << run.err;
  return text.str();
}

void ScratchFolderTest::SetUp() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X's in place, so the pattern must
  // be a writable string.
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/clmb-e2e-XXXXXX";
  // On failure root_ stays empty, which TearDown relies on.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
  root_ = pattern;
  // One level down, because runWithOutput puts stderr.txt in the working folder's parent.
  work_ = root_ / "work";
  fs::create_directory(work_);
}

void ScratchFolderTest::TearDown() {
  std::error_code ignored;
  if (!root_.empty()) {
    fs::remove_all(root_, ignored);
  }
}

// A failed ASSERT here returns from this function alone; the calling test goes on unless it checks
// HasFatalFailure.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << "cannot write " << path;
}

// A file that cannot be opened gives an empty string, not a failure, so callers that need the
// content must check for that.
std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}
