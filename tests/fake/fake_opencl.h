// A test double of the OpenCL C API. It defines every OpenCL entry point the program calls, so a
// test executable links the program's own libraries against it instead of an OpenCL library.
// A test scripts it through the plain record `fakecl::scenario` (platforms, devices, the result
// of any call, build log, kernel limit, whether a launch computes the product, a corrupted
// read-back, how long the device takes), runs the program, and then reads back the recorded
// calls with their key arguments, the objects that were created and never released, and any
// misuse of the API. Handles are small tagged integers ("context 1" is 0x3001) so that a failure
// message names them plainly. The double answers the calls as this program makes them; an
// argument the program never passes (an event, a wait list, a global offset) is not modelled and
// shows up in misuse().
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opencl/cl_api.h"

namespace fakecl {

// The entry points the double defines, in the order they appear in a run.
enum class Api {
  GetPlatformIDs,
  GetPlatformInfo,
  GetDeviceIDs,
  GetDeviceInfo,
  CreateContext,
  CreateCommandQueue,
  CreateProgramWithSource,
  BuildProgram,
  GetProgramBuildInfo,
  CreateKernel,
  GetKernelWorkGroupInfo,
  CreateBuffer,
  SetKernelArg,
  EnqueueWriteBuffer,
  EnqueueReadBuffer,
  EnqueueNDRangeKernel,
  Finish,
  ReleaseMemObject,
  ReleaseKernel,
  ReleaseProgram,
  ReleaseCommandQueue,
  ReleaseContext,
};

// One device of a platform and the facts it reports. The default's global memory and work-group
// size lie beyond 32 bits, so every transcript shows each 64-bit value whole: cut to 32 bits they
// would read 2 GiB and 1024.
struct Device {
  cl_device_type type = CL_DEVICE_TYPE_GPU;
  cl_ulong globalMemSize = 6442450944ULL;  // 6 GiB
  cl_ulong globalMemCacheSize = 262144;
  cl_ulong localMemSize = 49152;
  cl_uint maxComputeUnits = 16;
  std::size_t maxWorkGroupSize = 4294968320ULL;  // 2^32 + 1024
  cl_uint maxWorkItemDimensions = 3;
};

// One platform: its five attributes and its devices, first device first.
struct Platform {
  std::string name;
  std::string vendor;
  std::string version = "OpenCL 1.2 fake";
  std::string profile = "FULL_PROFILE";
  std::string extensions = "cl_khr_icd cl_khr_fp64";
  std::vector<Device> devices = {Device{}};
};

// A scripted result. A call to `api` that matches returns `error` without doing anything else;
// a create call then returns null, so a Fault with CL_SUCCESS is "null handle, no error".
// With handleReturned set (create calls only), the call creates its object as usual and returns
// its handle together with `error`: the object is live until the program releases it.
// With sizeReturned set (info queries only), the query runs as usual but reports that size and
// returns `error`.
struct Fault {
  Api api = Api::GetPlatformIDs;
  unsigned occurrence = 0;  // 1 for the first call to api, 2 for the second...; 0: all
  cl_int error = CL_SUCCESS;
  std::optional<cl_uint> argIndex;  // clSetKernelArg: only the calls for this argument
  bool handleReturned = false;
  std::optional<std::size_t> sizeReturned;
};

// Every call to api (or only its occurrence-th call) returns error.
Fault fails(Api api, cl_int error, unsigned occurrence = 0);
// A create call returns a null handle together with CL_SUCCESS.
Fault returnsNull(Api api, unsigned occurrence = 0);
// A create call returns a new, live handle together with error.
Fault returnsHandleWithError(Api api, cl_int error, unsigned occurrence = 0);
// clSetKernelArg for argument argIndex returns error.
Fault failsArgument(cl_uint argIndex, cl_int error);
// An info query succeeds but reports size as the size of its value.
Fault reportsSize(Api api, std::size_t size);

// "clCreateBuffer call 2 -> -4", "clSetKernelArg argument 1 -> -38", "clGetPlatformInfo reports
// size 8192": a fault as a failure message shows it.
std::string describe(const Fault& fault);

// A platform with the given name and vendor, default attributes and one default GPU.
Platform platform(std::string name, std::string vendor);

// What the double does in the current test. Reset by fakecl::reset().
struct Scenario {
  std::vector<Platform> platforms;
  std::vector<Fault> faults;
  std::string buildLog;                                 // CL_PROGRAM_BUILD_LOG, without its zero
  std::vector<std::string> kernelNames = {"Multiply"};  // kernels a built program holds
  std::size_t kernelWorkGroupSize = 256;                // CL_KERNEL_WORK_GROUP_SIZE
  bool computeProduct = true;  // a launch writes c[i*n+j] = sum_k a[j*n+k] * b[k*n+i]
  std::optional<std::size_t> corruptReadElement;  // this float of a read-back comes back + 1
  // How long clFinish waits, by the steady clock: the time a real device spends on the launch.
  std::chrono::milliseconds finishDelay{0};
};

inline Scenario scenario;

// One call as the double saw it. Which fields a call fills is listed beside each.
struct CallRecord {
  Api api = Api::GetPlatformIDs;
  // platform (info, device query), device (info, context, queue), kernel (arg, launch, limit),
  // program (build, info), buffer (transfers), queue (finish), or the handle released.
  const void* object = nullptr;
  // context (queue, program, buffer), queue (transfers, launch), program (kernel), device
  // (build info, kernel limit).
  const void* owner = nullptr;
  const void* created = nullptr;  // the handle a create call returned
  // device type asked, info name, buffer flags, argument index, blocking flag, properties,
  // work dimensions, platform entries asked.
  std::uint64_t param = 0;
  std::size_t size = 0;             // value size, buffer size, argument size, transfer size, counts
  std::size_t offset = 0;           // transfers
  std::vector<std::size_t> global;  // launch; empty when no global size was given
  std::vector<std::size_t> local;   // launch; empty when no local size was given
  // The platform array, host pointer, argument value or source lengths was non-null.
  bool pointerGiven = false;
  std::string text;                  // program source, kernel name, build options
  std::vector<unsigned char> bytes;  // argument value, data written or read back
  cl_int result = CL_SUCCESS;        // returned, or stored through errcode_ret
};

// Clears the scenario and everything recorded; call it at the start of every test.
void reset();

const std::vector<CallRecord>& calls();
std::size_t callCount(Api api);
// The calls to any of apis (all calls when empty), each described in one line such as
// "clCreateBuffer(context 1, READ_ONLY, 36) -> mem 1".
std::vector<std::string> callLog(const std::vector<Api>& apis = {});
// The same log as one text, a line per call. Compared with EXPECT_EQ, a difference shows as a
// line-by-line diff rather than as two one-line dumps.
std::string callLogText(const std::vector<Api>& apis = {});
// Each line followed by a newline: the form to compare callLogText with.
std::string joinLines(const std::vector<std::string>& lines);
std::string describe(const CallRecord& call);

// Objects created and not released, by kind then creation order ("context 1", "mem 2").
std::vector<std::string> liveObjects();
// Releases of null, unknown or already released handles, uses of released handles, and
// arguments the program is expected to leave out, one line each ("clFinish: queue 1 used after
// release", "clEnqueueReadBuffer: event given").
std::vector<std::string> misuse();

// "platform 1", "device 2.1", "queue 1", "mem 3", "null", or the hexadecimal value.
std::string handleName(const void* handle);
// The handles the double gives out for platform p and its device d, both counted from 0.
cl_platform_id platformHandle(std::size_t p);
cl_device_id deviceHandle(std::size_t p, std::size_t d);

}  // namespace fakecl
