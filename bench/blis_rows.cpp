// BLIS's SGEMM row, through its typed API, which takes a row and a column stride for every
// operand: a and b row-major, and c written column-major, so that c holds (a b) transposed,
// the program's product. BLIS picks a configuration by CPU and falls back to "generic" on a
// CPU it does not know (0.9.0 on Zen 5, a seventh of skx's rate there); BLIS_ARCH_TYPE forces
// one, by its number in this build, which forceHostSgemmKernel finds from its name.
#include <blis.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench_rows.h"
#include "host_cases.h"
#include "host_sgemm_rows.h"

namespace {

bool forced = false;

// The typed API takes float* for the inputs, which BLIS only reads: the row hands it copies of
// its own.
struct BlisOperands {
  std::vector<float> a;
  std::vector<float> b;
  std::vector<float> result;
};

void blisMultiply(dim_t n, BlisOperands& operands) {
  float one = 1.0F;
  float zero = 0.0F;
  bli_sgemm(BLIS_NO_TRANSPOSE, BLIS_NO_TRANSPOSE, n, n, n, &one, operands.a.data(), n, 1,
            operands.b.data(), n, 1, &zero, operands.result.data(), 1, n);
}

void blisThroughput(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const HostCase& host = hostCase(n);
  BlisOperands operands{host.a, host.b, std::vector<float>(host.reference.size())};
  // The first call starts BLIS's OpenMP threads.
  blisMultiply(n, operands);
  for ([[maybe_unused]] auto _ : state) {
    blisMultiply(n, operands);
    benchmark::ClobberMemory();
  }
  if (finishThroughputRow(state, true, "", host, operands.result, "BLIS")) {
    state.counters["threads"] = static_cast<double>(bli_thread_get_num_threads());
  }
}

}  // namespace

bool forceHostSgemmKernel(const char* kernel) {
  // bli_arch_string reads BLIS's table of names and does not initialise BLIS, which reads
  // BLIS_ARCH_TYPE once, at its first call.
  for (int id = 0; id < BLIS_NUM_ARCHS; ++id) {
    if (std::string(bli_arch_string(static_cast<arch_t>(id))) == kernel) {
      const std::string number = std::to_string(id);
      if (setenv("BLIS_ARCH_TYPE", number.c_str(), 1) != 0) {
        std::perror("Error: cannot set BLIS_ARCH_TYPE");
        return false;
      }
      forced = true;
      return true;
    }
  }
  std::fprintf(stderr, "Error: BLIS knows no configuration %s\n", kernel);
  return false;
}

void registerHostSgemmRows(const std::vector<std::int32_t>& orders) {
  // BLIS runs on one thread unless told otherwise; the row runs on every core, as the other
  // libraries do, unless the environment names a count.
  if (std::getenv("BLIS_NUM_THREADS") == nullptr && std::getenv("OMP_NUM_THREADS") == nullptr) {
    bli_thread_set_num_threads(static_cast<dim_t>(std::thread::hardware_concurrency()));
  }
  const std::string arch = bli_arch_string(bli_arch_query_id());
  registerThroughputRow("BLISSgemm", "BLIS SGEMM (host), " + arch + (forced ? ", forced" : ""),
                        RowPeak::kHost, blisThroughput, orders);
  benchmark::AddCustomContext("library", std::string("BLIS ") + bli_info_get_version_str());
  benchmark::AddCustomContext("library_kernel", arch);
  benchmark::AddCustomContext("library_kernel_forced", forced ? "yes" : "no");
  for (const char* name : {"BLIS_ARCH_TYPE", "BLIS_NUM_THREADS", "OMP_NUM_THREADS"}) {
    const char* value = std::getenv(name);
    benchmark::AddCustomContext(name, value != nullptr ? value : "unset");
  }
}
