// The kernel source file turned into a built program and a ready kernel, and their release
// (kernel_loader.cpp).
#pragma once

#include "opencl/cl_api.h"

// Reads the kernel source at path, builds it for the compute state's context and creates
// kernelName, into the compute state's program and kernel. False after printing the reason
// (with the build log when the build fails).
bool loadKernel(const char* path, const char* kernelName);

// Releases the compute state's program and then its kernel, each only if present, and clears
// both. releaseOpenCL calls it after the queue and the context.
void unloadKernel();

// loadKernel's work with handles of the caller's own: program is set as soon as it exists (also
// when the build then fails), kernel once it is ready. Uses the context and device of the
// compute state. A handle that a create call returns together with an error is released and
// left null. Public for bench/, which builds its naive and peak kernels beside the
// program's own with it; the program itself calls only loadKernel.
bool buildKernel(const char* path, const char* kernelName, cl_program* program, cl_kernel* kernel);
