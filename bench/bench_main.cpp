// Entry point of the benchmark suite. Takes Google Benchmark's flags and its own:
//   --clmb_sizes=64,256     matrix orders of the throughput rows (default 64 to 2048)
//   --clmb_kernel=PATH      kernel file to time as "Kernel" (default: the program's own)
//   --clmb_verbose          show the program's and the runtime's messages on standard error
// Exits non-zero when set-up fails or any row fails its calls or its check against the
// serial product; timings never decide the exit status.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench_session.h"
#include "device_rows.h"
#include "host_rows.h"
#include "report_stream.h"
#if CLMB_HAVE_CLBLAST
#include "clblast_rows.h"
#endif

namespace {

// The serial loop at 2048 takes tens of seconds per multiply; it is timed up to this order.
constexpr std::int32_t kSerialMaxOrder = 1024;

struct SuiteOptions {
  std::vector<std::int32_t> orders{64, 256, 512, 1024, 2048};
  std::string kernelPath = CLMB_KERNEL_FILE;
  bool verbose = false;
};

bool parseOrders(const char* text, std::vector<std::int32_t>& orders) {
  orders.clear();
  while (*text != '\0') {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || value <= 0 || value > 65536 || (*end != ',' && *end != '\0')) {
      return false;
    }
    orders.push_back(static_cast<std::int32_t>(value));
    text = *end == ',' ? end + 1 : end;
  }
  return !orders.empty();
}

// Takes the suite's own flags out of argv so that Google Benchmark sees only its own.
bool parseSuiteFlags(int& argc, char** argv, SuiteOptions& options) {
  int kept = 1;
  for (int index = 1; index < argc; ++index) {
    const char* arg = argv[index];
    if (std::strncmp(arg, "--clmb_sizes=", 13) == 0) {
      if (!parseOrders(arg + 13, options.orders)) {
        std::fprintf(stderr, "Error: --clmb_sizes wants positive orders separated by commas\n");
        return false;
      }
    } else if (std::strncmp(arg, "--clmb_kernel=", 14) == 0) {
      options.kernelPath = arg + 14;
    } else if (std::strcmp(arg, "--clmb_verbose") == 0) {
      options.verbose = true;
    } else {
      argv[kept++] = argv[index];
    }
  }
  argc = kept;
  return true;
}

void registerRows(const SuiteOptions& options) {
  registerDeviceStepOverhead();
  registerKernelRows(options.orders);
#if CLMB_HAVE_CLBLAST
  registerClblastRows(options.orders);
  benchmark::AddCustomContext("clblast", "found");
#else
  std::fprintf(stderr, "skipped: CLBlast not found or left out when the suite was built\n");
  benchmark::AddCustomContext("clblast", "skipped: not found");
#endif
#if CLMB_HAVE_OPENBLAS
  registerOpenblasRows(options.orders);
  benchmark::AddCustomContext("openblas", "found");
#else
  std::fprintf(stderr, "skipped: OpenBLAS not found or left out when the suite was built\n");
  benchmark::AddCustomContext("openblas", "skipped: not found");
#endif
  std::vector<std::int32_t> serialOrders;
  std::copy_if(options.orders.begin(), options.orders.end(), std::back_inserter(serialOrders),
               [](std::int32_t n) { return n <= kSerialMaxOrder; });
  registerSerialRows(serialOrders);
  benchmark::AddCustomContext("host_serial", "orders up to " + std::to_string(kSerialMaxOrder));
  benchmark::AddCustomContext("kernel", options.kernelPath);
}

}  // namespace

int main(int argc, char** argv) {
  SuiteOptions options;
  if (!parseSuiteFlags(argc, argv, options)) {
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  if (!separateReportFromProgramOutput(options.verbose)) {
    std::perror("Error: cannot separate the report from the program's output");
    return 1;
  }
  if (!openBenchSession(options.kernelPath, CLMB_NAIVE_KERNEL_FILE)) {
    closeBenchSession();
    restoreStandardOutput();
    return 1;
  }
  registerRows(options);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  closeBenchSession();
  restoreStandardOutput();
  if (benchSession.failedRows > 0) {
    std::fprintf(stderr, "Error: %d benchmark row(s) failed their calls or their check\n",
                 benchSession.failedRows);
    return 1;
  }
  return 0;
}
