// The device multiply: bind n, upload, launch and wait, read back.
#include "opencl/device_multiply.h"

#include "host/matrix.h"
#include "opencl/buffers.h"
#include "opencl/kernel_arguments.h"
#include "opencl/launch.h"
#include "os/standard_output.h"

void runDeviceMultiply(const DeviceOperands& operands) {
  const std::size_t bytes = matrixBytes(operands.n);

  printOutput("\n");
  // Each step reports its own failure; the later steps run regardless so that every fault
  // of the device path shows in one transcript.
  setIntArgument(kArgumentOrder, operands.n);
  writeBuffer(operands.bufferA, bytes, operands.matrixA);
  writeBuffer(operands.bufferB, bytes, operands.matrixB);
  runKernel(operands.n, operands.localSize);
  readBuffer(operands.bufferC, bytes, operands.result);
}
