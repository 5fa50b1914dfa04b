// What every scenario test against the OpenCL test double shares: a fixture that resets the
// double and runs each test in a scratch working directory holding OpenCL/Kernel.cl, a call
// that runs the whole program with its standard output captured, and the normalisation that
// makes a transcript comparable as a whole: times and the clock resolution become
// placeholders, and the closing matrix display, once checked, becomes one line naming what the
// device result was.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "fake_opencl.h"
#include "matrix_display.h"

// Exit status and captured standard output of one in-process runProgram() call.
struct CapturedRun {
  int status = -1;
  std::string transcript;
};

// Fails any test in which the double saw a misuse of the API (see fakecl::misuse()).
class FakeProgramTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces OpenCL/Kernel.cl in the scratch directory (it starts with a short kernel text).
  void writeKernelFile(const std::string& text);
  void removeKernelFile();

 private:
  std::string scratch_;
  std::string previousDirectory_;
};

// Puts computeState, benchmarkState and intervalTimer back to their process-start values.
void resetProgramRecords();
// Resets the program's records and runs runProgram() with its standard output captured.
CapturedRun runProgramCaptured();

// The scripted faults of a case, for the PrintTo of its parameters: "faults {clFinish -> -5}".
void printFaults(const std::vector<fakecl::Fault>& faults, std::ostream* os);

// One start-up scenario: the platforms and faults scripted, and what the program must then
// print, return and call.
struct StartupCase {
  std::string name;
  std::vector<fakecl::Platform> platforms;
  std::vector<fakecl::Fault> faults;
  std::string transcript;          // normalised
  int status;                      // the exit status
  std::vector<std::string> calls;  // to the Apis the test filters the call log by
};

void PrintTo(const StartupCase& c, std::ostream* os);

// Scripts the case's platforms and faults, runs the program and checks its transcript, exit
// status and calls to the given Apis, and that the run leaves no object alive.
void expectStartupCase(const StartupCase& scenario, const std::vector<fakecl::Api>& calls);

// The transcript with "Serial: <ms> ms", "OpenCL: <ms> ms" and "Clock resolution: <ns> ns" in
// place of the measured values, and the closing display, when its inputs are whole numbers 0
// to 19 and Output_Serial is their transposed product, replaced by one line:
// "<matrices; Output_OpenCL: product>", "...: zeros>" or
// "...: product with element K increased by 1>". A display that fits none stays as printed.
std::string normalised(const std::string& transcript);

// The floats of a recorded transfer, as whole numbers.
std::vector<long> wholeNumbers(const std::vector<unsigned char>& bytes);
