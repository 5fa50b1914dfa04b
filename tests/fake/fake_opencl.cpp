// The OpenCL entry points of the test double, its object table and its call record. Each entry
// point counts the call, applies a scripted fault if one matches, and otherwise checks its
// arguments the way the standard asks (unknown handles, sizes that do not fit, unset kernel
// arguments, a local size the kernel does not allow), so a program that relies on anything the
// standard does not promise fails here as it would on some real runtime.
#include "fake_opencl.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace fakecl {
namespace {

// A handle is kind << 12 | serial. Platforms and devices come from the scenario; the other
// kinds are created objects with a serial counted per kind from 1.
enum class Kind : unsigned { Platform = 1, Device, Context, Queue, Program, Kernel, Mem };
// The low 12 bits carry the serial and the bits above carry the kind, so mem 2 is 7 << 12 | 2 =
// 0x7002 and context 1 is 0x3001. Serials must stay at or below 4095, since a larger one would
// spill into the kind bits.
constexpr unsigned kKindShift = 12;
constexpr std::uintptr_t kSerialMask = (std::uintptr_t{1} << kKindShift) - 1;

// The double knows one kernel signature, the project's Multiply: three buffers and an int.
constexpr cl_uint kKernelArgumentCount = 4;
// Indices below this one are the buffers and this one is the matrix order. clSetKernelArg,
// argumentValue and runMultiply all rely on that split, so a change of signature has to reach all
// three.
constexpr cl_uint kIntArgument = 3;

// One struct serves all created kinds, and each kind uses just its own fields. An entry stays in
// the table after release with alive set to false, which is how a stale handle is told apart from
// one that was never created.
struct Object {
  Kind kind = Kind::Context;
  bool alive = true;
  // The length is the buffer's size, and the bounds checks for transfers and for the product are
  // made against it.
  std::vector<unsigned char> bytes;                    // buffer contents
  cl_mem_flags flags = 0;                              // buffer
  // Set by clBuildProgram; clCreateKernel refuses the program until then.
  bool built = false;                                  // program
  // Keyed by argument index. clSetKernelArg accepts indices 0 to 3 only, so a map size of four
  // means that each argument has been bound at least once.
  std::map<cl_uint, std::vector<unsigned char>> args;  // kernel: bound values
};

// Everything the double remembers between calls. What it should answer lives apart from this, in
// scenario, and reset() replaces both together.
struct State {
  std::vector<CallRecord> calls;
  // Counts calls as they start, including those that a fault then stops; scriptedFault compares
  // these numbers with a fault's occurrence.
  std::map<Api, unsigned> callCounts;
  // Ordered by handle value, hence by kind and then by serial. liveObjects() lists in this order,
  // so its output is stable from run to run.
  std::map<std::uintptr_t, Object> objects;  // created objects, by handle value
  std::map<Kind, unsigned> serials;
  std::vector<std::string> misuse;
};

// The one instance behind all entry points. It has no lock, so calls must come from one thread at
// a time.
State state;

// OpenCL handles are pointers to opaque structs, so each handle type converts to const void* and
// this one function covers them all.
std::uintptr_t valueOf(const void* handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

// Reads the bits without checking them: a pointer that did not come from makeHandle can give a
// value that matches no enumerator, and callers have to cope with that.
Kind kindOf(std::uintptr_t value) {
  return static_cast<Kind>(value >> kKindShift);
}

// The parts are joined with OR, not checked, so serial must fit in the low 12 bits. Queue 1
// becomes 4 << 12 | 1 = 0x4001.
template <typename Handle>
Handle makeHandle(Kind kind, std::uintptr_t serial) {
  // The program treats handles as opaque; these are never dereferenced.
  return reinterpret_cast<Handle>(  // NOLINT(performance-no-int-to-ptr)
      (static_cast<std::uintptr_t>(kind) << kKindShift) | serial);
}

const char* apiName(Api api) {
  switch (api) {
    case Api::GetPlatformIDs:
      return "clGetPlatformIDs";
    case Api::GetPlatformInfo:
      return "clGetPlatformInfo";
    case Api::GetDeviceIDs:
      return "clGetDeviceIDs";
    case Api::GetDeviceInfo:
      return "clGetDeviceInfo";
    case Api::CreateContext:
      return "clCreateContext";
    case Api::CreateCommandQueue:
      return "clCreateCommandQueue";
    case Api::CreateProgramWithSource:
      return "clCreateProgramWithSource";
    case Api::BuildProgram:
      return "clBuildProgram";
    case Api::GetProgramBuildInfo:
      return "clGetProgramBuildInfo";
    case Api::CreateKernel:
      return "clCreateKernel";
    case Api::GetKernelWorkGroupInfo:
      return "clGetKernelWorkGroupInfo";
    case Api::CreateBuffer:
      return "clCreateBuffer";
    case Api::SetKernelArg:
      return "clSetKernelArg";
    case Api::EnqueueWriteBuffer:
      return "clEnqueueWriteBuffer";
    case Api::EnqueueReadBuffer:
      return "clEnqueueReadBuffer";
    case Api::EnqueueNDRangeKernel:
      return "clEnqueueNDRangeKernel";
    case Api::Finish:
      return "clFinish";
    case Api::ReleaseMemObject:
      return "clReleaseMemObject";
    case Api::ReleaseKernel:
      return "clReleaseKernel";
    case Api::ReleaseProgram:
      return "clReleaseProgram";
    case Api::ReleaseCommandQueue:
      return "clReleaseCommandQueue";
    case Api::ReleaseContext:
      return "clReleaseContext";
  }
  // Reached only for a value outside the enumeration. The switch has no default, so a compiler
  // that warns about unhandled enumerators can point at a newly added Api.
  return "cl?";
}

// Counts the call and returns the first fault scripted for it, if any.
const Fault* scriptedFault(Api api, std::optional<cl_uint> argIndex = std::nullopt) {
  // Occurrences count from 1, and the count goes up before any matching, so an entry point must
  // call this exactly once per call. Asking twice would shift the occurrence numbers of all later
  // calls to that API.
  const unsigned occurrence = ++state.callCounts[api];
  // List order decides: when two faults match the same call, the earlier one wins. An occurrence
  // of 0 matches each call.
  for (const Fault& fault : scenario.faults) {
    if (fault.api != api || (fault.occurrence != 0 && fault.occurrence != occurrence)) {
      continue;
    }
    // The occurrence counts all clSetKernelArg calls, not those for one index. A fault with
    // occurrence 2 and index 3 fires only if the second call overall is the one that sets argument
    // 3.
    if (fault.argIndex && (!argIndex || *fault.argIndex != *argIndex)) {
      continue;
    }
    // Points into scenario.faults, so it holds only while that list is unchanged; entry points use
    // it within the same call.
    return &fault;
  }
  return nullptr;
}

// Every return path of an entry point ends here, which gives one record per call with its final
// result. The record is taken by value so that callers can move it in.
cl_int finish(CallRecord call, cl_int result) {
  call.result = result;
  state.calls.push_back(std::move(call));
  return result;
}

// The create calls report through two channels, the handle and the optional error code, and both
// are set here along with the record. A null handle together with CL_SUCCESS is allowed, which is
// what a returnsNull fault produces.
template <typename Handle>
Handle finishCreate(CallRecord call, Handle handle, cl_int error, cl_int* errcodeRet) {
  if (errcodeRet != nullptr) {
    *errcodeRet = error;
  }
  call.created = handle;
  finish(std::move(call), error);
  return handle;
}

// Serials start at 1, because a new map entry is zero and is incremented before use, and they are
// not reused after a release. An old handle therefore cannot come to mean a newer object until
// reset() restarts the counters.
template <typename Handle>
Handle createObject(Kind kind, Object object = Object{}) {
  const auto serial = static_cast<std::uintptr_t>(++state.serials[kind]);
  auto handle = makeHandle<Handle>(kind, serial);
  // Set here for each object, so a caller that passes prepared contents, as clCreateBuffer does,
  // need not fill in the kind.
  object.kind = kind;
  state.objects[valueOf(handle)] = std::move(object);
  return handle;
}

// The live created object behind handle, or null. A released or unknown non-null handle is
// misuse: the standard leaves the outcome of such a call undefined.
Object* findObject(const void* handle, Kind kind, Api api) {
  // Null is an ordinary argument error, so it leaves no misuse entry and the caller picks the
  // matching error code. Callers that do object to null, such as release, add their own entry.
  if (handle == nullptr) {
    return nullptr;
  }
  const auto found = state.objects.find(valueOf(handle));
  // The kind test catches a real handle in the wrong place: a queue passed as a context is found
  // in the table but still reported as unknown.
  if (found == state.objects.end() || found->second.kind != kind) {
    state.misuse.push_back(std::string(apiName(api)) + ": unknown handle " + handleName(handle));
    return nullptr;
  }
  if (!found->second.alive) {
    state.misuse.push_back(std::string(apiName(api)) + ": " + handleName(handle) +
                           " used after release");
    return nullptr;
  }
  // The pointer outlives later insertions, because std::map does not move its elements and entries
  // are erased only by reset().
  return &found->second;
}

// Platforms are looked up in the scenario, not in the object table, so a bad handle gives null
// without a misuse entry.
const Platform* findPlatform(cl_platform_id handle) {
  const std::uintptr_t value = valueOf(handle);
  const std::uintptr_t serial = value & kSerialMask;
  // A serial of 0 has to be refused before the subtraction below, which would otherwise wrap to a
  // huge index.
  if (handle == nullptr || kindOf(value) != Kind::Platform || serial == 0 ||
      serial > scenario.platforms.size()) {
    return nullptr;
  }
  return &scenario.platforms[serial - 1];
}

// The serial holds two numbers: the low four bits are the device and the bits above them the
// platform, both counted from 1. For 0x2012 the serial is 0x012, so platform 1 and device 2, which
// is platforms[0].devices[1].
const Device* findDevice(const void* handle) {
  const std::uintptr_t value = valueOf(handle);
  const std::uintptr_t platform = (value & kSerialMask) >> 4;
  const std::uintptr_t device = value & 0xF;
  // The order matters: platform is checked against its range before it is used to index the
  // platform list for the device count.
  if (handle == nullptr || kindOf(value) != Kind::Device || platform == 0 ||
      platform > scenario.platforms.size() || device == 0 ||
      device > scenario.platforms[platform - 1].devices.size()) {
    return nullptr;
  }
  return &scenario.platforms[platform - 1].devices[device - 1];
}

// The standard's info-query contract: the size is always reported; a value that does not fit
// the caller's block is not written and the call fails.
cl_int copyInfo(const void* value, std::size_t valueSize, std::size_t capacity, void* destination,
                std::size_t* sizeRet) {
  // Written before the capacity check, so a caller whose block is too small still learns the size
  // it needs.
  if (sizeRet != nullptr) {
    *sizeRet = valueSize;
  }
  // No destination means a size query, which succeeds whatever the capacity says.
  if (destination == nullptr) {
    return CL_SUCCESS;
  }
  // The text "Fake" needs 5 bytes with its terminator; with a capacity of 4 the call fails, the
  // block is left untouched and the reported size is 5.
  if (capacity < valueSize) {
    return CL_INVALID_VALUE;
  }
  std::memcpy(destination, value, valueSize);
  return CL_SUCCESS;
}

// The terminator is part of the reported size, as the standard has it for strings, so an empty
// text reports 1 rather than 0.
cl_int copyText(const std::string& text, std::size_t capacity, void* destination,
                std::size_t* sizeRet) {
  return copyInfo(text.c_str(), text.size() + 1, capacity, destination, sizeRet);
}

// An info query with a size-reporting fault: the query has run; the fault decides the rest.
cl_int applySizeFault(const Fault* fault, cl_int result, std::size_t* sizeRet) {
  // Runs after the copy, so the caller's block may hold the true value while the size and the
  // error code come from the fault. The query's own result is dropped once a fault is present.
  if (fault == nullptr) {
    return result;
  }
  if (sizeRet != nullptr && fault->sizeReturned) {
    *sizeRet = *fault->sizeReturned;
  }
  return fault->error;
}

// Separates the two ways a fault acts on an info query. Without a size it replaces the call before
// any check; with a size the query runs first and applySizeFault alters the outcome. An argument
// error in between returns early, and the size fault then has no effect.
bool plainFault(const Fault* fault) {
  return fault != nullptr && !fault->sizeReturned;
}

// Returns null for an argument that is unset, was bound without a value or has the wrong length.
// The handle is stored as raw bytes, so it is copied out rather than read through a cast pointer.
cl_mem boundBuffer(const Object& kernel, cl_uint index) {
  const auto arg = kernel.args.find(index);
  cl_mem buffer = nullptr;
  if (arg != kernel.args.end() && arg->second.size() == sizeof buffer) {
    std::memcpy(&buffer, arg->second.data(), sizeof buffer);
  }
  return buffer;
}

// Bytes beyond the last whole float are dropped: 10 bytes give 2 values.
std::vector<float> floatsOf(const std::vector<unsigned char>& bytes) {
  std::vector<float> values(bytes.size() / sizeof(float));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!values.empty()) {
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  }
  return values;
}

// Runs Multiply over global[0] x global[1] on the bound buffers.
cl_int runMultiply(const Object& kernel, std::size_t columns, std::size_t rows) {
  // All three lookups run before the test, so each buffer released since it was bound gets its own
  // misuse entry instead of only the first.
  Object* a = findObject(boundBuffer(kernel, 0), Kind::Mem, Api::EnqueueNDRangeKernel);
  Object* b = findObject(boundBuffer(kernel, 1), Kind::Mem, Api::EnqueueNDRangeKernel);
  Object* c = findObject(boundBuffer(kernel, 2), Kind::Mem, Api::EnqueueNDRangeKernel);
  if (a == nullptr || b == nullptr || c == nullptr) {
    return CL_INVALID_KERNEL_ARGS;
  }
  // With the product switched off, the run still checks its buffers and succeeds, but the result
  // buffer keeps its earlier contents.
  if (!scenario.computeProduct) {
    return CL_SUCCESS;
  }
  std::int32_t n = 0;
  // at() relies on the caller having found all four arguments bound, and clSetKernelArg has
  // already made sure that this one is exactly as long as an int.
  std::memcpy(&n, kernel.args.at(kIntArgument).data(), sizeof n);
  // An order of zero or less does no work. The test must come before the cast below, which would
  // turn -1 into a huge size.
  if (n <= 0) {
    return CL_SUCCESS;
  }
  const auto order = static_cast<std::size_t>(n);
  // With a 64-bit size_t this cannot overflow: the largest int, 2147483647, squared and times 4
  // stays just below 2 to the 64th.
  const std::size_t need = order * order * sizeof(float);
  // A real kernel would read or write out of bounds here; the double refuses instead.
  if (a->bytes.size() < need || b->bytes.size() < need || c->bytes.size() < need ||
      columns > order || rows > order) {
    return CL_OUT_OF_RESOURCES;
  }
  // The inputs are copied before anything is written, so the sums do not change midway even if the
  // result buffer is also bound as an input.
  const std::vector<float> av = floatsOf(a->bytes);
  const std::vector<float> bv = floatsOf(b->bytes);
  // i runs over global[0] and picks the column of b, j runs over global[1] and picks the row of a,
  // and the sum goes to element i * order + j. With order 2, a = 1 2 3 4 and b = 5 6 7 8, element
  // 0 is 1*5 + 2*7 = 19, element 1 is 3*5 + 4*7 = 43, and the buffer ends as 19 43 22 50.
  for (std::size_t i = 0; i < columns; ++i) {
    for (std::size_t j = 0; j < rows; ++j) {
      float sum = 0;
      for (std::size_t k = 0; k < order; ++k) {
        sum += av[j * order + k] * bv[k * order + i];
      }
      // Only the elements within the global range are written; if the range is smaller than the
      // order, the rest keep their old contents.
      std::memcpy(c->bytes.data() + (i * order + j) * sizeof(float), &sum, sizeof sum);
    }
  }
  return CL_SUCCESS;
}

// Shared body of the five release calls. The first successful release ends the object, as no
// reference count is kept, and a second one is reported by findObject as use after release.
template <Api api, Kind kind>
cl_int release(const void* handle) {
  CallRecord call{};
  call.api = api;
  call.object = handle;
  const Fault* fault = scriptedFault(api);
  // A scripted failure leaves the object alive, so it still appears in liveObjects().
  if (fault != nullptr) {
    return finish(std::move(call), fault->error);
  }
  // findObject lets null pass silently, so the misuse entry for it is made here; the lookup below
  // then still yields the error code.
  if (handle == nullptr) {
    state.misuse.push_back(std::string(apiName(api)) + ": null handle released");
  }
  Object* object = findObject(handle, kind, api);
  if (object == nullptr) {
    // Each kind has its own error code. The last branch stands for contexts, so a further
    // releasable kind needs a branch of its own before it.
    return finish(std::move(call), kind == Kind::Mem       ? CL_INVALID_MEM_OBJECT
                                   : kind == Kind::Kernel  ? CL_INVALID_KERNEL
                                   : kind == Kind::Program ? CL_INVALID_PROGRAM
                                   : kind == Kind::Queue   ? CL_INVALID_COMMAND_QUEUE
                                                           : CL_INVALID_CONTEXT);
  }
  // The entry is marked, not erased, so that later use can be recognised. Its contents are dropped
  // because nothing reads them once alive is false.
  object->alive = false;
  object->bytes.clear();
  object->args.clear();
  return finish(std::move(call), CL_SUCCESS);
}

std::string number(std::uint64_t value) {
  return std::to_string(value);
}

// Names exact values only. A combined mask falls to the default: CPU | GPU is 2 | 4 and prints as
// "type 6".
std::string deviceTypeName(std::uint64_t type) {
  switch (type) {
    case CL_DEVICE_TYPE_GPU:
      return "GPU";
    case CL_DEVICE_TYPE_CPU:
      return "CPU";
    case CL_DEVICE_TYPE_ACCELERATOR:
      return "ACCELERATOR";
    case CL_DEVICE_TYPE_DEFAULT:
      return "DEFAULT";
    case CL_DEVICE_TYPE_ALL:
      return "ALL";
    default:
      return "type " + number(type);
  }
}

// The call decides which set of names applies, so the same number under another API is not
// mislabelled. A query without a name here prints its number: CL_DEVICE_TYPE, which
// clGetDeviceInfo does answer, shows as "info 4096".
std::string infoName(Api api, std::uint64_t name) {
  if (api == Api::GetPlatformInfo) {
    switch (name) {
      case CL_PLATFORM_NAME:
        return "NAME";
      case CL_PLATFORM_VENDOR:
        return "VENDOR";
      case CL_PLATFORM_VERSION:
        return "VERSION";
      case CL_PLATFORM_PROFILE:
        return "PROFILE";
      case CL_PLATFORM_EXTENSIONS:
        return "EXTENSIONS";
      default:
        break;
    }
  } else if (api == Api::GetDeviceInfo) {
    switch (name) {
      case CL_DEVICE_GLOBAL_MEM_SIZE:
        return "GLOBAL_MEM_SIZE";
      case CL_DEVICE_GLOBAL_MEM_CACHE_SIZE:
        return "GLOBAL_MEM_CACHE_SIZE";
      case CL_DEVICE_LOCAL_MEM_SIZE:
        return "LOCAL_MEM_SIZE";
      case CL_DEVICE_MAX_COMPUTE_UNITS:
        return "MAX_COMPUTE_UNITS";
      case CL_DEVICE_MAX_WORK_GROUP_SIZE:
        return "MAX_WORK_GROUP_SIZE";
      case CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS:
        return "MAX_WORK_ITEM_DIMENSIONS";
      default:
        break;
    }
  } else if (api == Api::GetProgramBuildInfo && name == CL_PROGRAM_BUILD_LOG) {
    return "BUILD_LOG";
  } else if (api == Api::GetKernelWorkGroupInfo && name == CL_KERNEL_WORK_GROUP_SIZE) {
    return "WORK_GROUP_SIZE";
  }
  return "info " + number(name);
}

// Only a single access flag gets a name. A combination prints as a number, so READ_ONLY |
// COPY_HOST_PTR, 4 | 32, gives "flags 36".
std::string flagsName(std::uint64_t flags) {
  switch (flags) {
    case CL_MEM_READ_ONLY:
      return "READ_ONLY";
    case CL_MEM_WRITE_ONLY:
      return "WRITE_ONLY";
    case CL_MEM_READ_WRITE:
      return "READ_WRITE";
    default:
      return "flags " + number(flags);
  }
}

// Joins with x, so 8 and 4 give "8x4". An empty list gives an empty text, and describe writes
// "none" before it comes to that.
std::string sizes(const std::vector<std::size_t>& values) {
  std::string text;
  for (std::size_t v : values) {
    text += (text.empty() ? "" : "x") + number(v);
  }
  return text;
}

// Decodes the recorded bytes by index and size, since clSetKernelArg itself carries no type. A
// handle-sized value at index 0 to 2 prints as a handle such as "mem 1", four bytes at index 3
// print as "int 16", and a size that fits neither form prints as "size 16".
std::string argumentValue(const CallRecord& call) {
  if (!call.pointerGiven) {
    return "no value";
  }
  if (call.param < kIntArgument && call.size == sizeof(cl_mem) &&
      call.bytes.size() == sizeof(cl_mem)) {
    cl_mem buffer = nullptr;
    std::memcpy(&buffer, call.bytes.data(), sizeof buffer);
    return handleName(buffer);
  }
  if (call.size == sizeof(cl_int) && call.bytes.size() == sizeof(cl_int)) {
    cl_int value = 0;
    std::memcpy(&value, call.bytes.data(), sizeof value);
    return "int " + std::to_string(value);
  }
  return "size " + number(call.size);
}

// Adds text only for what was asked, so a plain call has no suffix, while one with two wait events
// and an event pointer ends in ", waits 2, event".
std::string enqueueExtras(const CallRecord& call) {
  std::string text;
  if (call.waitCount != 0) {
    text += ", waits " + number(call.waitCount);
  }
  if (call.eventRequested) {
    text += ", event";
  }
  return text;
}

}  // namespace

