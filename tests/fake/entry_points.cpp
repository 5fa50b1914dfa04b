// The OpenCL entry points of the test double. Each one records the call, applies a scripted
// fault if one matches, and otherwise answers as a runtime would for the arguments this program
// passes: unknown or released handles, values that do not fit the caller's block, unset kernel
// arguments and a local size the kernel does not allow are refused as the standard asks. The
// arguments the program always leaves out (event wait lists, events, a global offset, context
// properties, device lists, callbacks) are not modelled; a call that passes one is misuse.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "double_internals.h"

using fakecl::Api;
using fakecl::CallRecord;
using fakecl::Fault;
using fakecl::scenario;
using namespace fakecl::internal;

namespace {

// The double knows one kernel signature, the project's Multiply: three buffers and an int.
constexpr cl_uint kKernelArgumentCount = 4;

// The fields are generic, and their meaning depends on the call: object is the handle acted on
// (null for most creations), owner the queue, context, program or device that goes with it, and
// param an info name, flags, an argument index or a count. The record is value-initialised, so
// whatever a caller does not set afterwards, such as text, bytes or offset, keeps its empty
// default.
CallRecord callTo(Api api, const void* object, const void* owner = nullptr, std::uint64_t param = 0,
                  std::size_t size = 0) {
  CallRecord call{};
  call.api = api;
  call.object = object;
  call.owner = owner;
  call.param = param;
  call.size = size;
  return call;
}

// Noting misuse does not change the call's outcome: the entry point carries on and answers as if
// the argument had been left out. A test sees the breach only through misuse().
void mustBeAbsent(Api api, bool given, const char* what) {
  if (given) {
    noteMisuse(api, std::string(what) + " given");
  }
}

// A count without a list and a list without a count are both noted, so a half-filled pair does not
// slip through.
void noEvents(Api api, cl_uint waitCount, const cl_event* waitList, const cl_event* event) {
  mustBeAbsent(api, waitCount != 0 || waitList != nullptr, "event wait list");
  mustBeAbsent(api, event != nullptr, "event");
}

// Ends an info query the standard's way: the size is always reported; a value that does not
// fit the caller's block is not written and the call fails. A size-reporting fault then has
// the last word.
cl_int answerInfo(CallRecord call, const Fault* fault, const void* value, std::size_t valueSize,
                  void* destination, std::size_t* sizeRet) {
  cl_int result = CL_SUCCESS;
  // The size goes out before the fit is checked, because a caller asking only for the size passes
  // a null destination with size 0 and must still succeed. Callers then allocate that many bytes
  // and ask again.
  if (sizeRet != nullptr) {
    *sizeRet = valueSize;
  }
  // An exact fit is enough. A log of 5000 characters has a valueSize of 5001, so a block of 10
  // bytes gets CL_INVALID_VALUE and stays untouched, while one of 5001 is filled.
  if (destination != nullptr && call.size < valueSize) {
    result = CL_INVALID_VALUE;
  } else if (destination != nullptr) {
    std::memcpy(destination, value, valueSize);
  }
  // The fault is applied last because it may replace both the reported size and the result. This
  // is how a fetch into a block of 5 bytes can claim success although the branch above wrote
  // nothing.
  return record(std::move(call), applySizeFault(fault, result, sizeRet));
}

// Ends a create call: a scripted fault or a refusal returns null, anything else a new object;
// a fault with a handle makes the object and returns it with the fault's error.
template <typename Handle>
Handle answerCreate(CallRecord call, const Fault* fault, cl_int refusal, Kind kind,
                    cl_int* errcodeRet, Object object = Object{}) {
  // This case must come before the plain fault below, which would also match and would return
  // null. The object made here is alive like any other, so the program has to release it even
  // though the call reported an error.
  if (fault != nullptr && fault->handleReturned) {
    return recordCreate(std::move(call), static_cast<Handle>(createObject(kind, std::move(object))),
                        fault->error, errcodeRet);
  }
  // A scripted fault outranks the caller's refusal, so entry points may leave refusal at any value
  // when they skipped their checks because of a fault.
  if (fault != nullptr) {
    return recordCreate<Handle>(std::move(call), nullptr, fault->error, errcodeRet);
  }
  // No object is created on a refusal, so it uses up no serial: the next successful creation of
  // that kind gets the number this one would have had.
  if (refusal != CL_SUCCESS) {
    return recordCreate<Handle>(std::move(call), nullptr, refusal, errcodeRet);
  }
  return recordCreate(std::move(call), static_cast<Handle>(createObject(kind, std::move(object))),
                      CL_SUCCESS, errcodeRet);
}

// The pointer leads into the scenario's own platform, so nothing is copied and the text must not
// be changed while a query is being answered. Null marks a name without an answer, which
// clGetPlatformInfo turns into CL_INVALID_VALUE.
const std::string* platformText(const fakecl::Platform& platform, cl_platform_info name) {
  switch (name) {
    case CL_PLATFORM_NAME:
      return &platform.name;
    case CL_PLATFORM_VENDOR:
      return &platform.vendor;
    case CL_PLATFORM_VERSION:
      return &platform.version;
    case CL_PLATFORM_PROFILE:
      return &platform.profile;
    case CL_PLATFORM_EXTENSIONS:
      return &platform.extensions;
    default:
      return nullptr;
  }
}

// Returns the address of the argument itself, so value has to outlive the pair: pass a field of
// the scenario's device, not a temporary. The size is that of the field's declared type, so
// changing the type of a Device field changes which block sizes the query accepts.
template <typename Value>
std::pair<const void*, std::size_t> fact(const Value& value) {
  return {&value, sizeof value};
}

// The device fact behind an info name, or a null pointer for one the double does not know.
std::pair<const void*, std::size_t> deviceFact(const fakecl::Device& device, cl_device_info name) {
  switch (name) {
    case CL_DEVICE_GLOBAL_MEM_SIZE:
      return fact(device.globalMemSize);
    case CL_DEVICE_GLOBAL_MEM_CACHE_SIZE:
      return fact(device.globalMemCacheSize);
    case CL_DEVICE_LOCAL_MEM_SIZE:
      return fact(device.localMemSize);
    case CL_DEVICE_MAX_COMPUTE_UNITS:
      return fact(device.maxComputeUnits);
    case CL_DEVICE_MAX_WORK_GROUP_SIZE:
      return fact(device.maxWorkGroupSize);
    case CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS:
      return fact(device.maxWorkItemDimensions);
    default:
      return {nullptr, 0};
  }
}

// The buffer bound to argument index, or null when none is.
Object* boundBuffer(const Object& kernel, cl_uint index) {
  // at() throws if the index was never set. The launch rules that out beforehand by requiring all
  // four arguments to be present before runMultiply is called.
  const std::vector<unsigned char>& value = kernel.args.at(index);
  cl_mem buffer = nullptr;
  // An argument bound with a null arg_value was stored as an empty vector, so its size does not
  // match, buffer stays null and the launch ends in CL_INVALID_KERNEL_ARGS.
  if (value.size() == kHandleBytes) {
    std::memcpy(&buffer, value.data(), kHandleBytes);
  }
  // The handle was valid when it was bound, but the buffer may have been released since. Looking
  // it up again catches that and books the misuse under the launch, where the dead buffer would be
  // used.
  return findObject(buffer, Kind::Mem, Api::EnqueueNDRangeKernel);
}

// The order x order floats at the start of buffer.
std::vector<float> elements(const Object& buffer, std::size_t order) {
  // The copy is unchecked: buffer must hold at least order * order floats, which runMultiply makes
  // sure of first. Order 3 reads 9 floats, or 36 bytes.
  std::vector<float> values(order * order);
  std::memcpy(values.data(), buffer.bytes.data(), values.size() * sizeof(float));
  return values;
}

// Runs Multiply over global[0] x global[1] on the bound buffers.
cl_int runMultiply(const Object& kernel, std::size_t columns, std::size_t rows) {
  // Gets its result on the host, synchronously: by the time the launch returns, the product is
  // already in the result buffer. All three buffers are looked up before any is judged, so misuse
  // is noted for each released one.
  const Object* a = boundBuffer(kernel, kArgumentMatrixA);
  const Object* b = boundBuffer(kernel, kArgumentMatrixB);
  Object* c = boundBuffer(kernel, kArgumentResult);
  if (a == nullptr || b == nullptr || c == nullptr) {
    return CL_INVALID_KERNEL_ARGS;
  }
  std::int32_t n = 0;
  // The stored bytes are known to be the size of a cl_int, since clSetKernelArg refuses any other
  // size and a null value for this index.
  std::memcpy(&n, kernel.args.at(kIntArgument).data(), sizeof n);
  // The launch then counts as a success and leaves the result buffer as it was. The test for n <=
  // 0 has to precede the cast below, which would turn -1 into a huge unsigned order.
  if (!scenario.computeProduct || n <= 0) {
    return CL_SUCCESS;
  }
  const auto order = static_cast<std::size_t>(n);
  // For order 3 this is 3 * 3 * 4 = 36 bytes, the size of the buffers in the run scenarios.
  const std::size_t need = order * order * sizeof(float);
  // A real kernel would read or write out of bounds here; the double refuses instead.
  if (a->bytes.size() < need || b->bytes.size() < need || c->bytes.size() < need ||
      columns > order || rows > order) {
    return CL_OUT_OF_RESOURCES;
  }
  // Each work-item (i, j) of the range writes element i * n + j, the dot product of row j of a
  // with column i of b, as Kernel.cl states its result. Worked out here, work-item by
  // work-item, and not by the tests' oracle (transposedProduct), which the scenarios judge
  // this result by.
  const std::vector<float> inputA = elements(*a, order);
  // Both inputs are copied out before the first write, so the product would stay right even if the
  // result were bound to the same buffer as an input.
  const std::vector<float> inputB = elements(*b, order);
  // For order 3, work-item (1, 2) multiplies row 2 of a with column 1 of b and stores the sum in
  // element 1 * 3 + 2 = 5, at byte 20. The result is therefore laid out as the transpose of the
  // usual row-by-row product. A range smaller than the order leaves the remaining elements as they
  // were.
  for (std::size_t i = 0; i < columns; ++i) {
    for (std::size_t j = 0; j < rows; ++j) {
      float dot = 0;
      for (std::size_t k = 0; k < order; ++k) {
        dot += inputA[j * order + k] * inputB[k * order + i];
      }
      std::memcpy(c->bytes.data() + (i * order + j) * sizeof(float), &dot, sizeof dot);
    }
  }
  return CL_SUCCESS;
}

// The wait that clFinish stands for: at least scenario.finishDelay by the steady clock, which
// is the clock the program's timer reads.
void waitForDevice() {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so a wake-up before it only leads to another sleep for the rest of
  // the time and cannot stretch or shorten the wait. With a delay of zero the loop body is not
  // entered.
  const Clock::time_point until = Clock::now() + scenario.finishDelay;
  while (Clock::now() < until) {
    std::this_thread::sleep_until(until);
  }
}

// Shared by the five release entry points, which differ in kind and in the error for a handle that
// is not a live object of that kind. There is no reference count: one successful release ends the
// object. Nothing else is released with it, and no order between kinds is enforced here.
cl_int release(Api api, Kind kind, const void* handle, cl_int invalid) {
  CallRecord call = callTo(api, handle);
  // A scripted failure leaves the object alive, so it still counts as unreleased afterwards.
  if (const Fault* fault = scriptedFault(api)) {
    return record(std::move(call), fault->error);
  }
  // findObject treats only non-null handles as misuse, so releasing null has to be noted here. The
  // call then goes on to fail with the invalid error.
  if (handle == nullptr) {
    noteMisuse(api, "null handle released");
  }
  Object* object = findObject(handle, kind, api);
  if (object == nullptr) {
    return record(std::move(call), invalid);
  }
  // The object is marked dead rather than removed, so that a second release or a later use of its
  // handle is recognised and refused. Its contents are dropped because nothing may read them any
  // more.
  object->alive = false;
  object->bytes.clear();
  object->args.clear();
  return record(std::move(call), CL_SUCCESS);
}

// The bytes of buffer that a blocking transfer between it and the host block covers, or null
// with *refusal set to the error of the first check that refuses the call, in the standard's
// order. Each direction copies only once this has vouched for its own host block.
unsigned char* transferRange(const CallRecord& call, cl_command_queue queue, cl_mem buffer,
                             const void* hostBlock, cl_uint waitCount, const cl_event* waitList,
                             const cl_event* event, cl_int* refusal) {
  // Events are checked ahead of the scripted fault, so passing one is noted even in a call that is
  // made to fail.
  noEvents(call.api, waitCount, waitList, event);
  // With a fault scripted, the handles are not looked up at all, so such a call adds no misuse on
  // their account.
  if (const Fault* fault = scriptedFault(call.api)) {
    *refusal = fault->error;
    return nullptr;
  }
  if (findObject(queue, Kind::Queue, call.api) == nullptr) {
    *refusal = CL_INVALID_COMMAND_QUEUE;
    return nullptr;
  }
  // A null buffer, which the program passes on after a failed creation, gets CL_INVALID_MEM_OBJECT
  // (-38) without counting as misuse. A released one gets the same error and is noted.
  Object* target = findObject(buffer, Kind::Mem, call.api);
  if (target == nullptr) {
    *refusal = CL_INVALID_MEM_OBJECT;
    return nullptr;
  }
  // The room left is found by subtraction because offset + size could wrap around. The offset test
  // before it keeps that subtraction from going below zero. In a buffer of 36 bytes, offset 32
  // with size 8 is refused, since only 4 bytes remain.
  if (hostBlock == nullptr || call.size == 0 || call.offset > target->bytes.size() ||
      call.size > target->bytes.size() - call.offset) {
    *refusal = CL_INVALID_VALUE;
    return nullptr;
  }
  // This cannot be null, since an accepted range holds at least one byte, so callers can take null
  // as the sign of refusal. The pointer leads into the object's own bytes and is good only until
  // they are resized or cleared.
  return target->bytes.data() + call.offset;
}

// A blocking write from the host block into the buffer; a refused call copies nothing.
cl_int transferIn(CallRecord call, cl_command_queue queue, cl_mem buffer, const void* from,
                  cl_uint waitCount, const cl_event* waitList, const cl_event* event) {
  cl_int refusal = CL_SUCCESS;
  unsigned char* device =
      transferRange(call, queue, buffer, from, waitCount, waitList, event, &refusal);
  if (device == nullptr) {
    return record(std::move(call), refusal);
  }
  std::memcpy(device, from, call.size);
  // The record keeps its own copy of what arrived in the buffer, so a test can compare an upload
  // with the printed matrices after the buffer has been released.
  call.bytes.assign(device, device + call.size);
  return record(std::move(call), CL_SUCCESS);
}

// A blocking read from the buffer into the host block, with the element the scenario corrupts
// changed on the way; a refused call copies nothing.
cl_int transferOut(CallRecord call, cl_command_queue queue, cl_mem buffer, void* into,
                   cl_uint waitCount, const cl_event* waitList, const cl_event* event) {
  cl_int refusal = CL_SUCCESS;
  const unsigned char* device =
      transferRange(call, queue, buffer, into, waitCount, waitList, event, &refusal);
  if (device == nullptr) {
    return record(std::move(call), refusal);
  }
  const std::size_t size = call.size;
  auto* host = static_cast<unsigned char*>(into);
  std::memcpy(host, device, size);
  const std::optional<std::size_t> corrupt = scenario.corruptReadElement;
  // The element is counted from the start of the transfer and must lie wholly inside it; otherwise
  // nothing is corrupted. Element 4 of a 36-byte read needs (4 + 1) * 4 = 20 bytes, so the float
  // at bytes 16 to 19 is changed.
  if (corrupt && (*corrupt + 1) * sizeof(float) <= size) {
    float value = 0;
    std::memcpy(&value, host + *corrupt * sizeof value, sizeof value);
    // Only the host's copy is altered. The device buffer keeps the true value, so reading it again
    // starts from the correct result.
    value += 1;
    std::memcpy(host + *corrupt * sizeof value, &value, sizeof value);
  }
  // Recorded after the corruption, so the call log holds what the program actually received rather
  // than what the buffer contains.
  call.bytes.assign(host, host + size);
  return record(std::move(call), CL_SUCCESS);
}

// The blocking flag is only recorded, as param. The copy itself happens during the call whatever
// the flag says.
CallRecord transferCall(Api api, cl_command_queue queue, cl_mem buffer, cl_bool blocking,
                        std::size_t offset, std::size_t size) {
  CallRecord call = callTo(api, buffer, queue, blocking, size);
  call.offset = offset;
  return call;
}

}  // namespace

