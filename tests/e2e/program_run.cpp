// Child-process plumbing for the end-to-end tests: fork, redirect, exec, collect.
#include "program_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

ProgramRun runProgramIn(const fs::path& programPath, const fs::path& workDir,
                        const EnvironmentChanges& environment) {
  ProgramRun run;
  std::string program = programPath.string();
  const std::string dir = workDir.string();
  // Standard error goes to a file beside the working folder so that it neither mixes with
  // standard output nor shows among the files the program may look at.
  const std::string errPath = (workDir.parent_path() / "stderr.txt").string();

  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
    return run;
  }
  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    close(pipeFds[0]);
    close(pipeFds[1]);
    return run;
  }
  if (child == 0) {
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (chdir(dir.c_str()) != 0 || errFd < 0 || dup2(pipeFds[1], STDOUT_FILENO) < 0 ||
        dup2(errFd, STDERR_FILENO) < 0) {
      _exit(127);
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(errFd);
    for (const auto& [name, value] : environment) {
      if (value == nullptr) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value, 1);
      }
    }
    char* const argv[] = {program.data(), nullptr};
    execv(program.c_str(), argv);
    _exit(127);
  }

  close(pipeFds[1]);
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(pipeFds[0], chunk, sizeof chunk);
    if (got > 0) {
      run.out.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeFds[0]);

  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.exited = WIFEXITED(status);
  run.exitCode = run.exited ? WEXITSTATUS(status) : -1;
  run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  std::error_code ignored;
  if (fs::exists(errPath, ignored)) {
    run.err = readFile(errPath);
  }
  return run;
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
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/clmb-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
  root_ = pattern;
  work_ = root_ / "work";
  fs::create_directory(work_);
}

void ScratchFolderTest::TearDown() {
  std::error_code ignored;
  if (!root_.empty()) {
    fs::remove_all(root_, ignored);
  }
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(file.good()) << "cannot write " << path;
}

std::string readFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}
