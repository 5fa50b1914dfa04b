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
// The ICD loader's own result codes (cl_khr_icd) are in the extension header.
#include <CL/cl_ext.h>
#endif

// The ICD loader's "no vendor gave a platform" result. Apple's OpenCL is a framework, not an ICD
// loader, and its headers need not define it: there the call never returns it, and this value of
// cl_khr_icd's only keeps the program's comparison compiling.
#ifndef CL_PLATFORM_NOT_FOUND_KHR
#define CL_PLATFORM_NOT_FOUND_KHR (-1001)
#endif