CL_API_ENTRY cl_int CL_API_CALL clGetPlatformIDs(cl_uint num_entries, cl_platform_id* platforms,
                                                 cl_uint* num_platforms) {
  CallRecord call = callTo(Api::GetPlatformIDs, nullptr, nullptr, num_entries);
  call.pointerGiven = platforms != nullptr;
  if (const Fault* fault = scriptedFault(call.api)) {
    return record(std::move(call), fault->error);
  }
  const auto count = static_cast<cl_uint>(scenario.platforms.size());
  // Writes at most num_entries handles, while the count reported below is the full number. With
  // two platforms and room for one, one handle is written and 2 is reported, so a caller can ask
  // for the count first with a null array.
  for (cl_uint p = 0; platforms != nullptr && p < count && p < num_entries; ++p) {
    platforms[p] = fakecl::platformHandle(p);
  }
  if (num_platforms != nullptr) {
    *num_platforms = count;
  }
  return record(std::move(call), CL_SUCCESS);
}

CL_API_ENTRY cl_int CL_API_CALL clGetPlatformInfo(cl_platform_id platform,
                                                  cl_platform_info param_name,
                                                  size_t param_value_size, void* param_value,
                                                  size_t* param_value_size_ret) {
  CallRecord call = callTo(Api::GetPlatformInfo, platform, nullptr, param_name, param_value_size);
  const Fault* fault = scriptedFault(call.api);
  // Only a fault that replaces the whole call ends it here. One that merely changes the reported
  // size must let the query run and is applied in answerInfo.
  if (plainFault(fault)) {
    return record(std::move(call), fault->error);
  }
  const fakecl::Platform* found = findPlatform(platform);
  if (found == nullptr) {
    return record(std::move(call), CL_INVALID_PLATFORM);
  }
  const std::string* text = platformText(*found, param_name);
  if (text == nullptr) {
    return record(std::move(call), CL_INVALID_VALUE);
  }
  // The terminating zero is part of the value, so a name of 6 characters is reported as 7 bytes
  // and needs a block of at least 7.
  return answerInfo(std::move(call), fault, text->c_str(), text->size() + 1, param_value,
                    param_value_size_ret);
}

