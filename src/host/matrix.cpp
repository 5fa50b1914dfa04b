// The random fill, the serial reference product and the comparison with its display.
#include "host/matrix.h"

#include <cstdlib>

#include "os/standard_output.h"

namespace {

// An order of 0 or less prints the label alone.
void printMatrix(const char* label, const float* matrix, int n) {
  printOutput("%s\n", label);
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      printOutput("\t%g", static_cast<double>(matrix[r * n + c]));
    }
    printOutput("\n");
  }
}

}  // namespace

void fillRandomMatrix(std::int32_t n, float* matrix) {
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      // Draws are the integers 0 to 19, so sums of their products are exact in float up to
      // 16777216, which is what lets compareAndShowMatrices test for exact equality.
      matrix[r * n + c] = static_cast<float>(std::rand() % 20);
    }
  }
}

void multiplyTransposed(std::int32_t n, const float* a, const float* b, float* result) {
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      float sum = 0;
      for (int k = 0; k < n; ++k) {
        // For n = 2, result[1] (i = 0, j = 1) is a[2] * b[0] + a[3] * b[2], which a row-major
        // product would hold at index 2.
        sum += a[j * n + k] * b[k * n + i];
      }
      result[i * n + j] = sum;
    }
  }
}

void compareAndShowMatrices(std::int32_t n, const float* a, const float* b, const float* serial,
                            const float* device) {
  // Without the guard a negative order would square to a positive count: -3 would compare 9
  // elements.
  const int count = n > 0 ? n * n : 0;
  bool same = true;
  for (int index = 0; index < count; ++index) {
    // Every pair is compared; != on floats makes a NaN differ and +0 equal -0.
    if (serial[index] != device[index]) {
      same = false;
    }
  }
  printOutput(same ? " Result matrices are the same :)\n" : " Result matrices differ!!\n");

  if (n > kDisplayLimit) {
    printOutput(" Matrices too big to display\n");
    return;
  }
  printMatrix("A:", a, n);
  printMatrix("B:", b, n);
  printMatrix("Output_Serial:", serial, n);
  printMatrix("Output_OpenCL:", device, n);
}
