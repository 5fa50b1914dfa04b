// What the real binary does with a kernel path that is not a plain file: a named pipe, a device
// or a socket is refused at once with the line a folder gets, a link is followed to what it
// names, and nothing makes the program wait, not even a path that changes kind while it runs.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "output_run.h"
#include "program_run.h"
#include "transcript.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Well inside the suite's own limit per test, so that a program that waits fails here.
constexpr auto kDeadline = 60s;

enum class PathKind { NamedPipe, LinkToDevice, Socket, LinkToFolder, DanglingLink };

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

// Swaps the file at path between a copy of regular and one of pipe until stop, each swap a
// rename over path, so that path always names one of the two. Hard links make each copy cost
// no more than the rename; the swapper yields after each swap, so that it takes only processor
// time that the runs, and the tests beside this one, leave.
void swapUntilStopped(const fs::path& path, const fs::path& regular, const fs::path& pipe,
                      const std::atomic<bool>& stop, std::atomic<int>& swapError) {
  const fs::path next = path.parent_path() / "next";
  for (bool toPipe = true; !stop; toPipe = !toPipe) {
    const fs::path& source = toPipe ? pipe : regular;
    if (link(source.c_str(), next.c_str()) != 0 || std::rename(next.c_str(), path.c_str()) != 0) {
      swapError = errno;
      return;
    }
    std::this_thread::yield();
  }
}

// How one run of the program came out, or an empty text when it was one of the two runs a
// swapped path may give: the full run on the regular file, or the pipe refused at once.
std::string unexpectedEnd(const BoundedRun& bounded) {
  const ProgramRun& run = bounded.run;
  if (bounded.timedOut) {
    return "still running after the deadline: " + describeEnd(run);
  }
  const std::string refused = "\nError: Cannot read file: OpenCL/Kernel.cl\n";
  const bool fullRun = run.exited && run.exitCode == 0 &&
                       run.out.find("\n Result matrices are the same :)\n") != std::string::npos;
  const bool pipeRefused =
      run.exited && run.exitCode == 1 && run.out.size() >= refused.size() &&
      run.out.compare(run.out.size() - refused.size(), refused.size(), refused) == 0;
  return fullRun || pipeRefused ? std::string() : describeEnd(run);
}

using SwappedPathTest = ScratchFolderTest;

// A check of the path's kind followed by an open of the path looks the path up twice; a named
// pipe that took the regular file's place between the two makes the open wait for a writer.
TEST_F(SwappedPathTest, NoRunWaitsWhileThePathChangesKind) {
  constexpr int kLanes = 2;  // runs started side by side, each in a folder of its own
  constexpr int kRunsPerLane = 20;

  const fs::path shared = root_ / "shared";
  const fs::path regular = root_ / "Kernel.regular";
  const fs::path pipe = root_ / "Kernel.pipe";
  writeFile(regular, readFile(CLMB_KERNEL_SOURCE));
  fs::create_directories(shared);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
  ASSERT_EQ(link(regular.c_str(), (shared / "Kernel.cl").c_str()), 0) << std::strerror(errno);

  // The runs share a kernel cache of the test's own, empty at first: only the first build of
  // the kernel is a cold one, on every machine, and the runs stay short under the sanitizers.
  const std::string cache = (root_ / "pocl-cache").string();
  const EnvironmentChanges environment = {{"POCL_KERNEL_CACHE", "1"},
                                          {"POCL_CACHE_DIR", cache.c_str()}};

  std::atomic<bool> stop{false};
  std::atomic<int> swapError{0};
  std::thread swapper(swapUntilStopped, shared / "Kernel.cl", std::cref(regular), std::cref(pipe),
                      std::cref(stop), std::ref(swapError));
  std::mutex resultsLock;
  std::vector<std::string> unexpected;
  int fullRuns = 0;
  int refusedRuns = 0;
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < kLanes; ++lane) {
    const fs::path work = root_ / ("lane" + std::to_string(lane)) / "work";
    fs::create_directories(work);
    fs::create_directory_symlink(shared, work / "OpenCL");
    lanes.emplace_back([&, work] {
      for (int run = 0; run < kRunsPerLane; ++run) {
        const BoundedRun bounded =
            runWithOutput(CLMB_PROGRAM_PATH, work, OutputTarget::Pipe, kDeadline, environment);
        const std::string problem = unexpectedEnd(bounded);
        const std::lock_guard<std::mutex> hold(resultsLock);
        if (!problem.empty()) {
          unexpected.push_back(problem);
          return;  // one is enough, and a run that waits costs the whole deadline
        }
        ++(bounded.run.exitCode == 0 ? fullRuns : refusedRuns);
      }
    });
  }
  for (std::thread& lane : lanes) {
    lane.join();
  }
  stop = true;
  swapper.join();

  ASSERT_EQ(swapError, 0) << "a swap failed: " << std::strerror(swapError);
  for (const std::string& problem : unexpected) {
    ADD_FAILURE() << problem;
  }
  // Both kinds were met, or the swaps did not overlap the runs and the test proved nothing.
  EXPECT_GT(fullRuns, 0);
  EXPECT_GT(refusedRuns, 0);
}

}  // namespace
