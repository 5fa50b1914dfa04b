// The expected transcript of a scenario, in pieces: the platforms the scenario tests script, the
// text that those platforms and the double's default device make the program print, and the
// calls that close a run. The pieces are written out literally, byte for byte, so a change in
// any printed text shows up as a difference here.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "fake_opencl.h"

namespace expected {

inline fakecl::Platform alpha() {
  return fakecl::platform("Alpha Compute", "Acme Inc.");
}
inline fakecl::Platform beta() {
  return fakecl::platform("Beta Compute", "Bravo Ltd");
}
inline fakecl::Platform nvidia(const std::string& name = "Fake CUDA") {
  return fakecl::platform(name, "NVIDIA Corporation");
}
inline fakecl::Platform amd(const std::string& name = "Fake APP") {
  return fakecl::platform(name, "Advanced Micro Devices, Inc.");
}

// The listing block of a platform with the default version, profile and extensions.
inline std::string block(const fakecl::Platform& p) {
  return "\n"
         "Name      : " +
         p.name +
         "\n"
         "Vendor    : " +
         p.vendor +
         "\n"
         "Version   : OpenCL 1.2 fake\n"
         "Profile   : FULL_PROFILE\n"
         "Extensions: cl_khr_icd\n"
         "            cl_khr_fp64\n";
}

inline std::string count(int platforms) {
  return std::to_string(platforms) + " platforms available.\n";
}

inline std::string usingLine(const fakecl::Platform& p) {
  return "\nUsing " + p.name + " platform.\n\n";
}

// The facts of the double's default device, closed by their empty line.
inline const std::string kFacts =
    "Global memory size      : 6442450944\n"
    "Global memory cache size: 262144\n"
    "Local memory size       : 49152\n"
    "Maximum compute units   : 16\n"
    "Maximum work group size : 4294968320\n"
    "\n";
inline const std::string kDimensions = "Maximum work dimensions supported: 3\n";

inline const std::string kNoNvidia = "Error: Cannot find NVIDIA platform.\n";
inline const std::string kNoAmd = "Error: Cannot find Advanced Micro Devices platform.\n";
inline const std::string kGiveUp = "Error: Cannot initialise OpenCL.\n";

// Start-up on the single platform nvidia(), which the first attempt selects.
inline std::string singleNvidiaStartup() {
  return count(1) + block(nvidia()) + usingLine(nvidia()) + kFacts + kDimensions;
}

// The normalised rest of a run that goes right with the double's default kernel limit.
inline const std::string kGoodRun =
    "Maximum kernel work group size: 256:\n"
    "\n"
    "Clock resolution: <ns> ns\n"
    "\n"
    "Serial: <ms> ms\n"
    "\n"
    "Local work group size: 3 x 3\n"
    "\n"
    "OpenCL: <ms> ms\n"
    "\n"
    " Result matrices are the same :)\n"
    "<matrices; Output_OpenCL: product>\n";

// The releases that close every run that got past start-up: the order releaseOpenCL keeps.
inline const std::vector<std::string> kTeardown = {
    "clReleaseCommandQueue(queue 1) -> 0",
    "clReleaseContext(context 1) -> 0",
    "clReleaseProgram(program 1) -> 0",
    "clReleaseKernel(kernel 1) -> 0",
};

// The given lists, one after the other.
inline std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> lists) {
  std::vector<std::string> joined;
  for (const std::vector<std::string>& list : lists) {
    joined.insert(joined.end(), list.begin(), list.end());
  }
  return joined;
}

// Call-log pieces of start-up, as fakecl::callLog describes the calls.

// One attempt's two platform queries, both succeeding.
inline std::vector<std::string> platformQueries(int platforms) {
  return {"clGetPlatformIDs(0, null) -> 0",
          "clGetPlatformIDs(" + std::to_string(platforms) + ", list) -> 0"};
}

// The last attempt's query of how many devices platform p has.
inline std::string deviceCountQuery(int p, int result) {
  return "clGetDeviceIDs(platform " + std::to_string(p) + ", ALL, count) -> " +
         std::to_string(result);
}

// The GPU of platform p taken, with context and queue created.
inline std::vector<std::string> bringUp(int p, int context = 1, int queue = 1) {
  const std::string device = "device " + std::to_string(p) + ".1";
  const std::string ctx = "context " + std::to_string(context);
  return {"clGetDeviceIDs(platform " + std::to_string(p) + ", GPU) -> 0",
          "clCreateContext(" + device + ") -> " + ctx,
          "clCreateCommandQueue(" + ctx + ", " + device + ", 0) -> queue " + std::to_string(queue)};
}

// The three ways a create call can fail, which the program must take alike: an error code with
// the null handle, the null handle with CL_SUCCESS, and a new handle with an error code, which
// the program must release at once. Each comes with the word its scenario's name takes.
struct CreateFailure {
  std::string name;  // "Fails", "ReturnsNull", "ReturnsHandleWithError"
  fakecl::Fault fault;
};

// The failed call's result as the call log shows it, for a call that makes handle when it
// works: "null, -6", "null, 0", "mem 2, -4".
inline std::string logged(const CreateFailure& failure, const std::string& handle) {
  return (failure.fault.handleReturned ? handle : "null") + ", " +
         std::to_string(failure.fault.error);
}

// The release of the refused handle that must follow the failed call when it returned one,
// such as {"clReleaseMemObject(mem 2) -> 0"}; nothing for the null forms.
inline std::vector<std::string> refusedRelease(const CreateFailure& failure,
                                               const std::string& releaseCall,
                                               const std::string& handle) {
  if (!failure.fault.handleReturned) {
    return {};
  }
  return {releaseCall + "(" + handle + ") -> 0"};
}

// The serial of the next handle of the failed call's kind: the handle form used one up.
inline int nextSerial(const CreateFailure& failure, int serial) {
  return failure.fault.handleReturned ? serial + 1 : serial;
}

// Appends to cases the row that row makes of each form, for the occurrence-th call to api (0:
// every call), failing with error in the first and the last form.
template <typename Case, typename Row>
void addCreateFailureRows(std::vector<Case>& cases, fakecl::Api api, cl_int error,
                          unsigned occurrence, Row row) {
  const std::vector<CreateFailure> failures = {
      {"Fails", fakecl::fails(api, error, occurrence)},
      {"ReturnsNull", fakecl::returnsNull(api, occurrence)},
      {"ReturnsHandleWithError", fakecl::returnsHandleWithError(api, error, occurrence)}};
  std::transform(failures.begin(), failures.end(), std::back_inserter(cases), row);
}

// The platform with no device at all.
inline fakecl::Platform withoutDevices(fakecl::Platform p) {
  p.devices.clear();
  return p;
}

}  // namespace expected
