// The OpenCL compute layer: the record of the OpenCL objects in use and every operation that
// talks to OpenCL (platform and device set-up, kernel loading, buffers, launch).
#pragma once

#include <cstddef>
#include <cstdint>

#include "opencl/cl_api.h"
#include "opencl/kernel_arguments.h"

// The OpenCL objects of the run. The device, context and queue come from initOpenCL, the
// program and kernel from loadKernel; releaseOpenCL releases them all.
struct ComputeState {
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  cl_program program = nullptr;
  cl_kernel kernel = nullptr;
  cl_uint maxWorkItemDimensions = 0;
  bool platformsListed = false;  // the platform list is printed by the first call only
};

inline ComputeState computeState;

// Size of the scratch block that every platform attribute is fetched into.
constexpr std::size_t kPlatformAttributeBufferSize = 4096;

// Platform selection and device set-up.

// Selects the last platform whose vendor starts with vendorPrefix (when vendorPrefix is null,
// the first platform that has a device, else the first platform), takes its first device and
// creates a context and an in-order queue.
// Lists the platforms on the first call that gets that far. False after printing the reason,
// with no OpenCL object left alive.
bool initOpenCL(const char* vendorPrefix);

// Releases queue, context, program and kernel, each only if present.
void releaseOpenCL();

// Kernel program loading.

// Reads the kernel source at path, builds it for the context and creates kernelName.
// False after printing the reason (with the build log when the build fails).
bool loadKernel(const char* path, const char* kernelName);
// loadKernel's work with handles of the caller's own: program is set as soon as it exists (also
// when the build then fails), kernel once it is ready. Uses the context and device of the
// compute state.
bool buildKernel(const char* path, const char* kernelName, cl_program* program, cl_kernel* kernel);

// Device buffers and transfers.

// Creates a buffer of size bytes and binds it to kernel argument argIndex; null on failure.
cl_mem createKernelBuffer(cl_uint argIndex, cl_mem_flags flags, std::size_t size);
// Releases buffer; a null buffer is skipped.
void releaseBuffer(cl_mem buffer);
// Binds the 32-bit value itself to kernel argument argIndex.
bool setIntArgument(cl_uint argIndex, std::int32_t value);
// Blocking copy of size bytes from host memory to buffer.
bool writeBuffer(cl_mem buffer, std::size_t size, const void* source);
// Blocking copy of size bytes from buffer to host memory.
bool readBuffer(cl_mem buffer, std::size_t size, void* destination);

// Launch geometry and device multiply.

// Picks the largest local size, both sides divisors of n, that the kernel allows in one
// work-group (largestLocalSize for the kernel's limit); 1 x 1 when the limit cannot be queried.
void chooseLocalWorkSize(std::int32_t n, std::size_t localSize[2]);
// Launches the kernel over n x n work-items with localSize and waits for it to finish.
bool runKernel(std::int32_t n, const std::size_t localSize[2]);

// The buffers and host blocks of one device multiply of order n. The three buffers are bound to
// their kernel arguments already.
struct DeviceOperands {
  std::int32_t n = 0;
  const std::size_t* localSize = nullptr;  // two values
  cl_mem bufferA = nullptr;
  cl_mem bufferB = nullptr;
  cl_mem bufferC = nullptr;
  const float* matrixA = nullptr;
  const float* matrixB = nullptr;
  float* result = nullptr;
};

// Binds n, uploads both inputs, runs the kernel and reads the result back; each failing step
// reports itself and the rest still run.
void runDeviceMultiply(const DeviceOperands& operands);
