// Turns the kernel source file into a built program and a ready kernel object.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "opencl/compute.h"

namespace {

// Reads the whole file at path into a new zero-terminated heap block, or prints why it cannot
// and returns null. The caller frees the block.
char* readSourceText(const char* path) {
  // Only a regular file (or a link to one) is opened: opening a named pipe waits for a writer
  // that may never come, and a device or socket has no text to read. A path whose type cannot
  // be found is left to the open below, which reports it.
  std::error_code statusError;
  const std::filesystem::file_status status = std::filesystem::status(path, statusError);
  if (!statusError && status.type() != std::filesystem::file_type::regular) {
    std::printf("Error: Cannot read file: %s\n", path);
    return nullptr;
  }

  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    std::printf("Error: Cannot open file: %s\n", path);
    return nullptr;
  }

  long length = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    length = std::ftell(file);
  }
  if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::printf("Error: Cannot determine the length of file: %s\n", path);
    std::fclose(file);
    return nullptr;
  }

  // A path that is not a readable file (a folder, say) can report any length, so one byte is
  // read before the length is trusted for the allocation.
  const int firstByte = std::fgetc(file);
  if (std::ferror(file) != 0) {
    std::printf("Error: Cannot read file: %s\n", path);
    std::fclose(file);
    return nullptr;
  }

  const auto byteCount = static_cast<unsigned long>(length);
  char* text = byteCount < SIZE_MAX ? static_cast<char*>(std::malloc(byteCount + 1)) : nullptr;
  if (text == nullptr) {
    std::printf("Error: Cannot allocate memory for source buffer.\n");
    std::fclose(file);
    return nullptr;
  }

  std::size_t bytesRead = 0;
  if (firstByte != EOF && byteCount > 0) {
    text[0] = static_cast<char>(firstByte);
    bytesRead = 1 + std::fread(text + 1, 1, byteCount - 1, file);
  }
  const bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  if (readFailed) {
    std::printf("Error: Cannot read file: %s\n", path);
    std::free(text);
    return nullptr;
  }
  text[bytesRead] = '\0';
  return text;
}

// Prints a failed build's log for the device, whatever its length: its size is asked first and
// the log fetched into a block of that size. Prints the empty text when the size, the block or
// the log cannot be had.
void printBuildLog(cl_program program) {
  std::size_t logSize = 0;
  if (clGetProgramBuildInfo(program, computeState.device, CL_PROGRAM_BUILD_LOG, 0, nullptr,
                            &logSize) != CL_SUCCESS ||
      logSize == 0) {
    std::printf("\n");
    return;
  }
  // Zeroed, so that a runtime that reports success without writing leaves the empty text.
  auto* log = static_cast<char*>(std::calloc(logSize, 1));
  if (log == nullptr) {
    std::printf("\n");
    return;
  }
  std::size_t returnedSize = 0;
  const cl_int result = clGetProgramBuildInfo(program, computeState.device, CL_PROGRAM_BUILD_LOG,
                                              logSize, log, &returnedSize);
  // The returned size counts the terminating zero. The block is terminated within itself
  // whatever the runtime wrote or claims, so the text never runs past it.
  if (result != CL_SUCCESS) {
    log[0] = '\0';
  } else if (returnedSize > 0 && returnedSize <= logSize) {
    log[returnedSize - 1] = '\0';
  }
  log[logSize - 1] = '\0';
  std::printf("%s\n", log);
  std::free(log);
}

}  // namespace

bool buildKernel(const char* path, const char* kernelName, cl_program* program, cl_kernel* kernel) {
  char* source = readSourceText(path);
  if (source == nullptr) {
    return false;
  }

  cl_int error = CL_SUCCESS;
  const char* sources[] = {source};
  // Without lengths the text is taken up to its first zero byte.
  *program = clCreateProgramWithSource(computeState.context, 1, sources, nullptr, &error);
  std::free(source);
  if (*program == nullptr || error != CL_SUCCESS) {
    std::printf("Error: Failed to create compute program.\n");
    return false;
  }

  if (clBuildProgram(*program, 0, nullptr, nullptr, nullptr, nullptr) != CL_SUCCESS) {
    std::printf("Error: Failed to build program executable:\n");
    printBuildLog(*program);
    return false;
  }

  *kernel = clCreateKernel(*program, kernelName, &error);
  if (*kernel == nullptr || error != CL_SUCCESS) {
    std::printf("Error: Failed to create compute kernel.\n");
    return false;
  }
  return true;
}

bool loadKernel(const char* path, const char* kernelName) {
  return buildKernel(path, kernelName, &computeState.program, &computeState.kernel);
}