CL_API_ENTRY cl_int CL_API_CALL clGetDeviceIDs(cl_platform_id platform, cl_device_type device_type,
                                               cl_uint num_entries, cl_device_id* devices,
                                               cl_uint* num_devices) {
  CallRecord call = callTo(Api::GetDeviceIDs, platform, nullptr, device_type, num_entries);
  if (const Fault* fault = scriptedFault(call.api)) {
    return record(std::move(call), fault->error);
  }
  const fakecl::Platform* found = findPlatform(platform);
  if (found == nullptr) {
    return record(std::move(call), CL_INVALID_PLATFORM);
  }
  // Counts every device that matches, including those for which the caller's array has no room.
  cl_uint matching = 0;
  for (std::size_t d = 0; d < found->devices.size(); ++d) {
    // Types are bit masks, so a request for CPU or GPU together matches a device with either bit.
    // CL_DEVICE_TYPE_ALL is handled apart, so that it accepts a device whatever its type says.
    if (device_type != CL_DEVICE_TYPE_ALL && (found->devices[d].type & device_type) == 0) {
      continue;
    }
    if (devices != nullptr && matching < num_entries) {
      // The handle is made from the device's position d in the platform, not from its place in the
      // output. If device 0 is a CPU and device 1 a GPU, a GPU request puts the handle of device 1
      // into devices[0]. platformIndex may be used because findPlatform has already accepted the
      // handle.
      devices[matching] = fakecl::deviceHandle(platformIndex(platform), d);
    }
    ++matching;
  }
  // Finding nothing is an error rather than a count of zero, and num_devices is not written, so a
  // caller must not read it after this result.
  if (matching == 0) {
    return record(std::move(call), CL_DEVICE_NOT_FOUND);
  }
  if (num_devices != nullptr) {
    *num_devices = matching;
  }
  return record(std::move(call), CL_SUCCESS);
}

