// Turns the kernel source file into a built program and a ready kernel object.
#include "opencl/kernel_loader.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "opencl/compute_state.h"
#include "os/regular_file.h"
#include "os/standard_output.h"
#include "os/whole_file.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
struct BlockFreer {
  void operator()(char* block) const { std::free(block); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;
using OwnedLog = std::unique_ptr<char, BlockFreer>;

// The whole file at path as a new zero-terminated heap block, or null after printing why not.
WholeFileText readSourceText(const char* path) {
  const OwnedFile file(openRegularFile(path));
  if (file == nullptr) {
    return nullptr;
  }
  return readWholeFile(file.get(), path);
}

// Prints a failed build's log for the device, whatever its length: its size is asked first and
// the log fetched into a block of that size. Prints the empty text when the size, the block or
// the log cannot be had.
void printBuildLog(cl_program program) {
  std::size_t logSize = 0;
  if (clGetProgramBuildInfo(program, computeState.device, CL_PROGRAM_BUILD_LOG, 0, nullptr,
                            &logSize) != CL_SUCCESS ||
      logSize == 0) {
    printOutput("\n");
    return;
  }
  // Zeroed, so that a runtime that reports success without writing leaves the empty text.
  const OwnedLog log(static_cast<char*>(std::calloc(logSize, 1)));
  if (log == nullptr) {
    printOutput("\n");
    return;
  }
  std::size_t returnedSize = 0;
  const cl_int result = clGetProgramBuildInfo(program, computeState.device, CL_PROGRAM_BUILD_LOG,
                                              logSize, log.get(), &returnedSize);
  // The returned size counts the terminating zero. The block is terminated within itself
  // whatever the runtime wrote or claims, so the text never runs past it.
  char* text = log.get();
  if (result != CL_SUCCESS) {
    text[0] = '\0';
  } else if (returnedSize > 0 && returnedSize <= logSize) {
    text[returnedSize - 1] = '\0';
  }
  text[logSize - 1] = '\0';
  printOutput("%s\n", text);
}

}  // namespace

bool buildKernel(const char* path, const char* kernelName, cl_program* program, cl_kernel* kernel) {
  WholeFileText source = readSourceText(path);
  if (source == nullptr) {
    return false;
  }

  cl_int error = CL_SUCCESS;
  const char* sources[] = {source.get()};
  // Without lengths the text is taken up to its first zero byte.
  *program = clCreateProgramWithSource(computeState.context, 1, sources, nullptr, &error);
  // The runtime has its own copy once the call returns.
  source.reset();
  if (*program == nullptr || error != CL_SUCCESS) {
    printOutput("Error: Failed to create compute program.\n");
    // A handle that came with an error is refused: released, and never left for a caller.
    if (*program != nullptr) {
      clReleaseProgram(*program);
      *program = nullptr;
    }
    return false;
  }

  // After a failed build, as after a failed kernel creation, the program object stays in
  // *program, unreleased: meant, not a leak to fix. The program ends at once after a failed
  // load, which releases it, and the fake tests expect it alive there.
  if (clBuildProgram(*program, 0, nullptr, nullptr, nullptr, nullptr) != CL_SUCCESS) {
    printOutput("Error: Failed to build program executable:\n");
    printBuildLog(*program);
    return false;
  }

  *kernel = clCreateKernel(*program, kernelName, &error);
  if (*kernel == nullptr || error != CL_SUCCESS) {
    printOutput("Error: Failed to create compute kernel.\n");
    if (*kernel != nullptr) {
      clReleaseKernel(*kernel);
      *kernel = nullptr;
    }
    return false;
  }
  return true;
}

bool loadKernel(const char* path, const char* kernelName) {
  return buildKernel(path, kernelName, &computeState.program, &computeState.kernel);
}

// The program before its kernel: OpenCL counts references, so the program lives on until the
// kernel made from it is released too. The order is the program's own; keep it call for call,
// the fake tests pin it (expected::kTeardown).
void unloadKernel() {
  if (computeState.program != nullptr) {
    clReleaseProgram(computeState.program);
    computeState.program = nullptr;
  }
  if (computeState.kernel != nullptr) {
    clReleaseKernel(computeState.kernel);
    computeState.kernel = nullptr;
  }
}
