// OpenBLAS's SGEMM row: the program's product (a b) transposed is (a b) read column-major, so
// cblas_sgemm runs column-major on the row-major inputs with both transposed back.
#include <cblas.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_rows.h"
#include "host_cases.h"
#include "host_sgemm_rows.h"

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

bool forceHostSgemmKernel(const char* kernel) {
  std::fprintf(stderr,
               "Error: OpenBLAS picks its core as it is loaded: run with OPENBLAS_CORETYPE=%s "
               "in the environment instead\n",
               kernel);
  return false;
}

void registerHostSgemmRows(const std::vector<std::int32_t>& orders) {
  // OpenBLAS picks its kernels by CPU unless OPENBLAS_CORETYPE names a core; the results say
  // which core ran and whether the environment chose it, since the two can differ by half.
  const std::string core = openblas_get_corename();
  const char* forced = std::getenv("OPENBLAS_CORETYPE");
  const std::string title =
      "OpenBLAS SGEMM (host), " + core + (forced != nullptr ? ", forced by OPENBLAS_CORETYPE" : "");
  registerThroughputRow("OpenBLASSgemm", title, RowPeak::kHost, openblasThroughput, orders);
  benchmark::AddCustomContext("library", openblas_get_config());
  benchmark::AddCustomContext("library_kernel", core);
  benchmark::AddCustomContext("library_kernel_forced", forced != nullptr ? "yes" : "no");
  for (const char* name : {"OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE", "OPENBLAS_NUM_THREADS"}) {
    const char* value = std::getenv(name);
    benchmark::AddCustomContext(name, value != nullptr ? value : "unset");
  }
}
