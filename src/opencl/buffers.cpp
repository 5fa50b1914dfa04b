// Device buffers bound to kernel arguments, integer arguments, and blocking transfers.
#include "opencl/buffers.h"

#include "opencl/compute_state.h"
#include "os/standard_output.h"

// Needs the context from initOpenCL and the kernel from loadKernel. The caller owns the returned
// buffer and must keep it until the kernel has finished, because binding it as an argument does
// not retain it.
cl_mem createKernelBuffer(cl_uint argIndex, cl_mem_flags flags, std::size_t size) {
  cl_int error = CL_SUCCESS;
  cl_mem buffer = clCreateBuffer(computeState.context, flags, size, nullptr, &error);
  if (buffer == nullptr || error != CL_SUCCESS) {
    printOutput("Error: Failed to allocate buffer.\n");
    releaseBuffer(buffer);
    return nullptr;
  }
  // The argument is the handle itself, hence the size of cl_mem and not of the buffer; OpenCL
  // copies it during the call, so passing the address of a local is enough.
  if (clSetKernelArg(computeState.kernel, argIndex, sizeof(cl_mem), &buffer) != CL_SUCCESS) {
    printOutput("Error: Failed to set kernel argument.\n");
    clReleaseMemObject(buffer);
    return nullptr;
  }
  return buffer;
}

void releaseBuffer(cl_mem buffer) {
  if (buffer != nullptr) {
    clReleaseMemObject(buffer);
  }
}

bool setIntArgument(cl_uint argIndex, std::int32_t value) {
  if (clSetKernelArg(computeState.kernel, argIndex, sizeof value, &value) != CL_SUCCESS) {
    // "Failed set", without "to", is the transcript's own wording, not a slip: keep it.
    printOutput("Error: Failed set integer constant.\n");
    return false;
  }
  return true;
}

bool writeBuffer(cl_mem buffer, std::size_t size, const void* source) {
  // CL_TRUE holds the call until source has been read, so the caller may change or free it
  // afterwards.
  if (clEnqueueWriteBuffer(computeState.queue, buffer, CL_TRUE, 0, size, source, 0, nullptr,
                           nullptr) != CL_SUCCESS) {
    printOutput("Error: Failed to write buffer.\n");
    return false;
  }
  return true;
}

bool readBuffer(cl_mem buffer, std::size_t size, void* destination) {
  // The queue is in-order, so this blocking read also waits for the writes and launches queued
  // before it.
  if (clEnqueueReadBuffer(computeState.queue, buffer, CL_TRUE, 0, size, destination, 0, nullptr,
                          nullptr) != CL_SUCCESS) {
    // No full stop: the transcript's own, not a slip; keep it.
    printOutput("Error: Failed to read buffer\n");
    return false;
  }
  return true;
}
