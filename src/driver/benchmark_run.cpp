// The benchmark run over the BenchmarkState: set-up, the two timed multiplies, the verdict,
// and the release of everything the run created.
#include "driver/benchmark_run.h"

#include <cstdlib>
#include <ctime>

#include "driver/benchmark_state.h"
#include "host/matrix.h"
#include "host/matrix_memory.h"
#include "host/timer.h"
#include "opencl/buffers.h"
#include "opencl/device_multiply.h"
#include "opencl/kernel_arguments.h"
#include "opencl/launch.h"
#include "os/standard_output.h"

namespace {

constexpr double kSecondsPerMillisecond = 0.001;

void freeHostMatrices(BenchmarkState& run) {
  freeMatrix(run.matrixA);
  freeMatrix(run.matrixB);
  freeMatrix(run.resultSerial);
  freeMatrix(run.resultDevice);
  run.matrixA = run.matrixB = run.resultSerial = run.resultDevice = nullptr;
}

// Zeroed blocks, so that a device result that is never read back shows as zeros rather than
// as whatever the heap held. When one cannot be had, those that could are freed again.
bool allocateHostMatrices(BenchmarkState& run) {
  run.matrixA = allocateMatrix(run.n);
  run.matrixB = allocateMatrix(run.n);
  run.resultSerial = allocateMatrix(run.n);
  run.resultDevice = allocateMatrix(run.n);
  if (run.matrixA == nullptr || run.matrixB == nullptr || run.resultSerial == nullptr ||
      run.resultDevice == nullptr) {
    printOutput("Error: Cannot allocate memory for the host matrices.\n");
    freeHostMatrices(run);
    return false;
  }
  return true;
}

// The run's buffers and host blocks as the device multiply takes them.
DeviceOperands deviceOperands(const BenchmarkState& run) {
  DeviceOperands operands;
  operands.n = run.n;
  operands.localSize = run.localSize;
  operands.bufferA = run.bufferA;
  operands.bufferB = run.bufferB;
  operands.bufferC = run.bufferC;
  operands.matrixA = run.matrixA;
  operands.matrixB = run.matrixB;
  operands.result = run.resultDevice;
  return operands;
}

}  // namespace

void runBenchmark() {
  BenchmarkState& run = benchmarkState;
  run.n = kMatrixOrder;
  run.localSize[0] = 1;
  run.localSize[1] = 1;
  if (!allocateHostMatrices(run)) {
    return;
  }

  std::srand(static_cast<unsigned>(std::time(nullptr)));
  fillRandomMatrix(run.n, run.matrixA);
  fillRandomMatrix(run.n, run.matrixB);

  chooseLocalWorkSize(run.n, run.localSize);

  // A buffer that cannot be created stays null; the device steps that need it report that.
  const std::size_t bytes = matrixBytes(run.n);
  run.bufferA = createKernelBuffer(kArgumentMatrixA, CL_MEM_READ_ONLY, bytes);
  run.bufferB = createKernelBuffer(kArgumentMatrixB, CL_MEM_READ_ONLY, bytes);
  run.bufferC = createKernelBuffer(kArgumentResult, CL_MEM_WRITE_ONLY, bytes);

  startTimer();
  multiplyTransposed(run.n, run.matrixA, run.matrixB, run.resultSerial);
  printOutput("Serial: %lg ms\n", elapsedSeconds() / kSecondsPerMillisecond);

  startTimer();
  runDeviceMultiply(deviceOperands(run));
  printOutput("\nOpenCL: %lg ms\n\n", elapsedSeconds() / kSecondsPerMillisecond);

  compareAndShowMatrices(run.n, run.matrixA, run.matrixB, run.resultSerial, run.resultDevice);

  freeHostMatrices(run);
  releaseBuffer(run.bufferA);
  releaseBuffer(run.bufferB);
  releaseBuffer(run.bufferC);
  run.bufferA = run.bufferB = run.bufferC = nullptr;
}
