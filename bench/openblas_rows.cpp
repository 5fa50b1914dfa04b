// OpenBLAS anchor rows: the program's product (a b) transposed is (a b) read column-major, so
// cblas_sgemm runs column-major on the row-major inputs with both transposed back.
#include "openblas_rows.h"

#include <cblas.h>

#include <cstdlib>

#include "bench_session.h"

namespace {

void openblasMultiply(const HostCase& host, std::vector<float>& result) {
  const int n = host.n;
  cblas_sgemm(CblasColMajor, CblasTrans, CblasTrans, n, n, n, 1.0F, host.a.data(), n, host.b.data(),
              n, 0.0F, result.data(), n);
}

void openblasThroughput(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const HostCase& host = hostCase(n);
  std::vector<float> result(host.reference.size());
  // The first call starts OpenBLAS's thread pool.
  openblasMultiply(host, result);
  for ([[maybe_unused]] auto _ : state) {
    openblasMultiply(host, result);
    benchmark::ClobberMemory();
  }
  if (finishThroughputRow(state, true, "", host, result, "OpenBLAS")) {
    state.counters["threads"] = openblas_get_num_threads();
  }
}

}  // namespace

void registerOpenblasRows(const std::vector<std::int32_t>& orders) {
  registerThroughputRow("OpenBLASSgemm", openblasThroughput, orders);
  // OpenBLAS picks its kernels by CPU unless OPENBLAS_CORETYPE names a core; the results say
  // which core ran and whether the environment chose it, since the two can differ by half.
  benchmark::AddCustomContext("openblas", "found");
  benchmark::AddCustomContext("openblas_core", openblas_get_corename());
  for (const char* name : {"OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE"}) {
    const char* value = std::getenv(name);
    benchmark::AddCustomContext(name, value != nullptr ? value : "unset");
  }
}