// The general builder, on which the others in this group rest. An occurrence of 0 makes the fault
// hit each call, 1 the first call, and so on.
Fault fails(Api api, cl_int error, unsigned occurrence) {
  Fault fault;
  fault.api = api;
  fault.error = error;
  fault.occurrence = occurrence;
  return fault;
}

// Meant for the create calls: their fault branch hands back a null handle with the fault's error,
// so CL_SUCCESS here gives a null handle that claims success.
Fault returnsNull(Api api, unsigned occurrence) {
  return fails(api, CL_SUCCESS, occurrence);
}

// The index narrows the fault to one argument; calls for other indices pass, though they still add
// to the occurrence count.
Fault failsArgument(cl_uint argIndex, cl_int error) {
  Fault fault = fails(Api::SetKernelArg, error);
  fault.argIndex = argIndex;
  return fault;
}

// Takes effect in the info queries, which run and then have their reported size replaced. Giving
// it to any other entry point makes that call return CL_SUCCESS at once without doing its work.
Fault reportsSize(Api api, std::size_t size) {
  Fault fault = fails(api, CL_SUCCESS);
  fault.sizeReturned = size;
  return fault;
}

// Fills in just the two names; devices and the remaining texts are left at Platform's defaults for
// the caller to set.
Platform platform(std::string name, std::string vendor) {
  Platform result;
  result.name = std::move(name);
  result.vendor = std::move(vendor);
  return result;
}

