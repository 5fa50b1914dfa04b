// The device multiply that the benchmark times: bind n, upload, launch and wait, read back.
#include <cstdio>

#include "benchmark/benchmark_state.h"
#include "opencl/compute.h"

void multiplyOnDevice() {
  BenchmarkState& run = benchmarkState;
  const std::size_t bytes = matrixBytes(run.n);

  std::printf("\n");
  // Each step reports its own failure; the later steps run regardless so that every fault
  // of the device path shows in one transcript.
  setIntArgument(3, run.n);
  writeBuffer(run.bufferA, bytes, run.matrixA);
  writeBuffer(run.bufferB, bytes, run.matrixB);
  runKernel(run.n, run.localSize);
  readBuffer(run.bufferC, bytes, run.resultDevice);
}