CL_API_ENTRY cl_int CL_API_CALL clGetDeviceInfo(cl_device_id device, cl_device_info param_name,
                                                size_t param_value_size, void* param_value,
                                                size_t* param_value_size_ret) {
  CallRecord call = callTo(Api::GetDeviceInfo, device, nullptr, param_name, param_value_size);
  const Fault* fault = scriptedFault(call.api);
  if (plainFault(fault)) {
    return record(std::move(call), fault->error);
  }
  const fakecl::Device* found = findDevice(device);
  if (found == nullptr) {
    return record(std::move(call), CL_INVALID_DEVICE);
  }
  // value points into the scenario's device, so it remains usable until answerInfo has copied it.
  const auto [value, valueSize] = deviceFact(*found, param_name);
  if (value == nullptr) {
    return record(std::move(call), CL_INVALID_VALUE);
  }
  return answerInfo(std::move(call), fault, value, valueSize, param_value, param_value_size_ret);
}

CL_API_ENTRY cl_context CL_API_CALL clCreateContext(
    const cl_context_properties* properties, cl_uint num_devices, const cl_device_id* devices,
    void(CL_CALLBACK* pfn_notify)(const char* errinfo, const void* private_info, size_t cb,
                                  void* user_data),
    void* user_data, cl_int* errcode_ret) {
  // Stands for the whole list in the record, and is null when the list is missing or empty, which
  // is refused below as CL_INVALID_VALUE.
  cl_device_id first = devices != nullptr && num_devices > 0 ? devices[0] : nullptr;
  CallRecord call = callTo(Api::CreateContext, first, nullptr, 0, num_devices);
  mustBeAbsent(call.api, properties != nullptr, "properties");
  mustBeAbsent(call.api, pfn_notify != nullptr || user_data != nullptr, "callback");
  const Fault* fault = scriptedFault(call.api);
  cl_int refusal = first == nullptr ? CL_INVALID_VALUE : CL_SUCCESS;
  // One unknown device anywhere in the list is enough: a later valid one keeps the refusal already
  // set. The loop is skipped under a fault, whose own error will be returned.
  for (cl_uint d = 0; fault == nullptr && first != nullptr && d < num_devices; ++d) {
    refusal = findDevice(devices[d]) == nullptr ? CL_INVALID_DEVICE : refusal;
  }
  return answerCreate<cl_context>(std::move(call), fault, refusal, Kind::Context, errcode_ret);
}

