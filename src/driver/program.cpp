// Start-up with the vendor preference, the run, and the exit status.
#include "driver/program.h"

#include "driver/benchmark_run.h"
#include "opencl/kernel_loader.h"
#include "opencl/platform_setup.h"
#include "os/standard_output.h"

namespace {

// Tried in this order; null stands for the first platform.
constexpr const char* kVendorPreference[] = {"NVIDIA", "Advanced Micro Devices", nullptr};

}  // namespace

bool startOpenCL() {
  for (const char* vendor : kVendorPreference) {
    if (initOpenCL(vendor)) {
      return true;
    }
  }
  return false;
}

int runProgram() {
  if (!startOpenCL()) {
    printOutput("Error: Cannot initialise OpenCL.\n");
    return 1;
  }
  // The process ends here on failure, which releases what start-up created.
  if (!loadKernel(kKernelPath, kKernelName)) {
    return 1;
  }
  runBenchmark();
  releaseOpenCL();
  return 0;
}