// Clears the scenario as well as the record, so a test must call this before it sets up its
// scenario, not after. Serials restart at 1, so a handle kept from before can equal a new one.
void reset() {
  scenario = Scenario{};
  state = State{};
}

// A view of the live record, not a copy: later calls append to it and reset() empties it, so
// references to single elements do not last.
const std::vector<CallRecord>& calls() {
  return state.calls;
}

// Counts finished records, so failed and faulted calls are included.
std::size_t callCount(Api api) {
  std::size_t count = 0;
  for (const CallRecord& call : state.calls) {
    count += call.api == api ? 1 : 0;
  }
  return count;
}

// An empty list selects all calls. The lines keep call order whatever the order of the list, and
// naming an API twice does not repeat its lines.
std::vector<std::string> callLog(const std::vector<Api>& apis) {
  std::vector<std::string> log;
  for (const CallRecord& call : state.calls) {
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

// Renders a call as name(arguments) -> outcome, for example "clCreateBuffer(context 1, READ_ONLY,
// 64) -> mem 1". Tests can compare this text, so a change of format here changes what they see.
std::string describe(const CallRecord& call) {
  const std::string name = apiName(call.api);
  const std::string object = handleName(call.object);
  const std::string owner = handleName(call.owner);
  std::string args;
  // The record's fields are shared between calls and mean different things in each: param is a
  // capacity, a query name, a flag set or an argument index, and owner is a device in the two
  // build and work-group queries. Each case must match how its entry point fills the record.
  switch (call.api) {
    case Api::GetPlatformIDs:
      args = number(call.param) + ", " + (call.pointerGiven ? "list" : "null");
      break;
    case Api::GetPlatformInfo:
    case Api::GetDeviceInfo:
      args = object + ", " + infoName(call.api, call.param) + ", " + number(call.size);
      break;
    case Api::GetProgramBuildInfo:
    case Api::GetKernelWorkGroupInfo:
      args =
          object + ", " + owner + ", " + infoName(call.api, call.param) + ", " + number(call.size);
      break;
    case Api::GetDeviceIDs:
      args = object + ", " + deviceTypeName(call.param);
      break;
    case Api::CreateContext:
      // Only the first device is recorded, so the count is added when it is not 1, as in "device
      // 1.1, 2 devices".
      args = object + (call.size == 1 ? "" : ", " + number(call.size) + " devices");
      break;
    case Api::CreateCommandQueue:
      args = owner + ", " + object + ", " + number(call.param);
      break;
    case Api::CreateProgramWithSource:
      args = owner + ", " + number(call.size);
      break;
    case Api::BuildProgram:
      args = object + (call.size == 0 ? "" : ", " + number(call.size) + " devices") +
             (call.text.empty() ? "" : ", \"" + call.text + "\"");
      break;
    case Api::CreateKernel:
      args = owner + ", " + call.text;
      break;
    case Api::CreateBuffer:
      args = owner + ", " + flagsName(call.param) + ", " + number(call.size) +
             (call.pointerGiven ? ", host pointer" : "");
      break;
    case Api::SetKernelArg:
      args = object + ", " + number(call.param) + ", " + argumentValue(call);
      break;
    case Api::EnqueueWriteBuffer:
    case Api::EnqueueReadBuffer:
      args = owner + ", " + object + ", " + (call.param != 0 ? "blocking" : "non-blocking") + ", " +
             number(call.offset) + ", " + number(call.size) + enqueueExtras(call);
      break;
    case Api::EnqueueNDRangeKernel:
      // A 4 by 4 range in groups of 2 by 2 reads "queue 1, kernel 1, global 4x4, local 2x2". A
      // null size array and one that was not recorded both show as "none".
      args = owner + ", " + object + (call.globalOffset ? ", offset" : "") + ", global " +
             (call.global.empty() ? "none" : sizes(call.global)) + ", local " +
             (call.local.empty() ? "none" : sizes(call.local)) + enqueueExtras(call);
      break;
    case Api::Finish:
    case Api::ReleaseMemObject:
    case Api::ReleaseKernel:
    case Api::ReleaseProgram:
    case Api::ReleaseCommandQueue:
    case Api::ReleaseContext:
      args = object;
      break;
  }
  std::string outcome = std::to_string(call.result);
  const bool createCall = call.api == Api::CreateContext || call.api == Api::CreateCommandQueue ||
                          call.api == Api::CreateProgramWithSource ||
                          call.api == Api::CreateKernel || call.api == Api::CreateBuffer;
  // A create call shows its handle on success and both handle and code otherwise, so a null handle
  // that claims success stands out as "null, 0".
  if (createCall) {
    outcome = call.created != nullptr && call.result == CL_SUCCESS
                  ? handleName(call.created)
                  : handleName(call.created) + ", " + std::to_string(call.result);
  }
  return name + "(" + args + ") -> " + outcome;
}

// The names come from rebuilding each handle out of its key. An empty result means that each
// created object has been released.
std::vector<std::string> liveObjects() {
  std::vector<std::string> live;
  for (const auto& [value, object] : state.objects) {
    if (object.alive) {
      live.push_back(handleName(makeHandle<const void*>(kindOf(value), value & kSerialMask)));
    }
  }
  return live;
}

std::vector<std::string> misuse() {
  return state.misuse;
}

// Names a handle from its bits alone, so having a name does not prove that the object exists;
// findObject uses this for unknown handles too. A device serial is split again, so 0x2012 reads
// "device 1.2".
std::string handleName(const void* handle) {
  if (handle == nullptr) {
    return "null";
  }
  const std::uintptr_t value = valueOf(handle);
  const std::uintptr_t serial = value & kSerialMask;
  switch (kindOf(value)) {
    case Kind::Platform:
      return "platform " + number(serial);
    case Kind::Device:
      return "device " + number(serial >> 4) + "." + number(serial & 0xF);
    case Kind::Context:
      return "context " + number(serial);
    case Kind::Queue:
      return "queue " + number(serial);
    case Kind::Program:
      return "program " + number(serial);
    case Kind::Kernel:
      return "kernel " + number(serial);
    case Kind::Mem:
      return "mem " + number(serial);
  }
  // Room for "0x", two hex digits per byte and the terminator: 19 characters for an 8-byte
  // pointer. It is reached by values whose kind bits match none of the cases above.
  char text[2 + 2 * sizeof value + 1];
  std::snprintf(text, sizeof text, "0x%jx", static_cast<std::uintmax_t>(value));
  return text;
}

// Turns an index from 0 into a serial from 1, so platform 0 is 0x1001; findPlatform undoes the
// shift.
cl_platform_id platformHandle(std::size_t p) {
  return makeHandle<cl_platform_id>(Kind::Platform, p + 1);
}

// Both numbers are stored plus one, so that 0 can mean invalid: platform 0, device 1 gives (1 <<
// 4) | 2, hence 0x2012. findDevice reverses this layout, and the two must change together.
cl_device_id deviceHandle(std::size_t p, std::size_t d) {
  // Four bits each for platform and device: the scenarios stay far below 15 of either.
  return makeHandle<cl_device_id>(Kind::Device, ((p + 1) << 4) | (d + 1));
}

}  // namespace fakecl

using fakecl::Api;
using fakecl::CallRecord;
using fakecl::Fault;
using fakecl::Kind;
using fakecl::Object;
using fakecl::scenario;

CL_API_ENTRY cl_int CL_API_CALL clGetPlatformIDs(cl_uint num_entries, cl_platform_id* platforms,
                                                 cl_uint* num_platforms) {
  // The entry points share one order: fill the record, ask for a fault, check the arguments, then
  // act. The record comes first so that a call stopped by a fault still shows what was passed.
  CallRecord call{};
  call.api = Api::GetPlatformIDs;
  call.param = num_entries;
  call.pointerGiven = platforms != nullptr;
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  // The call must ask for something, the list or the count, and a list needs room for at least one
  // entry.
  if ((num_entries == 0 && platforms != nullptr) ||
      (platforms == nullptr && num_platforms == nullptr)) {
    return fakecl::finish(std::move(call), CL_INVALID_VALUE);
  }
  const auto count = static_cast<cl_uint>(scenario.platforms.size());
  // Fills as much as fits while the count below reports the total: with 3 platforms and room for
  // 2, two handles are written and the count is 3. A scenario without platforms succeeds with a
  // count of 0.
  for (cl_uint p = 0; platforms != nullptr && p < count && p < num_entries; ++p) {
    platforms[p] = fakecl::platformHandle(p);
  }
  if (num_platforms != nullptr) {
    *num_platforms = count;
  }
  return fakecl::finish(std::move(call), CL_SUCCESS);
}

CL_API_ENTRY cl_int CL_API_CALL clGetPlatformInfo(cl_platform_id platform,
                                                  cl_platform_info param_name,
                                                  size_t param_value_size, void* param_value,
                                                  size_t* param_value_size_ret) {
  CallRecord call{};
  call.api = Api::GetPlatformInfo;
  call.object = platform;
  call.param = param_name;
  call.size = param_value_size;
  // The fault is kept rather than applied at once, because one that carries a size must wait until
  // the query has run.
  const Fault* fault = fakecl::scriptedFault(call.api);
  if (fakecl::plainFault(fault)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  const fakecl::Platform* found = fakecl::findPlatform(platform);
  if (found == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_PLATFORM);
  }
  const std::string* text = nullptr;
  switch (param_name) {
    case CL_PLATFORM_NAME:
      text = &found->name;
      break;
    case CL_PLATFORM_VENDOR:
      text = &found->vendor;
      break;
    case CL_PLATFORM_VERSION:
      text = &found->version;
      break;
    case CL_PLATFORM_PROFILE:
      text = &found->profile;
      break;
    case CL_PLATFORM_EXTENSIONS:
      text = &found->extensions;
      break;
    default:
      return fakecl::finish(std::move(call), CL_INVALID_VALUE);
  }
  const cl_int result =
      fakecl::copyText(*text, param_value_size, param_value, param_value_size_ret);
  return fakecl::finish(std::move(call),
                        fakecl::applySizeFault(fault, result, param_value_size_ret));
}

CL_API_ENTRY cl_int CL_API_CALL clGetDeviceIDs(cl_platform_id platform, cl_device_type device_type,
                                               cl_uint num_entries, cl_device_id* devices,
                                               cl_uint* num_devices) {
  CallRecord call{};
  call.api = Api::GetDeviceIDs;
  call.object = platform;
  call.param = device_type;
  call.size = num_entries;
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  const fakecl::Platform* found = fakecl::findPlatform(platform);
  if (found == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_PLATFORM);
  }
  if ((num_entries == 0 && devices != nullptr) || (devices == nullptr && num_devices == nullptr)) {
    return fakecl::finish(std::move(call), CL_INVALID_VALUE);
  }
  // findPlatform has accepted the handle, so the serial is at least 1 and the subtraction cannot
  // wrap.
  const std::size_t p = (fakecl::valueOf(platform) & fakecl::kSerialMask) - 1;
  cl_uint matching = 0;
  for (std::size_t d = 0; d < found->devices.size(); ++d) {
    // ALL matches each device and DEFAULT the first of the platform; otherwise one shared bit is
    // enough, so a mask of CPU | GPU (6) accepts a GPU (4).
    const bool wanted = device_type == CL_DEVICE_TYPE_ALL ||
                        (device_type == CL_DEVICE_TYPE_DEFAULT && d == 0) ||
                        (found->devices[d].type & device_type) != 0;
    if (!wanted) {
      continue;
    }
    if (devices != nullptr && matching < num_entries) {
      devices[matching] = fakecl::deviceHandle(p, d);
    }
    // Counts past the caller's capacity too, so num_devices reports all matches, not just those
    // written.
    ++matching;
  }
  // Unlike a missing platform list, no match is an error here, and num_devices is left unwritten.
  if (matching == 0) {
    return fakecl::finish(std::move(call), CL_DEVICE_NOT_FOUND);
  }
  if (num_devices != nullptr) {
    *num_devices = matching;
  }
  return fakecl::finish(std::move(call), CL_SUCCESS);
}

