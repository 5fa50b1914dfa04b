// Launch geometry: the local work-group size from the kernel's limit, and the two-dimensional
// launch.
#include "opencl/launch.h"

#include "host/local_size.h"
#include "opencl/compute_state.h"
#include "os/standard_output.h"

void chooseLocalWorkSize(std::int32_t n, std::size_t localSize[2]) {
  // Set before the query, so a failed query still leaves a pair that runKernel can use.
  localSize[0] = 1;
  localSize[1] = 1;

  std::size_t limit = 0;
  if (clGetKernelWorkGroupInfo(computeState.kernel, computeState.device, CL_KERNEL_WORK_GROUP_SIZE,
                               sizeof limit, &limit, nullptr) != CL_SUCCESS) {
    printOutput("Error: Failed to retrieve kernel work group info.\n");
    return;
  }
  // The colon after the number is the transcript's own, not a slip: keep it.
  printOutput("Maximum kernel work group size: %zu:\n", limit);
  // For n = 12 and a limit of 64 this gives 12 x 4 = 48: 12 x 6 = 72 is over the limit and 6 x 6 =
  // 36 is smaller.
  largestLocalSize(n, limit, localSize);
}

bool runKernel(std::int32_t n, const std::size_t localSize[2]) {
  printOutput("Local work group size: %zu x %zu\n", localSize[0], localSize[1]);
  // Each local side must divide n, since OpenCL 1.2 rejects a launch whose global size is not a
  // multiple of the local size.
  const std::size_t globalSize[2] = {static_cast<std::size_t>(n), static_cast<std::size_t>(n)};
  const cl_int result = clEnqueueNDRangeKernel(computeState.queue, computeState.kernel, 2, nullptr,
                                               globalSize, localSize, 0, nullptr, nullptr);
  if (result != CL_SUCCESS) {
    printOutput("Error: Failed to execute kernel (error %d).\n", static_cast<int>(result));
    return false;
  }
  // A successful enqueue only means the launch was accepted; this wait is what makes the kernel
  // finished on return.
  clFinish(computeState.queue);
  return true;
}