CL_API_ENTRY cl_command_queue CL_API_CALL
clCreateCommandQueue(cl_context context, cl_device_id device,
                     cl_command_queue_properties properties, cl_int* errcode_ret) {
  CallRecord call = callTo(Api::CreateCommandQueue, device, context, properties);
  const Fault* fault = scriptedFault(call.api);
  cl_int refusal = CL_SUCCESS;
  // The context is looked up only when no fault is scripted, because looking up a dead handle
  // would add misuse to a call that was meant to fail for another reason.
  if (fault == nullptr && findObject(context, Kind::Context, call.api) == nullptr) {
    refusal = CL_INVALID_CONTEXT;
  } else if (fault == nullptr && findDevice(device) == nullptr) {
    refusal = CL_INVALID_DEVICE;
  }
  return answerCreate<cl_command_queue>(std::move(call), fault, refusal, Kind::Queue, errcode_ret);
}

CL_API_ENTRY cl_program CL_API_CALL clCreateProgramWithSource(cl_context context, cl_uint count,
                                                              const char** strings,
                                                              const size_t* lengths,
                                                              cl_int* errcode_ret) {
  CallRecord call = callTo(Api::CreateProgramWithSource, nullptr, context, 0, count);
  // For this call the flag tells whether lengths were given, not whether there was any source.
  call.pointerGiven = lengths != nullptr;
  for (cl_uint s = 0; strings != nullptr && s < count; ++s) {
    if (strings[s] != nullptr) {
      // A missing length array or a length of 0 means the string ends at its terminating zero, as
      // the standard has it. Strings "abcdef" and "gh" with lengths 3 and 0 are recorded as
      // "abcgh".
      const bool whole = lengths == nullptr || lengths[s] == 0;
      call.text += whole ? std::string(strings[s]) : std::string(strings[s], lengths[s]);
    }
  }
  const Fault* fault = scriptedFault(call.api);
  const cl_int refusal = fault == nullptr && findObject(context, Kind::Context, call.api) == nullptr
                             ? CL_INVALID_CONTEXT
                             : CL_SUCCESS;
  return answerCreate<cl_program>(std::move(call), fault, refusal, Kind::Program, errcode_ret);
}

