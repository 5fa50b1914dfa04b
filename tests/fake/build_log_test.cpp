// A failed build and its log against the OpenCL test double: the build error line, then the
// log, whose size is asked first and which is fetched into a block of that size and printed up
// to its terminating zero, however long it is. A size that cannot be had, a block that cannot be
// allocated or a fetch that fails prints the empty text; a runtime that changes or misreports the
// size never makes the program print beyond the block or print what it did not fetch. Start-up
// then fails with no kernel created. A real runtime's own long log is the end-to-end test's.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expected_transcript.h"
#include "program_harness.h"

// The program meets a failed allocation with a null block, which it reports. AddressSanitizer
// would end the process at a request too large to meet before the program saw the null.
// The sanitizer runtime looks this hook up by its reserved name.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace {

using fakecl::Api;

struct BuildLogCase {
  const char* name;
  std::vector<fakecl::Fault> faults;  // besides the failing build
  std::string log;                    // what the double holds
  std::string printed;                // what follows the build error line, without its newline
  std::vector<std::string> calls;     // to clGetProgramBuildInfo, after the failed build
};

void PrintTo(const BuildLogCase& c, std::ostream* os) {
  *os << c.name << ": a log of " << c.log.size() << " bytes, ";
  printFaults(c.faults, os);
}

std::string logQuery(std::size_t size, cl_int result) {
  return "clGetProgramBuildInfo(program 1, device 1.1, BUILD_LOG, " + std::to_string(size) +
         ") -> " + std::to_string(result);
}

// Only the first call to clGetProgramBuildInfo, the size query, reports size.
fakecl::Fault sizeQueryReports(std::size_t size) {
  fakecl::Fault fault = fakecl::reportsSize(Api::GetProgramBuildInfo, size);
  fault.occurrence = 1;
  return fault;
}

// Compiler lines numbered from 1 up to length bytes, the last one cut short.
std::string longLog(std::size_t length) {
  std::string log;
  for (int line = 1; log.size() < length; ++line) {
    log += "<source>:" + std::to_string(line) + ":5: error: use of undeclared identifier\n";
  }
  log.resize(length);
  return log;
}

std::vector<BuildLogCase> buildLogCases() {
  const std::string shortLog =
      "<source>:3:5: error: use of undeclared identifier 'sum'\n1 error generated.";
  const std::string hundredThousand = longLog(100000);
  const std::string fiveThousand = longLog(5000);
  return {
      {"ShortLog",
       {},
       shortLog,
       shortLog,
       {logQuery(0, CL_SUCCESS), logQuery(shortLog.size() + 1, CL_SUCCESS)}},

      {"EmptyLog", {}, "", "", {logQuery(0, CL_SUCCESS), logQuery(1, CL_SUCCESS)}},

      // Far beyond the 4096 bytes the log was once limited to.
      {"HundredThousandBytes",
       {},
       hundredThousand,
       hundredThousand,
       {logQuery(0, CL_SUCCESS), logQuery(100001, CL_SUCCESS)}},

      // Printed up to the first zero, which the runtime counts as the end of the text.
      {"ZeroInsideTheLog",
       {},
       std::string("first part") + '\0' + "second part",
       "first part",
       {logQuery(0, CL_SUCCESS), logQuery(23, CL_SUCCESS)}},

      {"SizeQueryFails",
       {fakecl::fails(Api::GetProgramBuildInfo, CL_OUT_OF_HOST_MEMORY, 1)},
       shortLog,
       "",
       {logQuery(0, CL_OUT_OF_HOST_MEMORY)}},

      {"SizeQueryReportsZero", {sizeQueryReports(0)}, shortLog, "", {logQuery(0, CL_SUCCESS)}},

      {"SizeTooLargeToAllocate",
       {sizeQueryReports(SIZE_MAX)},
       shortLog,
       "",
       {logQuery(0, CL_SUCCESS)}},

      {"FetchFails",
       {fakecl::fails(Api::GetProgramBuildInfo, CL_OUT_OF_RESOURCES, 2)},
       shortLog,
       "",
       {logQuery(0, CL_SUCCESS), logQuery(shortLog.size() + 1, CL_OUT_OF_RESOURCES)}},

      // The fetch into the smaller block fails, as the standard has it.
      {"LogGrowsAfterSizeQuery",
       {sizeQueryReports(10)},
       fiveThousand,
       "",
       {logQuery(0, CL_SUCCESS), logQuery(10, CL_INVALID_VALUE)}},

      // Only the size query claims more; the fetch reports the true size.
      {"LogShrinksAfterSizeQuery",
       {sizeQueryReports(8192)},
       shortLog,
       shortLog,
       {logQuery(0, CL_SUCCESS), logQuery(8192, CL_SUCCESS)}},

      // Every query claims 8192 bytes: the text still ends at the log's own zero.
      {"EveryQueryReportsMoreThanTheLog",
       {fakecl::reportsSize(Api::GetProgramBuildInfo, 8192)},
       shortLog,
       shortLog,
       {logQuery(0, CL_SUCCESS), logQuery(8192, CL_SUCCESS)}},

      // Every query claims 5 bytes and success, and the fetch writes nothing into a block too
      // small for the log: what the block held before must not be printed.
      {"FetchClaimsSuccessWithoutWriting",
       {fakecl::reportsSize(Api::GetProgramBuildInfo, 5)},
       fiveThousand,
       "",
       {logQuery(0, CL_SUCCESS), logQuery(5, CL_SUCCESS)}},
  };
}

class BuildLogTest : public FakeProgramTest, public testing::WithParamInterface<BuildLogCase> {};

TEST_P(BuildLogTest, PrintedUpToItsZeroOrEmptyAndStartUpFails) {
  const BuildLogCase& c = GetParam();
  fakecl::scenario.platforms = {expected::nvidia()};
  fakecl::scenario.faults = c.faults;
  fakecl::scenario.faults.push_back(fakecl::fails(Api::BuildProgram, CL_BUILD_PROGRAM_FAILURE));
  fakecl::scenario.buildLog = c.log;

  const CapturedRun run = runProgramCaptured();

  EXPECT_EQ(run.transcript, expected::singleNvidiaStartup() +
                                "Error: Failed to build program executable:\n" + c.printed + "\n");
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> calls = {"clCreateProgramWithSource(context 1, 1) -> program 1",
                                    "clBuildProgram(program 1) -> -11"};
  calls.insert(calls.end(), c.calls.begin(), c.calls.end());
  EXPECT_EQ(fakecl::callLogText({Api::CreateProgramWithSource, Api::BuildProgram,
                                 Api::GetProgramBuildInfo, Api::CreateKernel}),
            fakecl::joinLines(calls));
  EXPECT_EQ(fakecl::liveObjects(), (std::vector<std::string>{"context 1", "queue 1", "program 1"}));
  EXPECT_EQ(fakecl::misuse(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Scenarios, BuildLogTest, testing::ValuesIn(buildLogCases()),
                         [](const testing::TestParamInfo<BuildLogCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
