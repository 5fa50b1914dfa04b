// The test double's record of calls and the one-line description of each, in which handles are
// named ("mem 2") and info names, flags and device types are spelt as in the standard.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "double_internals.h"

namespace fakecl {
namespace {

// Appends each call, with its result, to one process-wide list in the order made, and turns the
// entries into lines such as "clBuildProgram(program 1) -> -11" when asked. The entry points write
// through internal::record; tests read through calls, callCount and the callLog functions. Text is
// built only on reading, so describe depends wholly on what the entry point put into the
// CallRecord. The list grows until clearCalls empties it, and nothing here locks, so calls and
// reads must not overlap between threads.
std::vector<CallRecord> recorded;

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

// Compares the whole bit field, not single bits: a query for CPU or GPU devices, 2 | 4, is printed
// as "type 6".
std::string deviceTypeName(std::uint64_t type) {
  switch (type) {
    case CL_DEVICE_TYPE_GPU:
      return "GPU";
    case CL_DEVICE_TYPE_ALL:
      return "ALL";
    default:
      return "type " + number(type);
  }
}

// The info names the program asks for, as the standard spells them without their prefix.
struct InfoName {
  Api api;
  std::uint64_t value;
  const char* name;  // cppcheck-suppress unusedStructMember ; read through find_if
};

const InfoName kInfoNames[] = {
    {Api::GetPlatformInfo, CL_PLATFORM_NAME, "NAME"},
    {Api::GetPlatformInfo, CL_PLATFORM_VENDOR, "VENDOR"},
    {Api::GetPlatformInfo, CL_PLATFORM_VERSION, "VERSION"},
    {Api::GetPlatformInfo, CL_PLATFORM_PROFILE, "PROFILE"},
    {Api::GetPlatformInfo, CL_PLATFORM_EXTENSIONS, "EXTENSIONS"},
    {Api::GetDeviceInfo, CL_DEVICE_GLOBAL_MEM_SIZE, "GLOBAL_MEM_SIZE"},
    {Api::GetDeviceInfo, CL_DEVICE_GLOBAL_MEM_CACHE_SIZE, "GLOBAL_MEM_CACHE_SIZE"},
    {Api::GetDeviceInfo, CL_DEVICE_LOCAL_MEM_SIZE, "LOCAL_MEM_SIZE"},
    {Api::GetDeviceInfo, CL_DEVICE_MAX_COMPUTE_UNITS, "MAX_COMPUTE_UNITS"},
    {Api::GetDeviceInfo, CL_DEVICE_MAX_WORK_GROUP_SIZE, "MAX_WORK_GROUP_SIZE"},
    {Api::GetDeviceInfo, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS, "MAX_WORK_ITEM_DIMENSIONS"},
    {Api::GetProgramBuildInfo, CL_PROGRAM_BUILD_LOG, "BUILD_LOG"},
    {Api::GetKernelWorkGroupInfo, CL_KERNEL_WORK_GROUP_SIZE, "WORK_GROUP_SIZE"},
};

// Looks for the pair of query and value, so a device info name passed to clGetPlatformInfo is
// printed as "info" and its number instead of under a misleading name.
std::string infoName(Api api, std::uint64_t value) {
  const auto* found =
      std::find_if(std::begin(kInfoNames), std::end(kInfoNames),
                   [&](const InfoName& info) { return info.api == api && info.value == value; });
  return found != std::end(kInfoNames) ? found->name : "info " + number(value);
}

// Matches the exact flag word. A combination such as CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, 4 |
// 32, is printed as "flags 36", so an added flag shows up in a test's expected log.
std::string flagsName(std::uint64_t flags) {
  switch (flags) {
    case CL_MEM_READ_ONLY:
      return "READ_ONLY";
    case CL_MEM_WRITE_ONLY:
      return "WRITE_ONLY";
    default:
      return "flags " + number(flags);
  }
}

// Turns {1024, 512} into "1024x512". No sizes give an empty text, which is why the caller writes
// "none" itself.
std::string sizes(const std::vector<std::size_t>& values) {
  std::string text;
  for (std::size_t v : values) {
    text += (text.empty() ? "" : "x") + number(v);
  }
  return text;
}

// Reads the value back from the raw bytes of the call, including a call that was refused: the text
// shows what the caller passed, not what the kernel now holds.
std::string argumentValue(const CallRecord& call) {
  if (!call.pointerGiven) {
    return "no value";
  }
  // The index is tested as well as the size because a pointer and a cl_int can be equally wide on
  // a 32-bit build, where the size alone could not tell a buffer from the int.
  if (call.param < internal::kIntArgument && call.size == internal::kHandleBytes &&
      call.bytes.size() == internal::kHandleBytes) {
    cl_mem buffer = nullptr;
    std::memcpy(&buffer, call.bytes.data(), internal::kHandleBytes);
    return handleName(buffer);
  }
  if (call.size == sizeof(cl_int) && call.bytes.size() == sizeof(cl_int)) {
    cl_int value = 0;
    std::memcpy(&value, call.bytes.data(), sizeof value);
    return "int " + std::to_string(value);
  }
  return "size " + number(call.size);
}

// The arguments between the parentheses of a call's description.
std::string arguments(const CallRecord& call) {
  std::string object = handleName(call.object);
  std::string owner = handleName(call.owner);
  // Each case follows the parameter order of the real function, so owner and object change places:
  // clCreateCommandQueue prints the context (owner) before the device (object), while
  // clGetProgramBuildInfo prints the program (object) before the device (owner).
  switch (call.api) {
    case Api::GetPlatformIDs:
      return number(call.param) + ", " + (call.pointerGiven ? "list" : "null");
    case Api::GetPlatformInfo:
    case Api::GetDeviceInfo:
      return object + ", " + infoName(call.api, call.param) + ", " + number(call.size);
    case Api::GetProgramBuildInfo:
    case Api::GetKernelWorkGroupInfo:
      return object + ", " + owner + ", " + infoName(call.api, call.param) + ", " +
             number(call.size);
    case Api::GetDeviceIDs:
      // A query for the number of devices alone asks for no entries.
      return object + ", " + deviceTypeName(call.param) + (call.size == 0 ? ", count" : "");
    case Api::CreateContext:
      // One device is the usual case and is left unsaid; another count, zero included, is spelt
      // out.
      return object + (call.size == 1 ? "" : ", " + number(call.size) + " devices");
    case Api::CreateCommandQueue:
      return owner + ", " + object + ", " + number(call.param);
    case Api::CreateProgramWithSource:
      return owner + ", " + number(call.size);
    case Api::BuildProgram:
      return object + (call.size == 0 ? "" : ", " + number(call.size) + " devices") +
             (call.text.empty() ? "" : ", \"" + call.text + "\"");
    case Api::CreateKernel:
      return owner + ", " + call.text;
    case Api::CreateBuffer:
      return owner + ", " + flagsName(call.param) + ", " + number(call.size) +
             (call.pointerGiven ? ", host pointer" : "");
    case Api::SetKernelArg:
      return object + ", " + number(call.param) + ", " + argumentValue(call);
    case Api::EnqueueWriteBuffer:
    case Api::EnqueueReadBuffer:
      return owner + ", " + object + ", " + (call.param != 0 ? "blocking" : "non-blocking") + ", " +
             number(call.offset) + ", " + number(call.size);
    case Api::EnqueueNDRangeKernel:
      return owner + ", " + object + ", global " +
             (call.global.empty() ? "none" : sizes(call.global)) + ", local " +
             (call.local.empty() ? "none" : sizes(call.local));
    case Api::Finish:
    case Api::ReleaseMemObject:
    case Api::ReleaseKernel:
    case Api::ReleaseProgram:
    case Api::ReleaseCommandQueue:
    case Api::ReleaseContext:
      return object;
  }
  // The switch has no default, so a compiler can warn about an enumerator without a case. Only a
  // value outside the enumeration gets here.
  return "";
}

// Names the calls that return a handle instead of a status. describe prints the outcome of these
// from created, so a new create call has to be added here too.
bool isCreateCall(Api api) {
  return api == Api::CreateContext || api == Api::CreateCommandQueue ||
         api == Api::CreateProgramWithSource || api == Api::CreateKernel ||
         api == Api::CreateBuffer;
}

}  // namespace

namespace internal {

const char* apiName(Api api) {
  // In the order of the enumeration.
  static const char* const kNames[] = {
      "clGetPlatformIDs",
      "clGetPlatformInfo",
      "clGetDeviceIDs",
      "clGetDeviceInfo",
      "clCreateContext",
      "clCreateCommandQueue",
      "clCreateProgramWithSource",
      "clBuildProgram",
      "clGetProgramBuildInfo",
      "clCreateKernel",
      "clGetKernelWorkGroupInfo",
      "clCreateBuffer",
      "clSetKernelArg",
      "clEnqueueWriteBuffer",
      "clEnqueueReadBuffer",
      "clEnqueueNDRangeKernel",
      "clFinish",
      "clReleaseMemObject",
      "clReleaseKernel",
      "clReleaseProgram",
      "clReleaseCommandQueue",
      "clReleaseContext",
  };
  // Stops the build when the counts differ, but cannot see two names swapped. The sum holds only
  // while ReleaseContext is the last enumerator.
  static_assert(std::size(kNames) == static_cast<std::size_t>(Api::ReleaseContext) + 1,
                "one name per entry point");
  return kNames[static_cast<std::size_t>(api)];
}

// Hands the result back so that an entry point can record and return in one statement, which keeps
// the logged result and the returned one the same.
cl_int record(CallRecord call, cl_int result) {
  call.result = result;
  recorded.push_back(std::move(call));
  return result;
}

void clearCalls() {
  recorded.clear();
}

}  // namespace internal

// Gives the live list, not a copy: a further OpenCL call may move the entries, so references and
// iterators into it must not be kept across one.
const std::vector<CallRecord>& calls() {
  return recorded;
}

// Counts failed and refused calls along with the successful ones.
std::size_t callCount(Api api) {
  return static_cast<std::size_t>(
      std::count_if(recorded.begin(), recorded.end(),
                    [api](const CallRecord& call) { return call.api == api; }));
}

std::vector<std::string> callLog(const std::vector<Api>& apis) {
  std::vector<std::string> log;
  for (const CallRecord& call : recorded) {
    // An empty filter selects every call. The lines keep the order in which the calls were made,
    // whatever the order of apis.
    bool wanted = apis.empty();
    for (Api api : apis) {
      wanted = wanted || api == call.api;
    }
    if (wanted) {
      log.push_back(describe(call));
    }
  }
  return log;
}

std::string callLogText(const std::vector<Api>& apis) {
  return joinLines(callLog(apis));
}

// Ends each line with a newline, the last one too; an empty list gives an empty text.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

std::string describe(const CallRecord& call) {
  std::string outcome = std::to_string(call.result);
  if (isCreateCall(call.api)) {
    // A successful create shows its handle alone, as in "-> program 1". Otherwise the handle and
    // the error code both appear, so a null handle is not mistaken for a success.
    outcome = call.created != nullptr && call.result == CL_SUCCESS
                  ? handleName(call.created)
                  : handleName(call.created) + ", " + std::to_string(call.result);
  }
  return std::string(internal::apiName(call.api)) + "(" + arguments(call) + ") -> " + outcome;
}

}  // namespace fakecl
