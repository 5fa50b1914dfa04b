// The whole program as one call: start-up, the benchmark run and teardown.
#pragma once

// Where the kernel source is looked for, relative to the working directory.
constexpr const char* kKernelPath = "OpenCL/Kernel.cl";
constexpr const char* kKernelName = "Multiply";

// Brings up OpenCL with the vendor preference: NVIDIA, then AMD, then the first platform. Stops
// at the first attempt that succeeds; false when all three failed.
bool startOpenCL();

// Runs the program once and returns its exit status: 1 when no platform or kernel could be
// brought up, else 0 whatever the run found.
int runProgram();