CL_API_ENTRY cl_int CL_API_CALL clBuildProgram(
    cl_program program, cl_uint num_devices, const cl_device_id* device_list, const char* options,
    void(CL_CALLBACK* pfn_notify)(cl_program program, void* user_data), void* user_data) {
  CallRecord call = callTo(Api::BuildProgram, program, nullptr, 0, num_devices);
  // A std::string must not be assigned from a null pointer, so absent options are recorded as
  // empty text.
  call.text = options != nullptr ? options : "";
  mustBeAbsent(call.api, device_list != nullptr, "device list");
  mustBeAbsent(call.api, pfn_notify != nullptr || user_data != nullptr, "callback");
  // A failed build leaves built false, so creating a kernel from the program afterwards is refused
  // with CL_INVALID_PROGRAM_EXECUTABLE.
  if (const Fault* fault = scriptedFault(call.api)) {
    return record(std::move(call), fault->error);
  }
  Object* object = findObject(program, Kind::Program, call.api);
  if (object == nullptr) {
    return record(std::move(call), CL_INVALID_PROGRAM);
  }
  // The source text is not examined: a build of a live program succeeds unless the scenario
  // scripts a failure.
  object->built = true;
  return record(std::move(call), CL_SUCCESS);
}

CL_API_ENTRY cl_int CL_API_CALL clGetProgramBuildInfo(cl_program program, cl_device_id device,
                                                      cl_program_build_info param_name,
                                                      size_t param_value_size, void* param_value,
                                                      size_t* param_value_size_ret) {
  CallRecord call = callTo(Api::GetProgramBuildInfo, program, device, param_name, param_value_size);
  const Fault* fault = scriptedFault(call.api);
  if (plainFault(fault)) {
    return record(std::move(call), fault->error);
  }
  if (findObject(program, Kind::Program, call.api) == nullptr) {
    return record(std::move(call), CL_INVALID_PROGRAM);
  }
  if (findDevice(device) == nullptr) {
    return record(std::move(call), CL_INVALID_DEVICE);
  }
  if (param_name != CL_PROGRAM_BUILD_LOG) {
    return record(std::move(call), CL_INVALID_VALUE);
  }
  // The size covers the whole stored text plus its final zero, even when the text has a zero
  // inside: "first part", a zero and "second part" make 10 + 1 + 11 + 1 = 23 bytes. The log is
  // answered whether or not a build was attempted or failed.
  return answerInfo(std::move(call), fault, scenario.buildLog.c_str(), scenario.buildLog.size() + 1,
                    param_value, param_value_size_ret);
}

CL_API_ENTRY cl_kernel CL_API_CALL clCreateKernel(cl_program program, const char* kernel_name,
                                                  cl_int* errcode_ret) {
  CallRecord call = callTo(Api::CreateKernel, nullptr, program);
  call.text = kernel_name != nullptr ? kernel_name : "(null)";
  const Fault* fault = scriptedFault(call.api);
  // Under a fault the program is not looked up and object stays null. The refusal then becomes
  // CL_INVALID_PROGRAM, but answerCreate puts the fault's error first.
  const Object* object = fault == nullptr ? findObject(program, Kind::Program, call.api) : nullptr;
  // Starts as a refusal that only a listed name lifts. The order of the checks matters: an unbuilt
  // program is reported as such even when the name is also unknown.
  cl_int refusal = CL_INVALID_KERNEL_NAME;
  if (object == nullptr) {
    refusal = CL_INVALID_PROGRAM;
  } else if (!object->built) {
    refusal = CL_INVALID_PROGRAM_EXECUTABLE;
  } else if (std::find(scenario.kernelNames.begin(), scenario.kernelNames.end(), call.text) !=
             scenario.kernelNames.end()) {
    refusal = CL_SUCCESS;
  }
  return answerCreate<cl_kernel>(std::move(call), fault, refusal, Kind::Kernel, errcode_ret);
}

CL_API_ENTRY cl_int CL_API_CALL clGetKernelWorkGroupInfo(cl_kernel kernel, cl_device_id device,
                                                         cl_kernel_work_group_info param_name,
                                                         size_t param_value_size, void* param_value,
                                                         size_t* param_value_size_ret) {
  CallRecord call =
      callTo(Api::GetKernelWorkGroupInfo, kernel, device, param_name, param_value_size);
  const Fault* fault = scriptedFault(call.api);
  if (plainFault(fault)) {
    return record(std::move(call), fault->error);
  }
  if (findObject(kernel, Kind::Kernel, call.api) == nullptr) {
    return record(std::move(call), CL_INVALID_KERNEL);
  }
  // A null device is accepted, which the standard allows for a kernel with a single device. Any
  // other value must be a device the double gave out.
  if (device != nullptr && findDevice(device) == nullptr) {
    return record(std::move(call), CL_INVALID_DEVICE);
  }
  if (param_name != CL_KERNEL_WORK_GROUP_SIZE) {
    return record(std::move(call), CL_INVALID_VALUE);
  }
  // This is the same value clEnqueueNDRangeKernel holds the local size to, so without a fault on
  // this query the limit the program reads is the limit it is judged by.
  return answerInfo(std::move(call), fault, &scenario.kernelWorkGroupSize,
                    sizeof scenario.kernelWorkGroupSize, param_value, param_value_size_ret);
}

