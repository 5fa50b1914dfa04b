// Host matrix routines: random input, the serial reference multiply, and the comparison and
// display of the results. All work on the run's BenchmarkState and its order n.
#pragma once

// Largest matrix order that compareAndShow still prints in full.
constexpr int kDisplayLimit = 10;

// Fills an n x n matrix with rand() % 20 in row-major order.
void fillRandom(float* matrix);
// resultSerial[i * n + j] = row j of matrixA dot column i of matrixB.
void multiplySerial();
// Prints whether resultSerial and resultDevice are exactly equal, then the four matrices.
void compareAndShow();
