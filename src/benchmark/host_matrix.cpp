// The host matrix routines of the run: each applies the host library's routine to the
// BenchmarkState's order and matrices.
#include "driver/host_matrix.h"

#include "driver/benchmark_state.h"
#include "host/matrix.h"

void fillRandom(float* matrix) {
  fillRandomMatrix(benchmarkState.n, matrix);
}

void multiplySerial() {
  const BenchmarkState& run = benchmarkState;
  multiplyTransposed(run.n, run.matrixA, run.matrixB, run.resultSerial);
}

void compareAndShow() {
  const BenchmarkState& run = benchmarkState;
  compareAndShowMatrices(run.n, run.matrixA, run.matrixB, run.resultSerial, run.resultDevice);
}