// The standard's signature takes host_ptr as non-const.
CL_API_ENTRY cl_mem CL_API_CALL clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size,
                                               // cppcheck-suppress constParameter
                                               // cppcheck-suppress constParameterPointer
                                               void* host_ptr, cl_int* errcode_ret) {
  CallRecord call = callTo(Api::CreateBuffer, nullptr, context, flags, size);
  // Shown in the call's description; the double never reads through it.
  call.pointerGiven = host_ptr != nullptr;
  const Fault* fault = scriptedFault(call.api);
  const cl_int refusal = fault == nullptr && findObject(context, Kind::Context, call.api) == nullptr
                             ? CL_INVALID_CONTEXT
                             : CL_SUCCESS;
  Object buffer;
  // Zero-filled so that a buffer whose upload failed has predictable contents; a real runtime
  // promises nothing about them. The access flags are recorded but not kept with the object, so
  // later transfers and launches do not enforce them.
  buffer.bytes.assign(size, 0);
  return answerCreate<cl_mem>(std::move(call), fault, refusal, Kind::Mem, errcode_ret,
                              std::move(buffer));
}

CL_API_ENTRY cl_int CL_API_CALL clSetKernelArg(cl_kernel kernel, cl_uint arg_index, size_t arg_size,
                                               const void* arg_value) {
  CallRecord call = callTo(Api::SetKernelArg, kernel, nullptr, arg_index, arg_size);
  call.pointerGiven = arg_value != nullptr;
  // Copied before any check, so that the record shows what was passed even when the call is
  // refused. arg_value must therefore have arg_size readable bytes, whatever the index.
  if (arg_value != nullptr) {
    const auto* bytes = static_cast<const unsigned char*>(arg_value);
    call.bytes.assign(bytes, bytes + arg_size);
  }
  // The index is handed over so that a fault can be aimed at a single argument, such as the
  // failure of argument 1 while 0 and 2 are bound normally.
  if (const Fault* fault = scriptedFault(call.api, arg_index)) {
    return record(std::move(call), fault->error);
  }
  Object* object = findObject(kernel, Kind::Kernel, call.api);
  if (object == nullptr) {
    return record(std::move(call), CL_INVALID_KERNEL);
  }
  if (arg_index >= kKernelArgumentCount) {
    return record(std::move(call), CL_INVALID_ARG_INDEX);
  }
  // The sizes must match exactly: a handle's size for the three buffers and that of a cl_int for
  // the order.
  const std::size_t expectedSize = arg_index == kIntArgument ? sizeof(cl_int) : kHandleBytes;
  if (arg_size != expectedSize) {
    return record(std::move(call), CL_INVALID_ARG_SIZE);
  }
  // A buffer argument may be null; the int may not.
  cl_mem buffer = nullptr;
  if (arg_index == kIntArgument && arg_value == nullptr) {
    return record(std::move(call), CL_INVALID_ARG_VALUE);
  }
  if (arg_index != kIntArgument && arg_value != nullptr) {
    std::memcpy(&buffer, arg_value, kHandleBytes);
  }
  if (buffer != nullptr && findObject(buffer, Kind::Mem, call.api) == nullptr) {
    return record(std::move(call), CL_INVALID_MEM_OBJECT);
  }
  // Stored only after all checks, so a refused call leaves an earlier binding in place. A null
  // buffer stores an empty value: the argument then counts as set, but the launch refuses it in
  // runMultiply.
  object->args[arg_index] = call.bytes;
  return record(std::move(call), CL_SUCCESS);
}

// The standard's signature takes event as non-const, for the runtime to write; the double
// refuses one.
CL_API_ENTRY cl_int CL_API_CALL clEnqueueWriteBuffer(cl_command_queue command_queue, cl_mem buffer,
                                                     cl_bool blocking_write, size_t offset,
                                                     size_t size, const void* ptr,
                                                     cl_uint num_events_in_wait_list,
                                                     const cl_event* event_wait_list,
                                                     // cppcheck-suppress constParameterPointer
                                                     cl_event* event) {
  return transferIn(transferCall(Api::EnqueueWriteBuffer, command_queue, buffer, blocking_write,
                                 offset, size),
                    command_queue, buffer, ptr, num_events_in_wait_list, event_wait_list, event);
}

// The standard's signature takes event as non-const, for the runtime to write; the double
// refuses one.
CL_API_ENTRY cl_int CL_API_CALL clEnqueueReadBuffer(cl_command_queue command_queue, cl_mem buffer,
                                                    cl_bool blocking_read, size_t offset,
                                                    size_t size, void* ptr,
                                                    cl_uint num_events_in_wait_list,
                                                    const cl_event* event_wait_list,
                                                    // cppcheck-suppress constParameterPointer
                                                    cl_event* event) {
  return transferOut(transferCall(Api::EnqueueReadBuffer, command_queue, buffer, blocking_read,
                                  offset, size),
                     command_queue, buffer, ptr, num_events_in_wait_list, event_wait_list, event);
}