CL_API_ENTRY cl_int CL_API_CALL clGetDeviceInfo(cl_device_id device, cl_device_info param_name,
                                                size_t param_value_size, void* param_value,
                                                size_t* param_value_size_ret) {
  CallRecord call{};
  call.api = Api::GetDeviceInfo;
  call.object = device;
  call.param = param_name;
  call.size = param_value_size;
  const Fault* fault = fakecl::scriptedFault(call.api);
  if (fakecl::plainFault(fault)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  const fakecl::Device* found = fakecl::findDevice(device);
  if (found == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_DEVICE);
  }
  const void* value = nullptr;
  std::size_t valueSize = 0;
  // The reported size is that of the scenario's own field, so the field types in Device have to
  // match the types the standard gives for these queries.
  switch (param_name) {
    case CL_DEVICE_TYPE:
      value = &found->type;
      valueSize = sizeof found->type;
      break;
    case CL_DEVICE_GLOBAL_MEM_SIZE:
      value = &found->globalMemSize;
      valueSize = sizeof found->globalMemSize;
      break;
    case CL_DEVICE_GLOBAL_MEM_CACHE_SIZE:
      value = &found->globalMemCacheSize;
      valueSize = sizeof found->globalMemCacheSize;
      break;
    case CL_DEVICE_LOCAL_MEM_SIZE:
      value = &found->localMemSize;
      valueSize = sizeof found->localMemSize;
      break;
    case CL_DEVICE_MAX_COMPUTE_UNITS:
      value = &found->maxComputeUnits;
      valueSize = sizeof found->maxComputeUnits;
      break;
    case CL_DEVICE_MAX_WORK_GROUP_SIZE:
      value = &found->maxWorkGroupSize;
      valueSize = sizeof found->maxWorkGroupSize;
      break;
    case CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS:
      value = &found->maxWorkItemDimensions;
      valueSize = sizeof found->maxWorkItemDimensions;
      break;
    default:
      return fakecl::finish(std::move(call), CL_INVALID_VALUE);
  }
  const cl_int result =
      fakecl::copyInfo(value, valueSize, param_value_size, param_value, param_value_size_ret);
  return fakecl::finish(std::move(call),
                        fakecl::applySizeFault(fault, result, param_value_size_ret));
}

