// Entry point of the benchmark suite. Takes Google Benchmark's flags and its own:
//   --clmb_sizes=64,256       matrix orders of the throughput rows (default 64 to 2048)
//   --clmb_kernel=PATH        kernel file to time as "Kernel" (default: the program's own)
//   --clmb_naive_max_order=N  largest order of the naive kernel's rows (default 2048)
//   --clmb_serial_max_order=N largest order of the host serial rows (default 1024)
//   --clmb_peak_width=W       floats per vector in the peak row (1, 2, 4, 8 or 16; default:
//                             the wider of the device's preferred and native widths)
//   --clmb_min_time=S         each row runs for at least S seconds (default: Google
//                             Benchmark's); prefer it to --benchmark_min_time, whose form
//                             differs between Google Benchmark versions
//   --clmb_verbose            show the program's and the runtime's messages on standard error
// Exits non-zero when set-up fails or any row fails its calls or its check against the
// serial product; timings never decide the exit status.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench_session.h"
#include "device_rows.h"
#include "peak_rows.h"
#include "report_stream.h"
#include "serial_rows.h"
#if CLMB_HAVE_CLBLAST
#include "clblast_rows.h"
#endif
#if CLMB_HAVE_OPENBLAS
#include "openblas_rows.h"
#endif

namespace {

struct SuiteOptions {
  std::vector<std::int32_t> orders{64, 256, 512, 1024, 2048};
  std::string kernelPath = CLMB_KERNEL_FILE;
  // The two slow rows take tens of seconds per multiply above these orders on a CPU.
  std::int32_t naiveMaxOrder = 2048;
  std::int32_t serialMaxOrder = 1024;
  int peakWidth = 0;     // 0: the device's own
  double minTime = 0.0;  // seconds per row at least; 0: Google Benchmark's own
  bool verbose = false;
};

constexpr std::int32_t kMaxOrder = 65536;

// A whole number from 1 to limit, and nothing after it.
bool parseCount(const char* text, long limit, std::int32_t& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || parsed <= 0 || parsed > limit) {
    return false;
  }
  value = static_cast<std::int32_t>(parsed);
  return true;
}

bool parseOrders(const char* text, std::vector<std::int32_t>& orders) {
  orders.clear();
  while (*text != '\0') {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || value <= 0 || value > kMaxOrder || (*end != ',' && *end != '\0')) {
      return false;
    }
    orders.push_back(static_cast<std::int32_t>(value));
    text = *end == ',' ? end + 1 : end;
  }
  return !orders.empty();
}

// The text after "--name=" when arg is that flag, else null.
const char* flagValue(const char* arg, const char* name) {
  const std::size_t length = std::strlen(name);
  return std::strncmp(arg, name, length) == 0 && arg[length] == '=' ? arg + length + 1 : nullptr;
}

// A number of seconds above 0 and at most 1000, and nothing after it. strtod reads "nan" too,
// which no comparison puts out of range.
bool parseSeconds(const char* text, double& seconds) {
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  if (end == text || *end != '\0' || std::isnan(parsed) || parsed <= 0.0 || parsed > 1000.0) {
    return false;
  }
  seconds = parsed;
  return true;
}

// Sets limit from the value of flag name; prints why and returns false if it is no order.
bool parseMaxOrder(const char* name, const char* value, std::int32_t& limit) {
  if (parseCount(value, kMaxOrder, limit)) {
    return true;
  }
  std::fprintf(stderr, "Error: %s wants an order from 1 to %d\n", name, kMaxOrder);
  return false;
}

// Takes the suite's own flags out of argv so that Google Benchmark sees only its own.
bool parseSuiteFlags(int& argc, char** argv, SuiteOptions& options) {
  int kept = 1;
  for (int index = 1; index < argc; ++index) {
    const char* arg = argv[index];
    bool parsed = true;
    if (const char* sizes = flagValue(arg, "--clmb_sizes"); sizes != nullptr) {
      parsed = parseOrders(sizes, options.orders);
      if (!parsed) {
        std::fprintf(stderr, "Error: --clmb_sizes wants positive orders separated by commas\n");
      }
    } else if (const char* naive = flagValue(arg, "--clmb_naive_max_order"); naive != nullptr) {
      parsed = parseMaxOrder("--clmb_naive_max_order", naive, options.naiveMaxOrder);
    } else if (const char* serial = flagValue(arg, "--clmb_serial_max_order"); serial != nullptr) {
      parsed = parseMaxOrder("--clmb_serial_max_order", serial, options.serialMaxOrder);
    } else if (const char* width = flagValue(arg, "--clmb_peak_width"); width != nullptr) {
      std::int32_t floats = 0;
      parsed = parseCount(width, 16, floats) && (floats & (floats - 1)) == 0;
      options.peakWidth = floats;
      if (!parsed) {
        std::fprintf(stderr, "Error: --clmb_peak_width wants 1, 2, 4, 8 or 16\n");
      }
    } else if (const char* seconds = flagValue(arg, "--clmb_min_time"); seconds != nullptr) {
      parsed = parseSeconds(seconds, options.minTime);
      if (!parsed) {
        std::fprintf(stderr, "Error: --clmb_min_time wants seconds above 0, at most 1000\n");
      }
    } else if (const char* kernel = flagValue(arg, "--clmb_kernel"); kernel != nullptr) {
      options.kernelPath = kernel;
    } else if (std::strcmp(arg, "--clmb_verbose") == 0) {
      options.verbose = true;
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

// The orders of a slow row: those up to its limit.
std::vector<std::int32_t> ordersUpTo(const std::vector<std::int32_t>& orders, std::int32_t limit) {
  std::vector<std::int32_t> kept;
  std::copy_if(orders.begin(), orders.end(), std::back_inserter(kept),
               [limit](std::int32_t n) { return n <= limit; });
  return kept;
}

void registerRows(const SuiteOptions& options) {
  registerPeakRow(options.peakWidth);
  registerDeviceStepOverhead();
  registerKernelRows(options.orders, ordersUpTo(options.orders, options.naiveMaxOrder));
  benchmark::AddCustomContext("naive_kernel",
                              "orders up to " + std::to_string(options.naiveMaxOrder));
#if CLMB_HAVE_CLBLAST
  registerClblastRows(options.orders);
  benchmark::AddCustomContext("clblast", "found");
#else
  std::fprintf(stderr, "skipped: CLBlast not found or left out when the suite was built\n");
  benchmark::AddCustomContext("clblast", "skipped: not found");
#endif
#if CLMB_HAVE_OPENBLAS
  registerOpenblasRows(options.orders);
#else
  std::fprintf(stderr, "skipped: OpenBLAS not found or left out when the suite was built\n");
  benchmark::AddCustomContext("openblas", "skipped: not found");
#endif
  registerSerialRows(ordersUpTo(options.orders, options.serialMaxOrder));
  benchmark::AddCustomContext("host_serial",
                              "orders up to " + std::to_string(options.serialMaxOrder));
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
  benchSession.minTime = options.minTime;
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
