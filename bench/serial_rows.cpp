// The program's serial multiply timed on the inputs of each order. It writes into a scratch
// result so that the cached reference stays untouched.
#include <benchmark/benchmark.h>

#include "bench_session.h"
#include "benchmark/benchmark_state.h"
#include "benchmark/host_matrix.h"
#include "host_rows.h"

namespace {

void serialThroughput(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const HostCase& host = hostCase(n);
  std::vector<float> result(host.reference.size());
  BenchmarkState& run = benchmarkState;
  run = BenchmarkState{};
  run.n = n;
  run.matrixA = const_cast<float*>(host.a.data());
  run.matrixB = const_cast<float*>(host.b.data());
  run.resultSerial = result.data();
  for (auto _ : state) {
    multiplySerial();
    benchmark::ClobberMemory();
  }
  run = BenchmarkState{};
  setGflopsCounter(state, n);
}

}  // namespace

void registerSerialRows(const std::vector<std::int32_t>& orders) {
  addOrders(benchmark::RegisterBenchmark("HostSerial", serialThroughput), orders);
}