CL_API_ENTRY cl_context CL_API_CALL clCreateContext(
    const cl_context_properties* properties, cl_uint num_devices, const cl_device_id* devices,
    void(CL_CALLBACK* pfn_notify)(const char* errinfo, const void* private_info, size_t cb,
                                  void* user_data),
    void* user_data, cl_int* errcode_ret) {
  CallRecord call{};
  call.api = Api::CreateContext;
  call.size = num_devices;
  // Read only when the list has an entry, because this runs before the arguments are checked.
  call.object = devices != nullptr && num_devices > 0 ? devices[0] : nullptr;
  call.pointerGiven = properties != nullptr;
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finishCreate<cl_context>(std::move(call), nullptr, fault->error, errcode_ret);
  }
  if (devices == nullptr || num_devices == 0 || (pfn_notify == nullptr && user_data != nullptr)) {
    return fakecl::finishCreate<cl_context>(std::move(call), nullptr, CL_INVALID_VALUE,
                                            errcode_ret);
  }
  // All devices are checked before the context is created, so one bad handle leaves no object
  // behind.
  for (cl_uint d = 0; d < num_devices; ++d) {
    if (fakecl::findDevice(devices[d]) == nullptr) {
      return fakecl::finishCreate<cl_context>(std::move(call), nullptr, CL_INVALID_DEVICE,
                                              errcode_ret);
    }
  }
  return fakecl::finishCreate(std::move(call), fakecl::createObject<cl_context>(Kind::Context),
                              CL_SUCCESS, errcode_ret);
}