// The standard's signature takes event as non-const, for the runtime to write; the double
// refuses one.
CL_API_ENTRY cl_int CL_API_CALL clEnqueueNDRangeKernel(
    cl_command_queue command_queue, cl_kernel kernel, cl_uint work_dim,
    const size_t* global_work_offset, const size_t* global_work_size, const size_t* local_work_size,
    // cppcheck-suppress constParameterPointer
    cl_uint num_events_in_wait_list, const cl_event* event_wait_list, cl_event* event) {
  CallRecord call = callTo(Api::EnqueueNDRangeKernel, kernel, command_queue, work_dim);
  mustBeAbsent(call.api, global_work_offset != nullptr, "global offset");
  noEvents(call.api, num_events_in_wait_list, event_wait_list, event);
  // More than three dimensions are treated as none, so that the size arrays are not read past what
  // the call can validly describe. Both 0 and 4 end in CL_INVALID_WORK_DIMENSION below.
  const cl_uint dims = work_dim <= 3 ? work_dim : 0;
  // The sizes are recorded ahead of the fault and the checks, so a launch that fails still appears
  // in the log with its global and local size.
  if (global_work_size != nullptr) {
    call.global.assign(global_work_size, global_work_size + dims);
  }
  if (local_work_size != nullptr) {
    call.local.assign(local_work_size, local_work_size + dims);
  }
  if (const Fault* fault = scriptedFault(call.api)) {
    return record(std::move(call), fault->error);
  }
  if (findObject(command_queue, Kind::Queue, call.api) == nullptr) {
    return record(std::move(call), CL_INVALID_COMMAND_QUEUE);
  }
  const Object* object = findObject(kernel, Kind::Kernel, call.api);
  if (object == nullptr) {
    return record(std::move(call), CL_INVALID_KERNEL);
  }
  // Counting is enough, because clSetKernelArg admits only indices 0 to 3 and the map holds each
  // once. One failed binding leaves three entries, and the launch returns CL_INVALID_KERNEL_ARGS
  // (-52).
  if (object->args.size() != kKernelArgumentCount) {
    return record(std::move(call), CL_INVALID_KERNEL_ARGS);
  }
  if (dims == 0) {
    return record(std::move(call), CL_INVALID_WORK_DIMENSION);
  }
  // Stays 1 when the program passes no local size and leaves the choice to the runtime.
  std::size_t groupSize = 1;
  for (cl_uint d = 0; d < dims; ++d) {
    if (global_work_size == nullptr || global_work_size[d] == 0) {
      return record(std::move(call), CL_INVALID_GLOBAL_WORK_SIZE);
    }
    if (local_work_size != nullptr) {
      // Zero is tested first because the remainder would otherwise divide by it. A global size of
      // 4 with a local size of 3 leaves 1 over and is refused.
      if (local_work_size[d] == 0 || global_work_size[d] % local_work_size[d] != 0) {
        return record(std::move(call), CL_INVALID_WORK_GROUP_SIZE);
      }
      groupSize *= local_work_size[d];
    }
  }
  // The limit applies to the product of the local sizes, not to each one. With a limit of 256, 16
  // x 16 is just allowed, while 32 x 16 = 512 is refused although both sides are below 256.
  if (groupSize > scenario.kernelWorkGroupSize) {
    return record(std::move(call), CL_INVALID_WORK_GROUP_SIZE);
  }
  // global_work_size[0] can be read here because the loop has refused a null array and dims is at
  // least 1. A launch with one dimension counts as a single row.
  const cl_int result =
      runMultiply(*object, global_work_size[0], dims > 1 ? global_work_size[1] : 1);
  return record(std::move(call), result);
}

CL_API_ENTRY cl_int CL_API_CALL clFinish(cl_command_queue command_queue) {
  CallRecord call = callTo(Api::Finish, command_queue);
  if (const Fault* fault = scriptedFault(call.api)) {
    return record(std::move(call), fault->error);
  }
  if (findObject(command_queue, Kind::Queue, call.api) == nullptr) {
    return record(std::move(call), CL_INVALID_COMMAND_QUEUE);
  }
  // The product was already computed at the launch, so this only spends time. A failed or refused
  // call returns before it, without any delay.
  waitForDevice();
  return record(std::move(call), CL_SUCCESS);
}

// The kind is checked along with the handle, so passing a live handle of another kind is refused
// with this call's own error.
CL_API_ENTRY cl_int CL_API_CALL clReleaseMemObject(cl_mem memobj) {
  return release(Api::ReleaseMemObject, Kind::Mem, memobj, CL_INVALID_MEM_OBJECT);
}

CL_API_ENTRY cl_int CL_API_CALL clReleaseKernel(cl_kernel kernel) {
  return release(Api::ReleaseKernel, Kind::Kernel, kernel, CL_INVALID_KERNEL);
}

CL_API_ENTRY cl_int CL_API_CALL clReleaseProgram(cl_program program) {
  return release(Api::ReleaseProgram, Kind::Program, program, CL_INVALID_PROGRAM);
}

CL_API_ENTRY cl_int CL_API_CALL clReleaseCommandQueue(cl_command_queue command_queue) {
  return release(Api::ReleaseCommandQueue, Kind::Queue, command_queue, CL_INVALID_COMMAND_QUEUE);
}

CL_API_ENTRY cl_int CL_API_CALL clReleaseContext(cl_context context) {
  return release(Api::ReleaseContext, Kind::Context, context, CL_INVALID_CONTEXT);
}
