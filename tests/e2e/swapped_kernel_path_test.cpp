// The real binary while a thread swaps its kernel path between a regular file and a named pipe:
// no run may wait. It has an executable and a ctest entry of its own, run serially: the swapper
// takes a core for itself while it runs, which would slow the tests beside it.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "output_run.h"
#include "program_run.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Well inside the ctest limit, so that a program that waits fails here, killed, with its
// transcript, rather than taking the whole run down with it.
constexpr auto kDeadline = 60s;

// Swaps the file at path between a copy of regular and one of pipe until stop, each swap a
// rename over path, so that path always names one of the two. Hard links make each copy cost
// no more than the rename. It swaps without pause: the gap it must hit in a run is the few
// microseconds between two look-ups of the path, and a swapper that yields hits it too seldom
// to catch a program that looks the path up twice.
void swapUntilStopped(const fs::path& path, const fs::path& regular, const fs::path& pipe,
                      const std::atomic<bool>& stop, std::atomic<int>& swapError) {
  const fs::path next = path.parent_path() / "next";
  for (bool toPipe = true; !stop; toPipe = !toPipe) {
    const fs::path& source = toPipe ? pipe : regular;
    if (link(source.c_str(), next.c_str()) != 0 || std::rename(next.c_str(), path.c_str()) != 0) {
      swapError = errno;
      return;
    }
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
