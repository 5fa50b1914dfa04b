// What the files of the OpenCL test double share and a test never sees: the handle encoding,
// the table of created objects, the call record's write side and the scripted faults' lookup.
// Each part lives in its own file (object_table.cpp, call_record.cpp, scripted_faults.cpp) and
// the entry points (entry_points.cpp) only combine them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fake_opencl.h"
#include "opencl/kernel_arguments.h"

namespace fakecl::internal {

// A handle is kind << 12 | serial. Platforms and devices come from the scenario; the other
// kinds are created objects with a serial counted per kind from 1.
enum class Kind : unsigned { Platform = 1, Device, Context, Queue, Program, Kernel, Mem };

// The bytes of a handle argument such as a cl_mem: every handle type is a pointer.
constexpr std::size_t kHandleBytes = sizeof(void*);
// The kernel argument from which on the double's Multiply takes an int rather than a buffer.
constexpr cl_uint kIntArgument = kArgumentOrder;

// One created object and the state the program can observe through later calls.
struct Object {
  Kind kind = Kind::Context;
  bool alive = true;
  std::vector<unsigned char> bytes;                    // buffer contents
  bool built = false;                                  // program
  std::map<cl_uint, std::vector<unsigned char>> args;  // kernel: bound values
};

// object_table.cpp: handles and the objects behind them.

// Creates an object of kind and returns its new handle.
void* createObject(Kind kind, Object object = Object{});
// The live created object of kind behind handle, or null. A released or unknown non-null
// handle is misuse: the standard leaves the outcome of such a call undefined.
Object* findObject(const void* handle, Kind kind, Api api);
// The scripted platform or device behind a handle the double gave out, or null.
const Platform* findPlatform(const void* handle);
const Device* findDevice(const void* handle);
// Position of a platform handle in scenario.platforms; valid after findPlatform succeeded.
std::size_t platformIndex(const void* handle);
// Adds one line to misuse().
void noteMisuse(Api api, const std::string& what);
void clearObjects();

// call_record.cpp: the record of calls and their one-line descriptions.

const char* apiName(Api api);
// Stores call with its result and returns the result.
cl_int record(CallRecord call, cl_int result);
// Stores a create call with the handle it returns; error also goes through errcodeRet.
template <typename Handle>
Handle recordCreate(CallRecord call, Handle handle, cl_int error, cl_int* errcodeRet) {
  if (errcodeRet != nullptr) {
    *errcodeRet = error;
  }
  call.created = handle;
  record(std::move(call), error);
  return handle;
}
void clearCalls();

// scripted_faults.cpp: which call fails, and how.

// The first fault scripted for this call to api, if any. Call it before recording the call.
const Fault* scriptedFault(Api api, std::optional<cl_uint> argIndex = std::nullopt);
// A fault that replaces the whole call, as opposed to one that only changes the size reported.
bool plainFault(const Fault* fault);
// An info query with a size-reporting fault: the query has run; the fault decides the rest.
cl_int applySizeFault(const Fault* fault, cl_int result, std::size_t* sizeRet);

}  // namespace fakecl::internal
