// CLBlast anchor rows. The program's result is c[i * n + j] = row j of a dot column i of b with
// row-major a and b, that is (a b) transposed. Read column-major, the row-major buffers of a
// and b are their transposes and c is (a b) itself, so SGEMM runs column-major with both
// inputs transposed back.
#include "clblast_rows.h"

#include <benchmark/benchmark.h>
#include <clblast.h>

#include <string>

#include "bench_session.h"
#include "benchmark/benchmark_state.h"
#include "opencl/compute.h"

namespace {

bool clblastMultiply(const BenchmarkState& run) {
  const auto n = static_cast<std::size_t>(run.n);
  cl_command_queue queue = computeState.queue;
  const clblast::StatusCode status =
      clblast::Gemm<float>(clblast::Layout::kColMajor, clblast::Transpose::kYes,
                           clblast::Transpose::kYes, n, n, n, 1.0f, run.bufferA, 0, n, run.bufferB,
                           0, n, 0.0f, run.bufferC, 0, n, &queue, nullptr);
  return status == clblast::StatusCode::kSuccess && clFinish(queue) == CL_SUCCESS;
}

void clblastThroughput(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const HostCase& host = hostCase(n);
  std::vector<float> result;
  // SGEMM may read c even with beta 0, so its buffer is readable as well.
  if (!openDeviceCase(benchSession.ours, host, result, CL_MEM_READ_WRITE)) {
    closeDeviceCase();
    failRow(state, "device set-up failed");
    return;
  }
  BenchmarkState& run = benchmarkState;
  // The first call compiles CLBlast's kernels for this device.
  bool ok = clblastMultiply(run);
  for (auto _ : state) {
    ok &= clblastMultiply(run);
  }
  ok &= readBuffer(run.bufferC, matrixBytes(run.n), run.resultDevice);
  closeDeviceCase();
  if (!ok) {
    failRow(state, "CLBlast SGEMM failed");
    return;
  }
  if (!sameAsReference(host, result)) {
    failRow(state, "CLBlast result differs from multiplySerial");
    return;
  }
  setGflopsCounter(state, n);
}

}  // namespace

void registerClblastRows(const std::vector<std::int32_t>& orders) {
  addOrders(benchmark::RegisterBenchmark("CLBlastSgemm", clblastThroughput), orders);
}
