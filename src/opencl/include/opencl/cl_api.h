// The one place that knows where the OpenCL C API header lives on each system.
// Everything in the program includes this header instead of naming the OpenCL header itself.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif

#if defined(__APPLE__)
#include <OpenCL/opencl.h>
#else
#include <CL/cl.h>
#endif

// The ICD loader's "no vendor installed" result; defined by cl_ext.h on most systems, which
// Apple does not ship.
#ifndef CL_PLATFORM_NOT_FOUND_KHR
#define CL_PLATFORM_NOT_FOUND_KHR (-1001)
#endif
