// Child-process plumbing with a chosen standard output and a deadline: fork, redirect or close
// descriptor 1, exec, then poll the pipe and the child until both are done or time is up.
#include "output_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// CLMB_E2E_PROGRAM, or programPath when that is unset or empty, after CLMB_E2E_LAUNCHER where
// that is set. Each variable is one path, whatever characters it holds.
std::vector<std::string> programCommand(const fs::path& programPath) {
  std::vector<std::string> argv;
  const char* launcher = std::getenv("CLMB_E2E_LAUNCHER");
  if (launcher != nullptr && *launcher != '\0') {
    argv.emplace_back(launcher);
  }
  const char* program = std::getenv("CLMB_E2E_PROGRAM");
  argv.push_back(program != nullptr && *program != '\0' ? std::string(program)
                                                        : programPath.string());
  return argv;
}

// Turns every CR LF in text into LF. False when some LF has no CR before it.
bool crLfToLf(std::string* text) {
  std::string converted;
  converted.reserve(text->size());
  bool everyLfAfterCr = true;
  for (std::size_t at = 0; at < text->size(); ++at) {
    const char c = (*text)[at];
    if (c == '\r' && at + 1 < text->size() && (*text)[at + 1] == '\n') {
      continue;
    }
    if (c == '\n' && (at == 0 || (*text)[at - 1] != '\r')) {
      everyLfAfterCr = false;
    }
    converted += c;
  }
  *text = converted;
  return everyLfAfterCr;
}

// Everything the child needs between fork and exec, made before the fork.
struct ChildPlan {
  std::vector<std::string> command;
  std::string dir;
  std::string errPath;
  std::string outPath;
  OutputTarget target = OutputTarget::Pipe;
  int pipeFds[2] = {-1, -1};
  const EnvironmentChanges* environment = nullptr;
};

// In the child: the working folder, standard error to its file, standard output to the
// target, the environment changes, then the program. Never returns.
[[noreturn]] void execChild(ChildPlan& plan) {
  const int errFd = open(plan.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (chdir(plan.dir.c_str()) != 0 || errFd < 0 || dup2(errFd, STDERR_FILENO) < 0 ||
      !redirectOutput(plan.target, plan.pipeFds[1], plan.outPath)) {
    _exit(127);
  }
  close(errFd);
  if (plan.target == OutputTarget::Pipe) {
    close(plan.pipeFds[0]);
    close(plan.pipeFds[1]);
  }
  for (const auto& [name, value] : *plan.environment) {
    if (value == nullptr) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value, 1);
    }
  }
  // The words, then the null that ends the list. execvp takes them as char*, which data() gives
  // only for a non-const string.
  std::vector<char*> argv(plan.command.size() + 1, nullptr);
  std::transform(plan.command.begin(), plan.command.end(), argv.begin(),
                 // cppcheck-suppress constParameterReference
                 [](std::string& word) { return word.data(); });
  execvp(argv[0], argv.data());
  _exit(127);
}

// Collects the pipe (when pipeReadEnd is open) into out and waits for the child, until both
// are done or the deadline has passed; then the child is killed. Returns its wait status.
int awaitChild(pid_t child, int pipeReadEnd, Clock::time_point deadline, BoundedRun& bounded) {
  bool pipeOpen = pipeReadEnd >= 0;
  if (pipeOpen) {
    fcntl(pipeReadEnd, F_SETFL, fcntl(pipeReadEnd, F_GETFL) | O_NONBLOCK);
  }
  int status = 0;
  bool ended = false;
  while (!ended || pipeOpen) {
    if (pipeOpen) {
      pollfd readable{pipeReadEnd, POLLIN, 0};
      poll(&readable, 1, 20);
      pipeOpen = drainPipe(pipeReadEnd, &bounded.run.out);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!ended) {
      ended = waitpid(child, &status, WNOHANG) == child;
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
      drainPipe(pipeReadEnd, &bounded.run.out);
      break;
    }
  }
  return status;
}

}  // namespace

BoundedRun runWithOutput(const fs::path& programPath, const fs::path& workDir, OutputTarget target,
                         std::chrono::milliseconds timeout, const EnvironmentChanges& environment) {
  BoundedRun bounded;
  ChildPlan plan;
  plan.command = programCommand(programPath);
  plan.dir = workDir.string();
  // Standard error goes to a file beside the working folder so that it neither mixes with
  // standard output nor shows among the files the program may look at.
  plan.errPath = (workDir.parent_path() / "stderr.txt").string();
  plan.outPath = (workDir.parent_path() / "stdout.txt").string();
  plan.target = target;
  plan.environment = &environment;

  if (target == OutputTarget::Pipe && pipe(plan.pipeFds) != 0) {
    ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
    return bounded;
  }
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    if (target == OutputTarget::Pipe) {
      close(plan.pipeFds[0]);
      close(plan.pipeFds[1]);
    }
    return bounded;
  }
  if (child == 0) {
    execChild(plan);
  }
  if (target == OutputTarget::Pipe) {
    close(plan.pipeFds[1]);
  }
  const int status = awaitChild(child, plan.pipeFds[0], Clock::now() + timeout, bounded);
  if (target == OutputTarget::Pipe) {
    close(plan.pipeFds[0]);
  }

  ProgramRun& run = bounded.run;
  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  std::error_code ignored;
  if (fs::exists(plan.errPath, ignored)) {
    run.err = readFile(plan.errPath);
  }
  if (target == OutputTarget::File && fs::exists(plan.outPath, ignored)) {
    run.out = readFile(plan.outPath);
  }
  if (programIsWindowsBuild()) {
    const std::string out = run.out;
    EXPECT_TRUE(crLfToLf(&run.out)) << "a line of standard output ends without CR LF:\n" << out;
    // Standard error is shared with the runtime, a Linux library under Wine whose compiler
    // writes its lines there with LF alone.
    crLfToLf(&run.err);
  }
  return bounded;
}

bool programIsWindowsBuild() {
  const char* windows = std::getenv("CLMB_E2E_WINDOWS");
  return windows != nullptr && std::string(windows) == "1";
}

std::string withSanitizerOption(const char* variable, const char* option) {
  const char* current = std::getenv(variable);
  return std::string(current != nullptr ? current : "") + ":" + option;
}
