// Set-up shared by every OpenCL row of the benchmark suite, built on the program's own operations.
#include "bench_session.h"

#include <cstdio>

#include "driver/program.h"
#include "host/matrix.h"
#include "opencl/buffers.h"
#include "opencl/compute_state.h"
#include "opencl/kernel_arguments.h"
#include "opencl/kernel_loader.h"
#include "opencl/launch.h"
#include "opencl/platform_setup.h"

namespace {

// Handles still null are skipped and the rest are nulled afterwards, so a kernel that was never
// built, or was already released, passes through harmlessly.
void releaseBuiltKernel(BuiltKernel& built) {
  if (built.kernel != nullptr) {
    clReleaseKernel(built.kernel);
  }
  if (built.program != nullptr) {
    clReleaseProgram(built.program);
  }
  built = BuiltKernel{};
}

// Names the device in the report's context, so that each runtime's results say where they ran.
void recordDeviceName() {
  char name[256];
  std::size_t size = 0;
  if (clGetDeviceInfo(computeState.device, CL_DEVICE_NAME, sizeof name, name, &size) !=
          CL_SUCCESS ||
      size == 0 || size > sizeof name) {
    return;
  }
  // The size OpenCL returns counts the terminator, so this index is the terminator's own; the zero
  // test above keeps it from wrapping.
  name[size - 1] = '\0';
  benchmark::AddCustomContext("device", name);
}

void reportBuildFailure(const std::string& path) {
  std::fprintf(stderr, "Error: cannot build kernel %s (run with --clmb_verbose for the log)\n",
               path.c_str());
}

}  // namespace

// A failure returns at once and leaves what already exists in place, so the caller runs
// closeBenchSession after false as well.
bool openBenchSession(const std::string& kernelPath, const std::string& naivePath) {
  if (!startOpenCL()) {
    std::fprintf(stderr, "Error: cannot initialise OpenCL (run with --clmb_verbose)\n");
    return false;
  }
  recordDeviceName();
  if (!loadKernel(kernelPath.c_str(), kKernelName)) {
    reportBuildFailure(kernelPath);
    return false;
  }
  if (!buildKernel(naivePath.c_str(), kKernelName, &benchSession.naive.program,
                   &benchSession.naive.kernel)) {
    reportBuildFailure(naivePath);
    return false;
  }
  return true;
}

void closeBenchSession() {
  releaseBuiltKernel(benchSession.naive);
  releaseBuiltKernel(benchSession.peak);
  releaseOpenCL();
}

// The buffers are bound to the one kernel in the compute state, and runKernel takes only n and the
// local size, so a launch uses the case opened last.
bool openDeviceCase(const HostCase& host, DeviceCase& device, cl_mem_flags resultFlags) {
  device.result.assign(host.reference.size(), 0.0F);
  chooseLocalWorkSize(host.n, device.localSize);

  DeviceOperands& operands = device.operands;
  // This drops any earlier handles without releasing them, so a case must be closed before it is
  // opened again.
  operands = DeviceOperands{};
  operands.n = host.n;
  // These pointers borrow from the case and from host: both must outlive the operands, and a
  // copied DeviceCase would still point into the original.
  operands.localSize = device.localSize;
  operands.matrixA = host.a.data();
  operands.matrixB = host.b.data();
  operands.result = device.result.data();

  const std::size_t bytes = matrixBytes(host.n);
  operands.bufferA = createKernelBuffer(kArgumentMatrixA, CL_MEM_READ_ONLY, bytes);
  operands.bufferB = createKernelBuffer(kArgumentMatrixB, CL_MEM_READ_ONLY, bytes);
  operands.bufferC = createKernelBuffer(kArgumentResult, resultFlags, bytes);
  if (operands.bufferA == nullptr || operands.bufferB == nullptr || operands.bufferC == nullptr) {
    return false;
  }
  return setIntArgument(kArgumentOrder, host.n) &&
         writeBuffer(operands.bufferA, bytes, operands.matrixA) &&
         writeBuffer(operands.bufferB, bytes, operands.matrixB);
}

// Only the operands are cleared; device.result keeps its values, which the rows compare with the
// reference after closing.
void closeDeviceCase(DeviceCase& device) {
  releaseBuffer(device.operands.bufferA);
  releaseBuffer(device.operands.bufferB);
  releaseBuffer(device.operands.bufferC);
  device.operands = DeviceOperands{};
}
