// Child-process plumbing with a chosen standard output and a deadline: fork, redirect or close
// descriptor 1, exec, then poll the pipe and the child until both are done or time is up.
#include "output_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// In the child: puts the chosen target on descriptor 1. False when that cannot be done.
bool redirectOutput(OutputTarget target, int pipeWriteEnd, const std::string& outPath) {
  switch (target) {
    case OutputTarget::Pipe:
      return dup2(pipeWriteEnd, STDOUT_FILENO) >= 0;
    case OutputTarget::File: {
      const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      return fd >= 0 && dup2(fd, STDOUT_FILENO) >= 0 && close(fd) == 0;
    }
    case OutputTarget::DevFull: {
      const int fd = open("/dev/full", O_WRONLY);
      return fd >= 0 && dup2(fd, STDOUT_FILENO) >= 0 && close(fd) == 0;
    }
    case OutputTarget::Closed:
      return close(STDOUT_FILENO) == 0;
  }
  return false;
}

// Reads what the pipe holds now into out; false once the pipe has reached its end.
bool drainPipe(int fd, std::string* out) {
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
      out->append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) {
      return false;
    }
    return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

}  // namespace

BoundedRun runWithOutput(const fs::path& programPath, const fs::path& workDir, OutputTarget target,
                         std::chrono::milliseconds timeout, const EnvironmentChanges& environment) {
  BoundedRun bounded;
  ProgramRun& run = bounded.run;
  const std::string program = programPath.string();
  const std::string dir = workDir.string();
  const std::string errPath = (workDir.parent_path() / "stderr.txt").string();
  const std::string outPath = (workDir.parent_path() / "stdout.txt").string();

  int pipeFds[2] = {-1, -1};
  if (target == OutputTarget::Pipe && pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
    return bounded;
  }
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    return bounded;
  }
  if (child == 0) {
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (chdir(dir.c_str()) != 0 || errFd < 0 || dup2(errFd, STDERR_FILENO) < 0 ||
        !redirectOutput(target, pipeFds[1], outPath)) {
      _exit(127);
    }
    close(errFd);
    if (target == OutputTarget::Pipe) {
      close(pipeFds[0]);
      close(pipeFds[1]);
    }
    for (const auto& [name, value] : environment) {
      if (value == nullptr) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value, 1);
      }
    }
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execv(program.c_str(), argv);
    _exit(127);
  }

  bool pipeOpen = target == OutputTarget::Pipe;
  if (pipeOpen) {
    close(pipeFds[1]);
    fcntl(pipeFds[0], F_SETFL, fcntl(pipeFds[0], F_GETFL) | O_NONBLOCK);
  }
  const Clock::time_point deadline = Clock::now() + timeout;
  int status = 0;
  bool ended = false;
  while (!ended || pipeOpen) {
    if (pipeOpen) {
      pollfd readable{pipeFds[0], POLLIN, 0};
      poll(&readable, 1, 20);
      pipeOpen = drainPipe(pipeFds[0], &run.out);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      const pid_t waited = waitpid(child, &status, WNOHANG);
      ended = waited == child;
    }
    if (!ended && Clock::now() > deadline) {
      bounded.timedOut = true;
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      ended = true;
    }
    // A grandchild that kept the pipe open must not hold the test past its deadline either.
    if (ended && pipeOpen && Clock::now() > deadline) {
      drainPipe(pipeFds[0], &run.out);
      break;
    }
  }
  if (target == OutputTarget::Pipe) {
    close(pipeFds[0]);
  }

  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  std::error_code ignored;
  if (fs::exists(errPath, ignored)) {
    run.err = readFile(errPath);
  }
  if (target == OutputTarget::File && fs::exists(outPath, ignored)) {
    run.out = readFile(outPath);
  }
  return bounded;
}