CL_API_ENTRY cl_command_queue CL_API_CALL
clCreateCommandQueue(cl_context context, cl_device_id device,
                     cl_command_queue_properties properties, cl_int* errcode_ret) {
  CallRecord call{};
  call.api = Api::CreateCommandQueue;
  call.owner = context;
  call.object = device;
  call.param = properties;
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finishCreate<cl_command_queue>(std::move(call), nullptr, fault->error,
                                                  errcode_ret);
  }
  if (fakecl::findObject(context, Kind::Context, call.api) == nullptr) {
    return fakecl::finishCreate<cl_command_queue>(std::move(call), nullptr, CL_INVALID_CONTEXT,
                                                  errcode_ret);
  }
  if (fakecl::findDevice(device) == nullptr) {
    return fakecl::finishCreate<cl_command_queue>(std::move(call), nullptr, CL_INVALID_DEVICE,
                                                  errcode_ret);
  }
  return fakecl::finishCreate(std::move(call), fakecl::createObject<cl_command_queue>(Kind::Queue),
                              CL_SUCCESS, errcode_ret);
}

CL_API_ENTRY cl_program CL_API_CALL clCreateProgramWithSource(cl_context context, cl_uint count,
                                                              const char** strings,
                                                              const size_t* lengths,
                                                              cl_int* errcode_ret) {
  CallRecord call{};
  call.api = Api::CreateProgramWithSource;
  call.owner = context;
  call.size = count;
  call.pointerGiven = lengths != nullptr;
  // The pieces are joined before the fault check, so the record holds the source even for a failed
  // call. Null pointers are skipped here and refused further down.
  for (cl_uint s = 0; strings != nullptr && s < count; ++s) {
    if (strings[s] == nullptr) {
      continue;
    }
    // A missing length array or a length of 0 means the piece ends at its terminator. The pieces
    // "ab" and "cdef" with lengths 0 and 2 give "abcd".
    const bool whole = lengths == nullptr || lengths[s] == 0;
    call.text += whole ? std::string(strings[s]) : std::string(strings[s], lengths[s]);
  }
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finishCreate<cl_program>(std::move(call), nullptr, fault->error, errcode_ret);
  }
  if (fakecl::findObject(context, Kind::Context, call.api) == nullptr) {
    return fakecl::finishCreate<cl_program>(std::move(call), nullptr, CL_INVALID_CONTEXT,
                                            errcode_ret);
  }
  bool stringsValid = count > 0 && strings != nullptr;
  for (cl_uint s = 0; stringsValid && s < count; ++s) {
    stringsValid = strings[s] != nullptr;
  }
  if (!stringsValid) {
    return fakecl::finishCreate<cl_program>(std::move(call), nullptr, CL_INVALID_VALUE,
                                            errcode_ret);
  }
  return fakecl::finishCreate(std::move(call), fakecl::createObject<cl_program>(Kind::Program),
                              CL_SUCCESS, errcode_ret);
}

CL_API_ENTRY cl_int CL_API_CALL clBuildProgram(
    cl_program program, cl_uint num_devices, const cl_device_id* device_list, const char* options,
    void(CL_CALLBACK* pfn_notify)(cl_program program, void* user_data), void* user_data) {
  CallRecord call{};
  call.api = Api::BuildProgram;
  call.object = program;
  call.size = num_devices;
  call.text = options != nullptr ? options : "";
  // A scripted build failure returns before built is set, so a first build that fails leaves a
  // program from which clCreateKernel will not make a kernel.
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  Object* object = fakecl::findObject(program, Kind::Program, call.api);
  if (object == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_PROGRAM);
  }
  // The device list and its count must be given together or left out together, and user data needs
  // a callback to receive it.
  if ((device_list == nullptr) != (num_devices == 0) ||
      (pfn_notify == nullptr && user_data != nullptr)) {
    return fakecl::finish(std::move(call), CL_INVALID_VALUE);
  }
  // The source is not compiled; a build with valid arguments succeeds unless a fault says
  // otherwise.
  object->built = true;
  return fakecl::finish(std::move(call), CL_SUCCESS);
}

CL_API_ENTRY cl_int CL_API_CALL clGetProgramBuildInfo(cl_program program, cl_device_id device,
                                                      cl_program_build_info param_name,
                                                      size_t param_value_size, void* param_value,
                                                      size_t* param_value_size_ret) {
  CallRecord call{};
  call.api = Api::GetProgramBuildInfo;
  call.object = program;
  call.owner = device;
  call.param = param_name;
  call.size = param_value_size;
  const Fault* fault = fakecl::scriptedFault(call.api);
  if (fakecl::plainFault(fault)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  if (fakecl::findObject(program, Kind::Program, call.api) == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_PROGRAM);
  }
  if (fakecl::findDevice(device) == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_DEVICE);
  }
  if (param_name != CL_PROGRAM_BUILD_LOG) {
    return fakecl::finish(std::move(call), CL_INVALID_VALUE);
  }
  // The log comes from the scenario whether or not the program was built, so a test can pair it
  // with a scripted build failure.
  const cl_int result =
      fakecl::copyText(scenario.buildLog, param_value_size, param_value, param_value_size_ret);
  return fakecl::finish(std::move(call),
                        fakecl::applySizeFault(fault, result, param_value_size_ret));
}

CL_API_ENTRY cl_kernel CL_API_CALL clCreateKernel(cl_program program, const char* kernel_name,
                                                  cl_int* errcode_ret) {
  CallRecord call{};
  call.api = Api::CreateKernel;
  call.owner = program;
  call.text = kernel_name != nullptr ? kernel_name : "(null)";
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finishCreate<cl_kernel>(std::move(call), nullptr, fault->error, errcode_ret);
  }
  const Object* object = fakecl::findObject(program, Kind::Program, call.api);
  cl_int error = CL_SUCCESS;
  if (object == nullptr) {
    error = CL_INVALID_PROGRAM;
  } else if (!object->built) {
    error = CL_INVALID_PROGRAM_EXECUTABLE;
  } else if (kernel_name == nullptr) {
    error = CL_INVALID_VALUE;
  } else {
    // Starts from failure and turns to success if a name matches. The comparison is reached only
    // for a non-null name on a built program.
    error = CL_INVALID_KERNEL_NAME;
    for (const std::string& name : scenario.kernelNames) {
      error = name == kernel_name ? CL_SUCCESS : error;
    }
  }
  if (error != CL_SUCCESS) {
    return fakecl::finishCreate<cl_kernel>(std::move(call), nullptr, error, errcode_ret);
  }
  return fakecl::finishCreate(std::move(call), fakecl::createObject<cl_kernel>(Kind::Kernel),
                              CL_SUCCESS, errcode_ret);
}

