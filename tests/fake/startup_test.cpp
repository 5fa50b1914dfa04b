// Start-up scenarios against the OpenCL test double: the platform count and list queries, the
// vendor preference over the three attempts, device, context and queue failures with the next
// attempt, the platform and device report, and what each path leaves alive. Every case asserts
// the whole transcript, the exit status and the platform, device, context and queue calls.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "expected_transcript.h"
#include "program_harness.h"

namespace {

using expected::cat;
using fakecl::Api;
using fakecl::Platform;

// The call log is filtered to these six Apis before it is compared, so the expected call lists
// name nothing else. Faults on GetPlatformInfo and GetDeviceInfo therefore show only in the
// transcript. Adding an Api here means adding its calls to each case whose run makes them.
const std::vector<Api> kStartupCalls = {Api::GetPlatformIDs,      Api::GetDeviceIDs,
                                        Api::CreateContext,       Api::CreateCommandQueue,
                                        Api::ReleaseCommandQueue, Api::ReleaseContext};

// The log of an attempt that stops at the count query. The argument is the status the call
// returns, not the number of platforms: countQuery(0) is a query that succeeds and finds none,
// while -1001 and -6 are the scripted error codes.
std::vector<std::string> countQuery(int result) {
  return {"clGetPlatformIDs(0, null) -> " + std::to_string(result)};
}

// The device count query of the last attempt, which finds platform p's device.
std::vector<std::string> countsDevices(int p) {
  // Only cases that fall back to the first platform expect this line, ahead of the GPU query. An
  // attempt that chose its platform by vendor goes straight to the GPU query, so its expected
  // calls leave this one out.
  return {expected::deviceCountQuery(p, 0)};
}

std::vector<std::string> teardown(int context = 1, int queue = 1) {
  return {"clReleaseCommandQueue(queue " + std::to_string(queue) + ") -> 0",
          "clReleaseContext(context " + std::to_string(context) + ") -> 0"};
}

// All three memory sizes of this device lie beyond 32 bits, as the default device's global memory
// and work-group size do, so no 64-bit fact can pass through 32 bits unseen.
fakecl::Device cpu() {
  fakecl::Device device;
  // The type makes the query for a GPU answer -1, so the program has to ask again for devices of
  // any type to find this one.
  device.type = CL_DEVICE_TYPE_CPU;
  // This is 2^34, so its low 32 bits are zero: cut to 32 bits it would print 0, the same as a
  // query that failed.
  device.globalMemSize = 17179869184ULL;      // 16 GiB
  // Cut to 32 bits this would print 1048576, the 1 MiB left over after 4294967296.
  device.globalMemCacheSize = 4296015872ULL;  // 4 GiB + 1 MiB
  // Cut to 32 bits this would print 32768, a believable local memory size, so only the exact
  // comparison of the transcript would tell.
  device.localMemSize = 4295000064ULL;        // 4 GiB + 32 KiB
  device.maxComputeUnits = 8;
  device.maxWorkGroupSize = 8192;
  // Has to agree with kDimensions: the CPU-only case spells out the five facts above but reuses
  // that shared line for the dimensions.
  device.maxWorkItemDimensions = 3;
  return device;
}

std::vector<StartupCase> startupCases() {
  using namespace expected;
  const std::string run = kFacts + kDimensions + kGoodRun;
  const std::string contextError = "Error: Failed to create a compute context.\n";
  const std::string queueError = "Error: Failed to create a command queue.\n";

  Platform cpuOnly = alpha();
  cpuOnly.devices = {cpu()};
  Platform cpuThenGpu = alpha();
  cpuThenGpu.devices = {cpu(), fakecl::Device{}};

  Platform trailingSpace = alpha();
  trailingSpace.extensions = "cl_khr_icd cl_khr_fp64 ";
  Platform noExtensions = beta();
  noExtensions.extensions = "";

  // The attribute buffer holds 4096 bytes: 4095 characters and the zero fit, 4096 do not.
  Platform oversized = alpha();
  oversized.name = std::string(4096, 'N');
  oversized.vendor = std::string(4095, 'v');
  oversized.version = std::string(5000, 'x');

  std::vector<StartupCase> cases = {
      {"IcdFindsNoVendor",
       {alpha()},
       {fakecl::fails(Api::GetPlatformIDs, CL_PLATFORM_NOT_FOUND_KHR)},
       "Error: Vendor ICD problem - cannot find platforms.\n"
       "Error: Vendor ICD problem - cannot find platforms.\n"
       "Error: Vendor ICD problem - cannot find platforms.\n" +
           kGiveUp,
       1,
       cat({countQuery(-1001), countQuery(-1001), countQuery(-1001)})},

      {"CountQueryFails",
       {alpha()},
       {fakecl::fails(Api::GetPlatformIDs, CL_OUT_OF_HOST_MEMORY)},
       "Error: Cannot find platforms.\n"
       "Error: Cannot find platforms.\n"
       "Error: Cannot find platforms.\n" +
           kGiveUp,
       1,
       cat({countQuery(-6), countQuery(-6), countQuery(-6)})},

      {"NoPlatforms",
       {},
       {},
       "Error: No platforms available.\n"
       "Error: No platforms available.\n"
       "Error: No platforms available.\n" +
           kGiveUp,
       1,
       cat({countQuery(0), countQuery(0), countQuery(0)})},

      // The failed list query leaves the platforms unlisted, so the next attempt lists them.
      {"ListQueryFailsAndNextAttemptLists",
       {alpha()},
       {fakecl::fails(Api::GetPlatformIDs, CL_OUT_OF_HOST_MEMORY, 2)},
       count(1) + "Error: Cannot list platforms.\n" + count(1) + block(alpha()) + kNoAmd +
           usingLine(alpha()) + run,
       0,
       cat({{"clGetPlatformIDs(0, null) -> 0", "clGetPlatformIDs(1, list) -> -6"},
            platformQueries(1),
            platformQueries(1),
            countsDevices(1),
            bringUp(1),
            teardown()})},

      {"NeitherVendorUsesFirstPlatform",
       {alpha(), beta()},
       {},
       count(2) + block(alpha()) + block(beta()) + kNoNvidia + kNoAmd + usingLine(alpha()) + run,
       0,
       cat({platformQueries(2), platformQueries(2), platformQueries(2), countsDevices(1),
            bringUp(1), teardown()})},

      {"NvidiaAfterAnotherPlatform",
       {alpha(), nvidia()},
       {},
       count(2) + block(alpha()) + block(nvidia()) + usingLine(nvidia()) + run,
       0,
       cat({platformQueries(2), bringUp(2), teardown()})},

      // Selected while listing: the later of the two matches wins.
      {"LaterOfTwoNvidiaPlatforms",
       {nvidia("Fake CUDA A"), nvidia("Fake CUDA B")},
       {},
       count(2) + block(nvidia("Fake CUDA A")) + block(nvidia("Fake CUDA B")) +
           usingLine(nvidia("Fake CUDA B")) + run,
       0,
       cat({platformQueries(2), bringUp(2), teardown()})},

      // Selected on a quiet attempt: the later match wins there too.
      {"LaterOfTwoAmdPlatforms",
       {amd("Fake APP A"), amd("Fake APP B"), alpha()},
       {},
       count(3) + block(amd("Fake APP A")) + block(amd("Fake APP B")) + block(alpha()) + kNoNvidia +
           usingLine(amd("Fake APP B")) + run,
       0,
       cat({platformQueries(3), platformQueries(3), bringUp(2), teardown()})},

      {"LowerCaseVendorDoesNotMatch",
       {alpha(), fakecl::platform("Fake cuda", "nvidia corporation")},
       {},
       count(2) + block(alpha()) + block(fakecl::platform("Fake cuda", "nvidia corporation")) +
           kNoNvidia + kNoAmd + usingLine(alpha()) + run,
       0,
       cat({platformQueries(2), platformQueries(2), platformQueries(2), countsDevices(1),
            bringUp(1), teardown()})},

      {"NoDeviceTriesNextVendor",
       {withoutDevices(nvidia()), amd()},
       {},
       count(2) + block(nvidia()) + block(amd()) + usingLine(nvidia()) +
           "Error: Cannot get device ID.\n" + usingLine(amd()) + run,
       0,
       cat({platformQueries(2),
            {"clGetDeviceIDs(platform 1, GPU) -> -1", "clGetDeviceIDs(platform 1, ALL) -> -1"},
            platformQueries(2),
            bringUp(2),
            teardown()})},

      // The only NVIDIA platform is also the first, so the last attempt tries it again.
      {"OnlyNvidiaIsFirstAndFailsTwice",
       {nvidia(), alpha()},
       {fakecl::fails(Api::CreateCommandQueue, CL_OUT_OF_RESOURCES)},
       count(2) + block(nvidia()) + block(alpha()) + usingLine(nvidia()) + kFacts + queueError +
           kNoAmd + usingLine(nvidia()) + kFacts + queueError + kGiveUp,
       1,
       cat({platformQueries(2),
            {"clGetDeviceIDs(platform 1, GPU) -> 0", "clCreateContext(device 1.1) -> context 1",
             "clCreateCommandQueue(context 1, device 1.1, 0) -> null, -5",
             "clReleaseContext(context 1) -> 0"},
            platformQueries(2),
            platformQueries(2),
            countsDevices(1),
            {"clGetDeviceIDs(platform 1, GPU) -> 0", "clCreateContext(device 1.1) -> context 2",
             "clCreateCommandQueue(context 2, device 1.1, 0) -> null, -5",
             "clReleaseContext(context 2) -> 0"}})},

      {"CpuOnlyPlatformFallsBackSilently",
       {cpuOnly},
       {},
       count(1) + block(cpuOnly) + kNoNvidia + kNoAmd + usingLine(cpuOnly) +
           "Global memory size      : 17179869184\n"
           "Global memory cache size: 4296015872\n"
           "Local memory size       : 4295000064\n"
           "Maximum compute units   : 8\n"
           "Maximum work group size : 8192\n"
           "\n" +
           kDimensions + kGoodRun,
       0,
       cat({platformQueries(1),
            platformQueries(1),
            platformQueries(1),
            countsDevices(1),
            {"clGetDeviceIDs(platform 1, GPU) -> -1", "clGetDeviceIDs(platform 1, ALL) -> 0",
             "clCreateContext(device 1.1) -> context 1",
             "clCreateCommandQueue(context 1, device 1.1, 0) -> queue 1"},
            teardown()})},

      // The GPU is asked for first, so the CPU listed before it is passed over.
      {"GpuPreferredOverEarlierCpu",
       {cpuThenGpu},
       {},
       count(1) + block(cpuThenGpu) + kNoNvidia + kNoAmd + usingLine(cpuThenGpu) + run,
       0,
       cat({platformQueries(1),
            platformQueries(1),
            platformQueries(1),
            countsDevices(1),
            {"clGetDeviceIDs(platform 1, GPU) -> 0", "clCreateContext(device 1.2) -> context 1",
             "clCreateCommandQueue(context 1, device 1.2, 0) -> queue 1"},
            teardown()})},

      {"ExtensionListsEndingInSpaceAndEmpty",
       {trailingSpace, noExtensions},
       {},
       count(2) +
           "\n"
           "Name      : Alpha Compute\n"
           "Vendor    : Acme Inc.\n"
           "Version   : OpenCL 1.2 fake\n"
           "Profile   : FULL_PROFILE\n"
           "Extensions: cl_khr_icd\n"
           "            cl_khr_fp64\n"
           "            \n"
           "\n"
           "Name      : Beta Compute\n"
           "Vendor    : Bravo Ltd\n"
           "Version   : OpenCL 1.2 fake\n"
           "Profile   : FULL_PROFILE\n"
           "Extensions: \n" +
           kNoNvidia + kNoAmd + usingLine(alpha()) + run,
       0,
       cat({platformQueries(2), platformQueries(2), platformQueries(2), countsDevices(1),
            bringUp(1), teardown()})},

      // What an attribute that does not fit shows is empty, never what the buffer held before.
      {"AttributesTooLongForTheBufferPrintEmpty",
       {oversized},
       {},
       count(1) +
           "\n"
           "Name      : \n"
           "Vendor    : " +
           std::string(4095, 'v') +
           "\n"
           "Version   : \n"
           "Profile   : FULL_PROFILE\n"
           "Extensions: cl_khr_icd\n"
           "            cl_khr_fp64\n" +
           kNoNvidia + kNoAmd + "\nUsing  platform.\n\n" + run,
       0,
       cat({platformQueries(1), platformQueries(1), platformQueries(1), countsDevices(1),
            bringUp(1), teardown()})},

      // A runtime that claims success with a size beyond the buffer is not believed.
      {"AttributeSizesReportedBeyondTheBuffer",
       {alpha()},
       {fakecl::reportsSize(Api::GetPlatformInfo, 8192)},
       count(1) +
           "\n"
           "Name      : \n"
           "Vendor    : \n"
           "Version   : \n"
           "Profile   : \n"
           "Extensions: \n" +
           kNoNvidia + kNoAmd + "\nUsing  platform.\n\n" + run,
       0,
       cat({platformQueries(1), platformQueries(1), platformQueries(1), countsDevices(1),
            bringUp(1), teardown()})},

      {"DeviceFactQueriesFailingPrintZero",
       {nvidia()},
       {fakecl::fails(Api::GetDeviceInfo, CL_INVALID_DEVICE)},
       count(1) + block(nvidia()) + usingLine(nvidia()) +
           "Global memory size      : 0\n"
           "Global memory cache size: 0\n"
           "Local memory size       : 0\n"
           "Maximum compute units   : 0\n"
           "Maximum work group size : 0\n"
           "\n"
           "Maximum work dimensions supported: 0\n" +
           kGoodRun,
       0,
       cat({platformQueries(1), bringUp(1), teardown()})},
  };

  // The NVIDIA attempt fails at its context or its queue, in each form, and the AMD attempt
  // runs; a handle that came with the error is released at once, and a queue that failed takes
  // the context made for it along.
  const std::string nvidiaThenAmd =
      count(2) + block(nvidia()) + block(amd()) + usingLine(nvidia()) + kFacts;
  const std::string contextFailed = nvidiaThenAmd + contextError + usingLine(amd()) + run;
  const std::string queueFailed = nvidiaThenAmd + queueError + usingLine(amd()) + run;
  addCreateFailureRows(
      cases, Api::CreateContext, CL_OUT_OF_HOST_MEMORY, 1, [&](const CreateFailure& failure) {
        const int context = nextSerial(failure, 1);
        return StartupCase{"Context" + failure.name + "TriesNextVendor",
                           {nvidia(), amd()},
                           {failure.fault},
                           contextFailed,
                           0,
                           cat({platformQueries(2),
                                {"clGetDeviceIDs(platform 1, GPU) -> 0",
                                 "clCreateContext(device 1.1) -> " + logged(failure, "context 1")},
                                refusedRelease(failure, "clReleaseContext", "context 1"),
                                platformQueries(2),
                                bringUp(2, context),
                                teardown(context)})};
      });
  addCreateFailureRows(
      cases, Api::CreateCommandQueue, CL_OUT_OF_RESOURCES, 1, [&](const CreateFailure& failure) {
        const int queue = nextSerial(failure, 1);
        return StartupCase{"Queue" + failure.name + "ReleasesContext",
                           {nvidia(), amd()},
                           {failure.fault},
                           queueFailed,
                           0,
                           cat({platformQueries(2),
                                {"clGetDeviceIDs(platform 1, GPU) -> 0",
                                 "clCreateContext(device 1.1) -> context 1",
                                 "clCreateCommandQueue(context 1, device 1.1, 0) -> " +
                                     logged(failure, "queue 1")},
                                refusedRelease(failure, "clReleaseCommandQueue", "queue 1"),
                                {"clReleaseContext(context 1) -> 0"},
                                platformQueries(2),
                                bringUp(2, 2, queue),
                                teardown(2, queue)})};
      });
  return cases;
}

// WithParamInterface adds only GetParam(). TestWithParam would bring in a second testing::Test
// base beside the one FakeProgramTest already has.
class StartupTest : public FakeProgramTest, public testing::WithParamInterface<StartupCase> {};

// Misuse of the API fails every fake test in the fixture's TearDown.
TEST_P(StartupTest, TranscriptStatusCallsAndLifetimes) {
  // SetUp has reset the double by now, so the platforms and faults scripted in this call are the
  // only ones in force. The checks inside are EXPECTs, so one failing run reports transcript,
  // status, calls and leftover objects together.
  expectStartupCase(GetParam(), kStartupCalls);
}

// GoogleTest calls startupCases() while registering the tests, before any fixture is set up. The
// cases must therefore be plain values that do not depend on the double's scenario or on the
// scratch folder.
INSTANTIATE_TEST_SUITE_P(Scenarios, StartupTest, testing::ValuesIn(startupCases()),
                         [](const testing::TestParamInfo<StartupCase>& info) {
                           // The case name becomes the last part of the test's name, as in
                           // Scenarios/StartupTest.TranscriptStatusCallsAndLifetimes/NoPlatforms.
                           // GoogleTest requires these names to be unique and not empty, and to
                           // hold only letters, digits and underscores, so a name with a space or
                           // hyphen would stop the test program at registration.
                           return std::string(info.param.name);
                         });

}  // namespace
