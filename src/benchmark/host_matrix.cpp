// Host matrix routines over the run's BenchmarkState.
#include "benchmark/host_matrix.h"

#include <cstdio>
#include <cstdlib>

#include "benchmark/benchmark_state.h"

namespace {

void printMatrix(const char* label, const float* matrix, int n) {
  std::printf("%s\n", label);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      std::printf("\t%g", static_cast<double>(matrix[r * n + c]));
    }
    std::printf("\n");
  }
}

}  // namespace

void fillRandom(float* matrix) {
  const int n = benchmarkState.n;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      matrix[r * n + c] = static_cast<float>(std::rand() % 20);
    }
  }
}

void multiplySerial() {
  const BenchmarkState& run = benchmarkState;
  const int n = run.n;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      float sum = 0;
      for (int k = 0; k < n; ++k) {
        sum += run.matrixA[j * n + k] * run.matrixB[k * n + i];
      }
      run.resultSerial[i * n + j] = sum;
    }
  }
}

void compareAndShow() {
  const BenchmarkState& run = benchmarkState;
  const int n = run.n;
  const int count = n > 0 ? n * n : 0;
  bool same = true;
  for (int index = 0; index < count; ++index) {
    // Every pair is compared; != on floats makes a NaN differ and +0 equal -0.
    if (run.resultSerial[index] != run.resultDevice[index]) {
      same = false;
    }
  }
  std::printf(same ? " Result matrices are the same :)\n" : " Result matrices differ!!\n");

  if (n > kDisplayLimit) {
    std::printf(" Matrices too big to display\n");
    return;
  }
  printMatrix("A:", run.matrixA, n);
  printMatrix("B:", run.matrixB, n);
  printMatrix("Output_Serial:", run.resultSerial, n);
  printMatrix("Output_OpenCL:", run.resultDevice, n);
}