CL_API_ENTRY cl_int CL_API_CALL clGetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device,
                                                         cl_kernel_work_group_info param_name,
                                                         size_t param_value_size, void* param_value,
                                                         size_t* param_value_size_ret) {
  CallRecord call{};
  call.api = Api::GetKernelWorkGroupInfo;
  call.object = kernel;
  call.owner = device;
  call.param = param_name;
  call.size = param_value_size;
  const Fault* fault = fakecl::scriptedFault(call.api);
  if (fakecl::plainFault(fault)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  if (fakecl::findObject(kernel, Kind::Kernel, call.api) == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_KERNEL);
  }
  // A null device is accepted here, while clGetProgramBuildInfo insists on one.
  if (device != nullptr && fakecl::findDevice(device) == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_DEVICE);
  }
  if (param_name != CL_KERNEL_WORK_GROUP_SIZE) {
    return fakecl::finish(std::move(call), CL_INVALID_VALUE);
  }
  // The same scenario value is the limit that clEnqueueNDRangeKernel enforces, so a program that
  // respects the answer stays within it.
  const cl_int result =
      fakecl::copyInfo(&scenario.kernelWorkGroupSize, sizeof scenario.kernelWorkGroupSize,
                       param_value_size, param_value, param_value_size_ret);
  return fakecl::finish(std::move(call),
                        fakecl::applySizeFault(fault, result, param_value_size_ret));
}

CL_API_ENTRY cl_mem CL_API_CALL clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size,
                                               void* host_ptr, cl_int* errcode_ret) {
  CallRecord call{};
  call.api = Api::CreateBuffer;
  call.owner = context;
  call.param = flags;
  call.size = size;
  call.pointerGiven = host_ptr != nullptr;
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finishCreate<cl_mem>(std::move(call), nullptr, fault->error, errcode_ret);
  }
  // Isolates the access bits, of which at most one may be set. None is accepted too, but READ_ONLY
  // | WRITE_ONLY equals no single flag and is refused.
  const cl_mem_flags access = flags & (CL_MEM_READ_ONLY | CL_MEM_WRITE_ONLY | CL_MEM_READ_WRITE);
  const bool hostFlags = (flags & (CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR)) != 0;
  cl_int error = CL_SUCCESS;
  if (fakecl::findObject(context, Kind::Context, call.api) == nullptr) {
    error = CL_INVALID_CONTEXT;
  } else if (access != 0 && access != CL_MEM_READ_ONLY && access != CL_MEM_WRITE_ONLY &&
             access != CL_MEM_READ_WRITE) {
    error = CL_INVALID_VALUE;
  } else if (size == 0) {
    error = CL_INVALID_BUFFER_SIZE;
  } else if ((host_ptr != nullptr) != hostFlags) {
    error = CL_INVALID_HOST_PTR;
  }
  if (error != CL_SUCCESS) {
    return fakecl::finishCreate<cl_mem>(std::move(call), nullptr, error, errcode_ret);
  }
  Object buffer;
  buffer.flags = flags;
  // Zero-filled, so reading a buffer that was never written gives the same bytes each run.
  buffer.bytes.assign(size, 0);
  if (host_ptr != nullptr && (flags & CL_MEM_COPY_HOST_PTR) != 0) {
    std::memcpy(buffer.bytes.data(), host_ptr, size);
  }
  return fakecl::finishCreate(std::move(call),
                              fakecl::createObject<cl_mem>(Kind::Mem, std::move(buffer)),
                              CL_SUCCESS, errcode_ret);
}

CL_API_ENTRY cl_int CL_API_CALL clSetKernelArg(cl_kernel kernel, cl_uint arg_index, size_t arg_size,
                                               const void* arg_value) {
  CallRecord call{};
  call.api = Api::SetKernelArg;
  call.object = kernel;
  call.param = arg_index;
  call.size = arg_size;
  call.pointerGiven = arg_value != nullptr;
  // Copies arg_size bytes before the size is checked, so the record shows the value even when it
  // is rejected. The caller must therefore pass a block that is really that long.
  if (arg_value != nullptr) {
    const auto* bytes = static_cast<const unsigned char*>(arg_value);
    call.bytes.assign(bytes, bytes + arg_size);
  }
  // The one call that passes an index, so that failsArgument can single out an argument.
  if (const Fault* fault = fakecl::scriptedFault(call.api, arg_index)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  Object* object = fakecl::findObject(kernel, Kind::Kernel, call.api);
  if (object == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_KERNEL);
  }
  if (arg_index >= fakecl::kKernelArgumentCount) {
    return fakecl::finish(std::move(call), CL_INVALID_ARG_INDEX);
  }
  if (arg_index == fakecl::kIntArgument) {
    if (arg_size != sizeof(cl_int)) {
      return fakecl::finish(std::move(call), CL_INVALID_ARG_SIZE);
    }
    if (arg_value == nullptr) {
      return fakecl::finish(std::move(call), CL_INVALID_ARG_VALUE);
    }
  } else {
    if (arg_size != sizeof(cl_mem)) {
      return fakecl::finish(std::move(call), CL_INVALID_ARG_SIZE);
    }
    cl_mem buffer = nullptr;
    if (arg_value != nullptr) {
      std::memcpy(&buffer, arg_value, sizeof buffer);
    }
    // A null buffer may be bound and is refused only when the kernel runs. A released one is noted
    // as misuse already here.
    if (buffer != nullptr && fakecl::findObject(buffer, Kind::Mem, call.api) == nullptr) {
      return fakecl::finish(std::move(call), CL_INVALID_MEM_OBJECT);
    }
  }
  // Binding again replaces the old value. What is kept is the handle, not the buffer's contents,
  // so writes made after binding are seen by the kernel, and so is a release. A null value is
  // stored as empty bytes, which still counts as bound.
  object->args[arg_index] = call.bytes;
  return fakecl::finish(std::move(call), CL_SUCCESS);
}

namespace {

// What both transfers check, in the standard's order; CL_SUCCESS when the copy may go ahead.
cl_int checkTransfer(Api api, cl_command_queue queue, cl_mem buffer, size_t offset, size_t size,
                     const void* ptr, cl_uint waitCount, const cl_event* waitList,
                     Object** target) {
  // The target is usable only when the result is CL_SUCCESS; after other results it may be null or
  // point to a buffer whose range was refused.
  if (fakecl::findObject(queue, Kind::Queue, api) == nullptr) {
    return CL_INVALID_COMMAND_QUEUE;
  }
  *target = fakecl::findObject(buffer, Kind::Mem, api);
  if (*target == nullptr) {
    return CL_INVALID_MEM_OBJECT;
  }
  // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
  // could overflow. For a 64-byte buffer, offset 48 with size 16 passes and size 17 fails.
  if (ptr == nullptr || size == 0 || offset > (*target)->bytes.size() ||
      size > (*target)->bytes.size() - offset) {
    return CL_INVALID_VALUE;
  }
  if ((waitList == nullptr) != (waitCount == 0)) {
    return CL_INVALID_EVENT_WAIT_LIST;
  }
  return CL_SUCCESS;
}

// Leaves bytes empty; the callers fill it once the copy is done, so a failed transfer carries no
// data in its record.
CallRecord transferRecord(Api api, cl_command_queue queue, cl_mem buffer, cl_bool blocking,
                          size_t offset, size_t size, cl_uint waitCount, const cl_event* event) {
  CallRecord call{};
  call.api = api;
  call.owner = queue;
  call.object = buffer;
  call.param = blocking;
  call.offset = offset;
  call.size = size;
  call.waitCount = waitCount;
  call.eventRequested = event != nullptr;
  return call;
}

}  // namespace

CL_API_ENTRY cl_int CL_API_CALL clEnqueueWriteBuffer(cl_command_queue command_queue, cl_mem buffer,
                                                     cl_bool blocking_write, size_t offset,
                                                     size_t size, const void* ptr,
                                                     cl_uint num_events_in_wait_list,
                                                     const cl_event* event_wait_list,
                                                     cl_event* event) {
  CallRecord call = transferRecord(Api::EnqueueWriteBuffer, command_queue, buffer, blocking_write,
                                   offset, size, num_events_in_wait_list, event);
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  Object* target = nullptr;
  const cl_int error = checkTransfer(call.api, command_queue, buffer, offset, size, ptr,
                                     num_events_in_wait_list, event_wait_list, &target);
  if (error != CL_SUCCESS) {
    return fakecl::finish(std::move(call), error);
  }
  const auto* source = static_cast<const unsigned char*>(ptr);
  // Keeps its own copy of what was sent, so a test can inspect it after the buffer has been
  // overwritten or released. The data moves before the call returns, whether or not it was
  // blocking.
  call.bytes.assign(source, source + size);
  std::memcpy(target->bytes.data() + offset, ptr, size);
  // Events are never handed out: every scenario runs blocking, and a test that asked for
  // one would see a null event.
  if (event != nullptr) {
    *event = nullptr;
  }
  return fakecl::finish(std::move(call), CL_SUCCESS);
}

