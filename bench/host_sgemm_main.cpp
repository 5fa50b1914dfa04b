// Entry point of a host library's SGEMM binary (clmb_sgemm_openblas, clmb_sgemm_onednn,
// clmb_sgemm_blis). Takes Google Benchmark's flags and its own:
//   --clmb_sizes=64,256       matrix orders (default: kDefaultOrders, 64 to 4096;
//                             scripts/bench passes the orders of the OpenCL suite's run, so
//                             the columns meet)
//   --clmb_min_time=S         each row runs for at least S seconds
//   --clmb_force_kernel=NAME  the library's kernel in place of its own choice (BLIS: an
//                             architecture such as skx; oneDNN: the widest instruction set
//                             it may use, such as avx2; OpenBLAS reads OPENBLAS_CORETYPE from
//                             the environment as it is loaded, so it takes none here)
// Exits non-zero when a row fails its call or its check against the program's product.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_rows.h"
#include "host_sgemm_rows.h"
#include "suite_flags.h"

namespace {

struct HostOptions {
  std::vector<std::int32_t> orders = kDefaultOrders;
  double minTime = 0.0;
  std::string forcedKernel;
};

// Takes the binary's own flags out of argv so that Google Benchmark sees only its own.
bool parseHostFlags(int& argc, char** argv, HostOptions& options) {
  int kept = 1;
  for (int index = 1; index < argc; ++index) {
    const char* arg = argv[index];
    bool parsed = true;
    if (const char* sizes = flagValue(arg, "--clmb_sizes"); sizes != nullptr) {
      parsed = parseOrders(sizes, options.orders);
      if (!parsed) {
        std::fprintf(stderr, "Error: --clmb_sizes wants positive orders separated by commas\n");
      }
    } else if (const char* seconds = flagValue(arg, "--clmb_min_time"); seconds != nullptr) {
      parsed = parseSeconds(seconds, options.minTime);
      if (!parsed) {
        std::fprintf(stderr, "Error: --clmb_min_time wants seconds above 0, at most 1000\n");
      }
    } else if (const char* kernel = flagValue(arg, "--clmb_force_kernel"); kernel != nullptr) {
      options.forcedKernel = kernel;
    } else {
      argv[kept++] = argv[index];
    }
    if (!parsed) {
      return false;
    }
  }
  argc = kept;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  HostOptions options;
  if (!parseHostFlags(argc, argv, options)) {
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  if (!options.forcedKernel.empty() && !forceHostSgemmKernel(options.forcedKernel.c_str())) {
    return 2;
  }
  rowSettings.minTime = options.minTime;
  registerHostSgemmRows(options.orders);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (rowSettings.failedRows > 0) {
    std::fprintf(stderr, "Error: %d benchmark row(s) failed their calls or their check\n",
                 rowSettings.failedRows);
    return 1;
  }
  return 0;
}
