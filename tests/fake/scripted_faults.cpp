// What a test scripts into the test double: the scenario's platforms and the faults that make a
// given call fail, and the reset that starts every test from a clean double.
#include <utility>

#include "double_internals.h"

namespace fakecl {

Fault fails(Api api, cl_int error, unsigned occurrence) {
  Fault fault;
  fault.api = api;
  fault.error = error;
  fault.occurrence = occurrence;
  return fault;
}

Fault returnsNull(Api api, unsigned occurrence) {
  return fails(api, CL_SUCCESS, occurrence);
}

Fault returnsHandleWithError(Api api, cl_int error, unsigned occurrence) {
  Fault fault = fails(api, error, occurrence);
  fault.handleReturned = true;
  return fault;
}

Fault failsArgument(cl_uint argIndex, cl_int error) {
  Fault fault = fails(Api::SetKernelArg, error);
  fault.argIndex = argIndex;
  return fault;
}

Fault reportsSize(Api api, std::size_t size) {
  Fault fault = fails(api, CL_SUCCESS);
  fault.sizeReturned = size;
  return fault;
}

std::string describe(const Fault& fault) {
  std::string text = internal::apiName(fault.api);
  if (fault.occurrence != 0) {
    text += " call " + std::to_string(fault.occurrence);
  }
  if (fault.argIndex) {
    text += " argument " + std::to_string(*fault.argIndex);
  }
  if (fault.handleReturned) {
    text += " with a handle";
  }
  if (fault.sizeReturned) {
    text += " reports size " + std::to_string(*fault.sizeReturned);
  }
  return text + " -> " + std::to_string(fault.error);
}

Platform platform(std::string name, std::string vendor) {
  Platform result;
  result.name = std::move(name);
  result.vendor = std::move(vendor);
  return result;
}

void reset() {
  scenario = Scenario{};
  internal::clearCalls();
  internal::clearObjects();
}

namespace internal {

const Fault* scriptedFault(Api api, std::optional<cl_uint> argIndex) {
  // Every call is recorded once, after this lookup: the calls recorded so far count the earlier
  // ones.
  const std::size_t occurrence = callCount(api) + 1;
  for (const Fault& fault : scenario.faults) {
    if (fault.api != api || (fault.occurrence != 0 && fault.occurrence != occurrence)) {
      continue;
    }
    if (fault.argIndex && (!argIndex || *fault.argIndex != *argIndex)) {
      continue;
    }
    return &fault;
  }
  return nullptr;
}

bool plainFault(const Fault* fault) {
  return fault != nullptr && !fault->sizeReturned;
}

cl_int applySizeFault(const Fault* fault, cl_int result, std::size_t* sizeRet) {
  if (fault == nullptr) {
    return result;
  }
  if (sizeRet != nullptr && fault->sizeReturned) {
    *sizeRet = *fault->sizeReturned;
  }
  return fault->error;
}

}  // namespace internal
}  // namespace fakecl
