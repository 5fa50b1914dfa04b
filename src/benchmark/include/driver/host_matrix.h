// The host matrix routines of the run, over the BenchmarkState's order n and its matrices.
#pragma once

// Fills an n x n matrix with rand() % 20 in row-major order.
void fillRandom(float* matrix);
// resultSerial[i * n + j] = row j of matrixA dot column i of matrixB.
void multiplySerial();
// Prints whether resultSerial and resultDevice are exactly equal, then the four matrices.
void compareAndShow();
