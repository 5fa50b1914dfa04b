// The device step of the run.
#pragma once

// Binds n, uploads both inputs, runs the kernel and reads the result back into the run's
// resultDevice; each failing step reports itself and the rest still run.
void multiplyOnDevice();
