// Platform selection and device set-up, and the release of every object in the compute state
// (platform_setup.cpp).
#pragma once

#include <cstddef>

// Size of the scratch block that every platform attribute is fetched into.
constexpr std::size_t kPlatformAttributeBufferSize = 4096;

// Selects the last platform whose vendor starts with vendorPrefix (when vendorPrefix is null,
// the first platform that has a device, else the first platform), takes its first device and
// creates a context and an in-order queue, all in the compute state.
// Lists the platforms on the first call that gets that far. False after printing the reason,
// with no OpenCL object left alive.
bool initOpenCL(const char* vendorPrefix);

// Releases queue, context, program and kernel, each only if present.
void releaseOpenCL();
