// The host side of the multiply: random inputs, the serial reference product, and the exact
// comparison of two results with the display of all four matrices. Every matrix is n x n
// floats, row-major: row r, column c at index r * n + c.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest matrix order whose matrices are still printed in full.
constexpr int kDisplayLimit = 10;

// Bytes held by one matrix of order n; 0 for n <= 0.
inline std::size_t matrixBytes(std::int32_t n) {
  return n > 0 ? static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * sizeof(float) : 0;
}

// Fills the matrix with rand() % 20, exactly n * n draws in row-major order.
void fillRandomMatrix(std::int32_t n, float* matrix);

// result[i * n + j] = row j of a dot column i of b: the transpose of the row-major product.
void multiplyTransposed(std::int32_t n, const float* a, const float* b, float* result);

// Compares serial with device element by element for exact equality, prints the verdict and,
// for n up to kDisplayLimit, the four matrices labelled A, B, Output_Serial and Output_OpenCL.
void compareAndShowMatrices(std::int32_t n, const float* a, const float* b, const float* serial,
                            const float* device);
