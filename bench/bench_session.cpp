// Set-up shared by every row of the benchmark suite, built on the program's own operations.
#include "bench_session.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include <benchmark/benchmark.h>

#include "benchmark/benchmark_state.h"
#include "benchmark/host_matrix.h"
#include "benchmark/program.h"
#include "opencl/compute.h"

namespace {

bool loadInto(const std::string& path, LoadedKernel& loaded) {
  computeState.program = nullptr;
  computeState.kernel = nullptr;
  const bool ok = loadKernel(path.c_str(), kKernelName);
  loaded.program = computeState.program;
  loaded.kernel = computeState.kernel;
  if (!ok) {
    std::fprintf(stderr, "Error: cannot build kernel %s (run with --clmb_verbose for the log)\n",
                 path.c_str());
  }
  return ok;
}

// Names the device in the report's context, so that each runtime's results say where they ran.
void recordDeviceName() {
  char name[256];
  std::size_t size = 0;
  if (clGetDeviceInfo(computeState.device, CL_DEVICE_NAME, sizeof name, name, &size) !=
          CL_SUCCESS ||
      size == 0 || size > sizeof name) {
    return;
  }
  name[size - 1] = '\0';
  benchmark::AddCustomContext("device", name);
}

void releaseKernel(LoadedKernel& loaded) {
  if (loaded.kernel != nullptr) {
    clReleaseKernel(loaded.kernel);
  }
  if (loaded.program != nullptr) {
    clReleaseProgram(loaded.program);
  }
  loaded = LoadedKernel{};
}

}  // namespace

bool openBenchSession(const std::string& kernelPath, const std::string& naivePath) {
  if (!startOpenCL()) {
    std::fprintf(stderr, "Error: cannot initialise OpenCL (run with --clmb_verbose)\n");
    return false;
  }
  recordDeviceName();
  return loadInto(kernelPath, benchSession.ours) && loadInto(naivePath, benchSession.naive);
}

void closeBenchSession() {
  releaseKernel(benchSession.ours);
  releaseKernel(benchSession.naive);
  computeState.program = nullptr;
  computeState.kernel = nullptr;
  releaseOpenCL();
}

const HostCase& hostCase(std::int32_t n) {
  static std::map<std::int32_t, HostCase> cases;
  auto found = cases.find(n);
  if (found != cases.end()) {
    return found->second;
  }
  HostCase& host = cases[n];
  host.n = n;
  const std::size_t elements = matrixBytes(n) / sizeof(float);
  host.a.resize(elements);
  host.b.resize(elements);
  host.reference.resize(elements);

  BenchmarkState& run = benchmarkState;
  run.n = n;
  run.matrixA = host.a.data();
  run.matrixB = host.b.data();
  run.resultSerial = host.reference.data();
  std::srand(static_cast<unsigned>(n));
  fillRandom(run.matrixA);
  fillRandom(run.matrixB);
  multiplySerial();
  run = BenchmarkState{};
  return host;
}

bool openDeviceCase(const LoadedKernel& kernel, const HostCase& host, std::vector<float>& result,
                    cl_mem_flags resultFlags) {
  computeState.program = kernel.program;
  computeState.kernel = kernel.kernel;
  result.assign(host.reference.size(), 0.0f);

  BenchmarkState& run = benchmarkState;
  run = BenchmarkState{};
  run.n = host.n;
  // The program's routines take non-const matrices; the device rows only read the inputs.
  run.matrixA = const_cast<float*>(host.a.data());
  run.matrixB = const_cast<float*>(host.b.data());
  run.resultDevice = result.data();
  chooseLocalWorkSize(run.n, run.localSize);

  const std::size_t bytes = matrixBytes(run.n);
  run.bufferA = createKernelBuffer(0, CL_MEM_READ_ONLY, bytes);
  run.bufferB = createKernelBuffer(1, CL_MEM_READ_ONLY, bytes);
  run.bufferC = createKernelBuffer(2, resultFlags, bytes);
  if (run.bufferA == nullptr || run.bufferB == nullptr || run.bufferC == nullptr) {
    return false;
  }
  return setIntArgument(3, run.n) && writeBuffer(run.bufferA, bytes, run.matrixA) &&
         writeBuffer(run.bufferB, bytes, run.matrixB);
}

void closeDeviceCase() {
  BenchmarkState& run = benchmarkState;
  releaseBuffer(run.bufferA);
  releaseBuffer(run.bufferB);
  releaseBuffer(run.bufferC);
  run = BenchmarkState{};
}

bool sameAsReference(const HostCase& host, const std::vector<float>& result) {
  // Inputs 0 to 19 keep every partial sum a whole number below 2^24, so any summation order
  // gives the same floats and the comparison is exact.
  bool same = result.size() == host.reference.size();
  for (std::size_t index = 0; same && index < result.size(); ++index) {
    same = result[index] == host.reference[index];
  }
  return same;
}

void addOrders(benchmark::internal::Benchmark* row, const std::vector<std::int32_t>& orders) {
  for (const std::int32_t n : orders) {
    row->Arg(n);
  }
  row->ArgName("n")->UseRealTime()->Unit(benchmark::kMillisecond);
}

void setGflopsCounter(benchmark::State& state, std::int32_t n) {
  state.counters["GFLOPS"] =
      benchmark::Counter(gigaFlop(n), benchmark::Counter::kIsIterationInvariantRate);
}

void failRow(benchmark::State& state, const char* reason) {
  ++benchSession.failedRows;
  state.SkipWithError(reason);
}
