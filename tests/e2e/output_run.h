// Runs the cl-matmul-bench binary as a child with its standard output sent where a test asks:
// a pipe, a file, the always-full device or nowhere at all (a closed descriptor), and ends the
// child when it outlives a deadline, so that a program that blocks fails its test instead of
// hanging the suite.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>

#include "program_run.h"

enum class OutputTarget {
  Pipe,     // collected into ProgramRun::out
  File,     // a file beside the working folder, read into ProgramRun::out afterwards
  DevFull,  // /dev/full: every write fails with ENOSPC
  Closed,   // descriptor 1 closed before the program starts
};

inline void PrintTo(OutputTarget target, std::ostream* os) {
  const char* names[] = {"a pipe", "a file", "/dev/full", "a closed descriptor"};
  *os << "standard output on " << names[static_cast<int>(target)];
}

struct BoundedRun {
  ProgramRun run;
  bool timedOut = false;  // the child was killed at the deadline
};

// Runs the program in workDir with standard output sent to target; standard error is collected
// as runProgramIn does. A child still running after timeout is killed.
//
// The program is the binary at programPath unless CLMB_E2E_PROGRAM names the program under test,
// started by the program CLMB_E2E_LAUNCHER names where that is set: with CLMB_E2E_WINDOWS=1 as
// well, a Windows build under Wine (CLMB_E2E_LAUNCHER=/usr/lib/wine/wine64,
// CLMB_E2E_PROGRAM=/path/to/cl-matmul-bench.exe). Its lines end
// in CR LF, and each is handed back ending in LF, so that its transcript is compared exactly as
// a Linux one; a line of standard output that ends otherwise fails the test.
BoundedRun runWithOutput(const std::filesystem::path& programPath,
                         const std::filesystem::path& workDir, OutputTarget target,
                         std::chrono::milliseconds timeout,
                         const EnvironmentChanges& environment = {});

// True when the program under test is the Windows build (CLMB_E2E_WINDOWS=1), run under Wine.
bool programIsWindowsBuild();

// The value of the sanitizer option variable (ASAN_OPTIONS, LSAN_OPTIONS) of this process with
// option appended, to hand to a child.
std::string withSanitizerOption(const char* variable, const char* option);
