// What the real binary does with a kernel path that is not a plain file: a named pipe, a device
// or a socket is refused at once with the line a folder gets, and so is a file that opens as a
// regular file but fails to read; a link is followed to what it names. A path that changes kind
// while the program runs is swapped_kernel_path_test.cpp's.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "output_run.h"
#include "program_run.h"
#include "transcript.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Well inside the suite's own limit per test, so that a program that waits fails here.
constexpr auto kDeadline = 60s;

enum class PathKind {
  NamedPipe,
  LinkToDevice,
  Socket,
  LinkToFolder,
  DanglingLink,
  LinkToUnreadable
};

struct RefusedPathCase {
  const char* name;
  PathKind kind;
  const char* errorLine;
  // Set when the line cannot apply to the Windows build under Wine: why not. The run must still
  // end at once with status 1.
  const char* notUnderWine = nullptr;
};

void PrintTo(const RefusedPathCase& c, std::ostream* os) {
  *os << c.name << ": expects \"" << c.errorLine << "\"";
}

const RefusedPathCase kRefusedPathCases[] = {
    // Opening a pipe that no one writes to would wait for ever.
    {"NamedPipeWithoutWriter", PathKind::NamedPipe, "Error: Cannot read file: OpenCL/Kernel.cl"},
    {"LinkToDevice", PathKind::LinkToDevice, "Error: Cannot read file: OpenCL/Kernel.cl"},
    {"Socket", PathKind::Socket, "Error: Cannot read file: OpenCL/Kernel.cl",
     "Windows has no socket files, and Wine opens none for a Windows program: there the path is "
     "one that cannot be opened (\"Error: Cannot open file\")"},
    {"LinkToFolder", PathKind::LinkToFolder, "Error: Cannot read file: OpenCL/Kernel.cl"},
    {"DanglingLink", PathKind::DanglingLink, "Error: Cannot open file: OpenCL/Kernel.cl"},
    // /proc/self/mem is a regular file whose first read fails at once (nothing is mapped at
    // address 0): the read error must be reported as it happens, not left for the loop to grow
    // its block until an allocation fails.
    {"LinkToUnreadableFile", PathKind::LinkToUnreadable,
     "Error: Cannot read file: OpenCL/Kernel.cl"},
};

// A socket file at path, left behind by a socket bound there and closed.
void makeSocketFile(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = path.string();
  ASSERT_LT(name.size(), sizeof address.sun_path) << name;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  // bind takes every kind of socket address through the generic sockaddr type.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  const int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  close(fd);
  ASSERT_EQ(bound, 0) << std::strerror(error);
}

void makePath(PathKind kind, const fs::path& kernel, const fs::path& beside) {
  fs::create_directories(kernel.parent_path());
  switch (kind) {
    case PathKind::NamedPipe:
      ASSERT_EQ(mkfifo(kernel.c_str(), 0600), 0) << std::strerror(errno);
      break;
    case PathKind::LinkToDevice:
      fs::create_symlink("/dev/null", kernel);
      break;
    case PathKind::Socket:
      makeSocketFile(kernel);
      break;
    case PathKind::LinkToFolder:
      fs::create_directory(beside / "folder");
      fs::create_directory_symlink(beside / "folder", kernel);
      break;
    case PathKind::DanglingLink:
      fs::create_symlink(beside / "nothing-here.cl", kernel);
      break;
    case PathKind::LinkToUnreadable:
      fs::create_symlink("/proc/self/mem", kernel);
      break;
  }
}

class RefusedPathTest : public ScratchFolderTest,
                        public testing::WithParamInterface<RefusedPathCase> {};

TEST_P(RefusedPathTest, RefusedAtOnceAfterStartupAndExitsOne) {
  const RefusedPathCase& c = GetParam();
  makePath(c.kind, work_ / "OpenCL" / "Kernel.cl", root_);
  ASSERT_FALSE(HasFatalFailure());

  const BoundedRun bounded = runWithOutput(CLMB_PROGRAM_PATH, work_, OutputTarget::Pipe, kDeadline);
  const ProgramRun& run = bounded.run;
  ASSERT_FALSE(bounded.timedOut) << "still running after the deadline: " << describeEnd(run);
  ASSERT_TRUE(run.exited && run.exitCode == 1) << describeEnd(run);
  if (c.notUnderWine != nullptr && programIsWindowsBuild()) {
    GTEST_SKIP() << c.notUnderWine;
  }

  Transcript transcript = splitTranscript(run.out);
  StartupReport report;
  ASSERT_TRUE(takeStartupReport(transcript, &report));
  ASSERT_TRUE(takeLine(transcript, c.errorLine));
  EXPECT_TRUE(atEnd(transcript)) << "unexpected output after the error:\n" << run.out;
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedPathTest, testing::ValuesIn(kRefusedPathCases),
                         [](const testing::TestParamInfo<RefusedPathCase>& info) {
                           return std::string(info.param.name);
                         });

using LinkedKernelTest = ScratchFolderTest;

TEST_F(LinkedKernelTest, LinkToRegularFileRunsThrough) {
  const fs::path target = root_ / "kernels" / "Multiply.cl";
  writeFile(target, readFile(CLMB_KERNEL_SOURCE));
  fs::create_directories(work_ / "OpenCL");
  fs::create_symlink(target, work_ / "OpenCL" / "Kernel.cl");

  const BoundedRun bounded = runWithOutput(CLMB_PROGRAM_PATH, work_, OutputTarget::Pipe, kDeadline);
  const ProgramRun& run = bounded.run;
  ASSERT_FALSE(bounded.timedOut) << describeEnd(run);
  ASSERT_TRUE(run.exited && run.exitCode == 0) << describeEnd(run);
  EXPECT_NE(run.out.find("\n Result matrices are the same :)\n"), std::string::npos) << run.out;
}

}  // namespace
