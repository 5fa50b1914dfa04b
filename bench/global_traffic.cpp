// One launch of the program's kernel at a given order and local size, for runtimes that count
// what a launch does (Oclgrind with OCLGRIND_INST_COUNTS=1 prints its counts at exit, which
// scripts/global_traffic turns into bytes of global memory per multiply-add).
//
//   clmb_global_traffic N L0 L1     local size L0 x L1
//   clmb_global_traffic N limit=L   the local size the program picks under a kernel limit of L
//
// The inputs are the program's own random whole numbers; the result is checked against the
// serial product, so a count is never taken from a launch that went wrong. The local size used
// goes to standard output as "local L0 x L1", the verdict as "correct" or "wrong"; the exit
// status is zero only for a correct result.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/program.h"
#include "host/local_size.h"
#include "host/matrix.h"
#include "opencl/buffers.h"
#include "opencl/kernel_arguments.h"
#include "opencl/kernel_loader.h"
#include "opencl/launch.h"
#include "opencl/platform_setup.h"

namespace {

bool parseCount(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value > 0 && value <= 1 << 16;
}

// The local size from the command line; false when it does not parse.
bool localSizeFrom(int argc, char** argv, std::int32_t n, std::size_t local[2]) {
  long value = 0;
  if (argc == 3 && std::strncmp(argv[2], "limit=", 6) == 0 && parseCount(argv[2] + 6, value)) {
    largestLocalSize(n, static_cast<std::size_t>(value), local);
    return true;
  }
  long other = 0;
  if (argc == 4 && parseCount(argv[2], value) && parseCount(argv[3], other)) {
    local[0] = static_cast<std::size_t>(value);
    local[1] = static_cast<std::size_t>(other);
    return true;
  }
  return false;
}

bool launch(std::int32_t n, const std::size_t local[2]) {
  const std::size_t elements = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<float> a(elements);
  std::vector<float> b(elements);
  std::vector<float> serial(elements);
  std::vector<float> device(elements);
  fillRandomMatrix(n, a.data());
  fillRandomMatrix(n, b.data());
  multiplyTransposed(n, a.data(), b.data(), serial.data());

  const std::size_t bytes = elements * sizeof(float);
  cl_mem bufferA = createKernelBuffer(kArgumentMatrixA, CL_MEM_READ_ONLY, bytes);
  cl_mem bufferB = createKernelBuffer(kArgumentMatrixB, CL_MEM_READ_ONLY, bytes);
  cl_mem bufferC = createKernelBuffer(kArgumentResult, CL_MEM_WRITE_ONLY, bytes);
  const bool ran = bufferA != nullptr && bufferB != nullptr && bufferC != nullptr &&
                   setIntArgument(kArgumentOrder, n) && writeBuffer(bufferA, bytes, a.data()) &&
                   writeBuffer(bufferB, bytes, b.data()) && runKernel(n, local) &&
                   readBuffer(bufferC, bytes, device.data());
  releaseBuffer(bufferA);
  releaseBuffer(bufferB);
  releaseBuffer(bufferC);
  const bool correct = ran && device == serial;
  std::printf("%s\n", correct ? "correct" : "wrong");
  return correct;
}

}  // namespace

int main(int argc, char** argv) {
  long order = 0;
  std::size_t local[2] = {1, 1};
  if (argc < 3 || !parseCount(argv[1], order) ||
      !localSizeFrom(argc, argv, static_cast<std::int32_t>(order), local)) {
    std::fprintf(stderr, "usage: %s N L0 L1 | %s N limit=L\n", argv[0], argv[0]);
    return 2;
  }
  const auto n = static_cast<std::int32_t>(order);
  if (static_cast<std::size_t>(n) % local[0] != 0 || static_cast<std::size_t>(n) % local[1] != 0) {
    std::fprintf(stderr, "%zu x %zu does not divide n = %d\n", local[0], local[1], n);
    return 2;
  }
  std::printf("local %zu x %zu\n", local[0], local[1]);
  bool ok = initOpenCL(nullptr) && loadKernel(CLMB_KERNEL_FILE, kKernelName);
  ok = ok && launch(n, local);
  releaseOpenCL();
  return ok ? 0 : 1;
}
