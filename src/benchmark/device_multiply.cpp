// The device multiply that the benchmark times, over the run's BenchmarkState.
#include "driver/device_multiply.h"

#include "driver/benchmark_state.h"
#include "opencl/compute.h"

void multiplyOnDevice() {
  const BenchmarkState& run = benchmarkState;
  DeviceOperands operands;
  operands.n = run.n;
  operands.localSize = run.localSize;
  operands.bufferA = run.bufferA;
  operands.bufferB = run.bufferB;
  operands.bufferC = run.bufferC;
  operands.matrixA = run.matrixA;
  operands.matrixB = run.matrixB;
  operands.result = run.resultDevice;
  runDeviceMultiply(operands);
}
