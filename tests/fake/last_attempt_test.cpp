// The last start-up attempt, which asks for no vendor, against the OpenCL test double: it takes
// the first platform that counts at least one device, so a runtime registered without its
// hardware ahead of a working one does not end the run; with no device anywhere it keeps the
// first platform and fails there as before. The vendor attempts ask no device counts, and the
// counts come after every platform query of the listing, before the "Using" line's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "expected_transcript.h"
#include "program_harness.h"

namespace {

using expected::cat;
using fakecl::Api;
using fakecl::Platform;

const std::vector<Api> kChoiceCalls = {Api::GetPlatformIDs, Api::GetDeviceIDs, Api::CreateContext,
                                       Api::CreateCommandQueue};

std::vector<StartupCase> lastAttemptCases() {
  using namespace expected;
  const std::string run = kFacts + kDimensions + kGoodRun;
  const std::string noDevice = "Error: Cannot get device ID.\n";
  const std::string listError = "Error: Cannot list platforms.\n";
  const Platform emptyAlpha = withoutDevices(alpha());
  const Platform emptyBeta = withoutDevices(beta());
  const Platform emptyNvidia = withoutDevices(nvidia());

  return {
      {"DevicelessFirstPlatformIsPassedOver",
       {emptyAlpha, beta()},
       {},
       count(2) + block(emptyAlpha) + block(beta()) + kNoNvidia + kNoAmd + usingLine(beta()) + run,
       0,
       cat({platformQueries(2),
            platformQueries(2),
            platformQueries(2),
            {deviceCountQuery(1, -1), deviceCountQuery(2, 0)},
            bringUp(2)})},

      // Nothing to prefer: the first platform is tried and reports its missing device.
      {"NoPlatformHasDeviceKeepsFirstAndFails",
       {emptyAlpha, emptyBeta},
       {},
       count(2) + block(emptyAlpha) + block(emptyBeta) + kNoNvidia + kNoAmd +
           usingLine(emptyAlpha) + noDevice + kGiveUp,
       1,
       cat({platformQueries(2),
            platformQueries(2),
            platformQueries(2),
            {deviceCountQuery(1, -1), deviceCountQuery(2, -1),
             "clGetDeviceIDs(platform 1, GPU) -> -1", "clGetDeviceIDs(platform 1, ALL) -> -1"}})},

      // A count query that fails says nothing about a device, so the platform is passed over.
      {"FailedCountQueryCountsAsNoDevice",
       {alpha(), beta()},
       {fakecl::fails(Api::GetDeviceIDs, CL_OUT_OF_HOST_MEMORY, 1)},
       count(2) + block(alpha()) + block(beta()) + kNoNvidia + kNoAmd + usingLine(beta()) + run,
       0,
       cat({platformQueries(2),
            platformQueries(2),
            platformQueries(2),
            {deviceCountQuery(1, -6), deviceCountQuery(2, 0)},
            bringUp(2)})},

      // The NVIDIA attempt still takes its device-less platform and fails without counting;
      // only the last attempt looks for a device, past two platforms without one.
      {"VendorAttemptUnchangedLastAttemptSearches",
       {emptyNvidia, emptyAlpha, beta()},
       {},
       count(3) + block(emptyNvidia) + block(emptyAlpha) + block(beta()) + usingLine(emptyNvidia) +
           noDevice + kNoAmd + usingLine(beta()) + run,
       0,
       cat({platformQueries(3),
            {"clGetDeviceIDs(platform 1, GPU) -> -1", "clGetDeviceIDs(platform 1, ALL) -> -1"},
            platformQueries(3),
            platformQueries(3),
            {deviceCountQuery(1, -1), deviceCountQuery(2, -1), deviceCountQuery(3, 0)},
            bringUp(3)})},

      // Both vendor attempts fail at the list query, so the last attempt lists, then counts.
      {"ListingAttemptCountsAfterTheList",
       {emptyAlpha, beta()},
       {fakecl::fails(Api::GetPlatformIDs, CL_OUT_OF_HOST_MEMORY, 2),
        fakecl::fails(Api::GetPlatformIDs, CL_OUT_OF_HOST_MEMORY, 4)},
       count(2) + listError + count(2) + listError + count(2) + block(emptyAlpha) + block(beta()) +
           usingLine(beta()) + run,
       0,
       cat({{"clGetPlatformIDs(0, null) -> 0", "clGetPlatformIDs(2, list) -> -6"},
            {"clGetPlatformIDs(0, null) -> 0", "clGetPlatformIDs(2, list) -> -6"},
            platformQueries(2),
            {deviceCountQuery(1, -1), deviceCountQuery(2, 0)},
            bringUp(2)})},
  };
}

bool isCountQuery(const fakecl::CallRecord& call) {
  return call.api == Api::GetDeviceIDs && call.size == 0;
}

class LastAttemptTest : public FakeProgramTest, public testing::WithParamInterface<StartupCase> {};

TEST_P(LastAttemptTest, TranscriptStatusAndCalls) {
  expectStartupCase(GetParam(), kChoiceCalls);
}

// The recorded calls themselves: every count query asks for all device types and comes after
// the last platform list query, and after the first of them the only platform query is the
// name for the "Using" line.
TEST_P(LastAttemptTest, CountQueriesFollowTheListingAndPrecedeTheUsingLine) {
  const StartupCase& scenario = GetParam();
  fakecl::scenario.platforms = scenario.platforms;
  fakecl::scenario.faults = scenario.faults;

  runProgramCaptured();

  const std::vector<fakecl::CallRecord>& calls = fakecl::calls();
  std::size_t lastList = 0;
  std::size_t firstCount = calls.size();
  std::size_t counts = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].api == Api::GetPlatformIDs) {
      lastList = i;
    }
    if (isCountQuery(calls[i])) {
      EXPECT_EQ(calls[i].param, CL_DEVICE_TYPE_ALL) << fakecl::describe(calls[i]);
      firstCount = std::min(firstCount, i);
      ++counts;
    }
  }
  ASSERT_GE(counts, 1U);
  EXPECT_GT(firstCount, lastList);
  std::vector<std::string> platformQueriesAfter;
  for (std::size_t i = firstCount; i < calls.size(); ++i) {
    if (calls[i].api == Api::GetPlatformInfo) {
      platformQueriesAfter.push_back(fakecl::describe(calls[i]));
    }
  }
  ASSERT_EQ(platformQueriesAfter.size(), 1U);
  EXPECT_NE(platformQueriesAfter[0].find(", NAME, "), std::string::npos) << platformQueriesAfter[0];
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LastAttemptTest, testing::ValuesIn(lastAttemptCases()),
                         [](const testing::TestParamInfo<StartupCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
