// The benchmark run: the same random matrices multiplied on the host and on the device.
#pragma once

// Order of the matrices the program multiplies.
constexpr int kMatrixOrder = 3;

// Times the serial and the device multiply, then compares and shows the results. Expects the
// compute state to hold a context, queue, device and kernel.
void runBenchmark();