CL_API_ENTRY cl_int CL_API_CALL clEnqueueReadBuffer(cl_command_queue command_queue, cl_mem buffer,
                                                    cl_bool blocking_read, size_t offset,
                                                    size_t size, void* ptr,
                                                    cl_uint num_events_in_wait_list,
                                                    const cl_event* event_wait_list,
                                                    cl_event* event) {
  CallRecord call = transferRecord(Api::EnqueueReadBuffer, command_queue, buffer, blocking_read,
                                   offset, size, num_events_in_wait_list, event);
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  Object* target = nullptr;
  const cl_int error = checkTransfer(call.api, command_queue, buffer, offset, size, ptr,
                                     num_events_in_wait_list, event_wait_list, &target);
  if (error != CL_SUCCESS) {
    return fakecl::finish(std::move(call), error);
  }
  std::memcpy(ptr, target->bytes.data() + offset, size);
  const std::optional<std::size_t> corrupt = scenario.corruptReadElement;
  // The element is counted from the start of this read, not of the buffer. Element 3 needs (3 + 1)
  // * 4 = 16 bytes, so a 16-byte read is altered and a 12-byte read is left alone.
  if (corrupt && (*corrupt + 1) * sizeof(float) <= size) {
    auto* element = static_cast<unsigned char*>(ptr) + *corrupt * sizeof(float);
    float value = 0;
    // Changed through a local copy, because the caller's block need not be aligned for a float.
    // Only that block is altered: the buffer keeps the true value, and a later read starts from it
    // again.
    std::memcpy(&value, element, sizeof value);
    value += 1;
    std::memcpy(element, &value, sizeof value);
  }
  const auto* destination = static_cast<const unsigned char*>(ptr);
  // Taken after the alteration, so the record shows what the caller really received.
  call.bytes.assign(destination, destination + size);
  if (event != nullptr) {
    *event = nullptr;
  }
  return fakecl::finish(std::move(call), CL_SUCCESS);
}

CL_API_ENTRY cl_int CL_API_CALL clEnqueueNDRangeKernel(
    cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim,
    const size_t* global_work_offset, const size_t* global_work_size, const size_t* local_work_size,
    cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event* event) {
  CallRecord call{};
  call.api = Api::EnqueueNDRangeKernel;
  call.owner = command_queue;
  call.object = kernel;
  call.param = work_dim;
  call.globalOffset = global_work_offset != nullptr;
  call.waitCount = num_events_in_wait_list;
  call.eventRequested = event != nullptr;
  // An unsupported dimension count becomes 0, so the copies below read no more than three sizes.
  // The record keeps the number as passed, and the error follows once the handles and arguments
  // are checked.
  const cl_uint dims = work_dim <= 3 ? work_dim : 0;
  if (global_work_size != nullptr) {
    call.global.assign(global_work_size, global_work_size + dims);
  }
  if (local_work_size != nullptr) {
    call.local.assign(local_work_size, local_work_size + dims);
  }
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  if (fakecl::findObject(command_queue, Kind::Queue, call.api) == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_COMMAND_QUEUE);
  }
  const Object* object = fakecl::findObject(kernel, Kind::Kernel, call.api);
  if (object == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_KERNEL);
  }
  // Keys are limited to 0 to 3 when they are bound, so a size of four proves that no argument is
  // missing.
  if (object->args.size() != fakecl::kKernelArgumentCount) {
    return fakecl::finish(std::move(call), CL_INVALID_KERNEL_ARGS);
  }
  if (dims == 0) {
    return fakecl::finish(std::move(call), CL_INVALID_WORK_DIMENSION);
  }
  // Collects the work-items per group across the dimensions. Without local sizes it stays at 1.
  std::size_t groupSize = 1;
  for (cl_uint d = 0; d < dims; ++d) {
    if (global_work_size == nullptr || global_work_size[d] == 0) {
      return fakecl::finish(std::move(call), CL_INVALID_GLOBAL_WORK_SIZE);
    }
    if (local_work_size != nullptr) {
      // The zero test has to come first, since the remainder by zero is undefined. A global size
      // of 10 with a local size of 4 leaves 2 over and is refused.
      if (local_work_size[d] == 0 || global_work_size[d] % local_work_size[d] != 0) {
        return fakecl::finish(std::move(call), CL_INVALID_WORK_GROUP_SIZE);
      }
      groupSize *= local_work_size[d];
    }
  }
  // The limit applies to the whole group, not to each dimension: 4 by 4 is 16 work-items and fails
  // under a limit of 8.
  if (groupSize > scenario.kernelWorkGroupSize) {
    return fakecl::finish(std::move(call), CL_INVALID_WORK_GROUP_SIZE);
  }
  if ((event_wait_list == nullptr) != (num_events_in_wait_list == 0)) {
    return fakecl::finish(std::move(call), CL_INVALID_EVENT_WAIT_LIST);
  }
  // The product is computed before the call returns, and a failure in it becomes the result of the
  // enqueue. A one-dimensional range counts as a single row. The loop above has already ruled out
  // a null size array.
  const cl_int result =
      fakecl::runMultiply(*object, global_work_size[0], dims > 1 ? global_work_size[1] : 1);
  if (event != nullptr) {
    *event = nullptr;
  }
  return fakecl::finish(std::move(call), result);
}

CL_API_ENTRY cl_int CL_API_CALL clFinish(cl_command_queue command_queue) {
  CallRecord call{};
  call.api = Api::Finish;
  call.object = command_queue;
  if (const Fault* fault = fakecl::scriptedFault(call.api)) {
    return fakecl::finish(std::move(call), fault->error);
  }
  // Transfers and kernels complete inside their own calls, so there is nothing to wait for and
  // only the queue handle is checked.
  if (fakecl::findObject(command_queue, Kind::Queue, call.api) == nullptr) {
    return fakecl::finish(std::move(call), CL_INVALID_COMMAND_QUEUE);
  }
  return fakecl::finish(std::move(call), CL_SUCCESS);
}

// The template arguments tie the call name used in records and faults to the kind of handle
// accepted, so the two have to agree in each of these wrappers.
CL_API_ENTRY cl_int CL_API_CALL clReleaseMemObject(cl_mem memobj) {
  return fakecl::release<Api::ReleaseMemObject, Kind::Mem>(memobj);
}

CL_API_ENTRY cl_int CL_API_CALL clReleaseKernel(cl_kernel kernel) {
  return fakecl::release<Api::ReleaseKernel, Kind::Kernel>(kernel);
}

CL_API_ENTRY cl_int CL_API_CALL clReleaseProgram(cl_program program) {
  return fakecl::release<Api::ReleaseProgram, Kind::Program>(program);
}

CL_API_ENTRY cl_int CL_API_CALL clReleaseCommandQueue(cl_command_queue command_queue) {
  return fakecl::release<Api::ReleaseCommandQueue, Kind::Queue>(command_queue);
}

// Objects hold no link to the context they came from, so queues, programs and buffers stay live
// after this and each needs its own release.
CL_API_ENTRY cl_int CL_API_CALL clReleaseContext(cl_context context) {
  return fakecl::release<Api::ReleaseContext, Kind::Context>(context);
}
