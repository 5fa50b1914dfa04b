// Entry point of the OpenCL benchmark suite. Takes Google Benchmark's flags and its own:
//   --clmb_sizes=64,256       matrix orders of the throughput rows (default: 64 to 4096, and
//                             to 2048 on Rusticl, where an order takes four times as long)
//   --clmb_kernel=PATH        kernel file to time as "Kernel" (default: the program's own)
//   --clmb_naive_max_order=N  largest order of the naive kernel's rows (default 2048, 1024 on
//                             Rusticl)
//   --clmb_serial_max_order=N largest order of the host serial rows (default 1024)
//   --clmb_peak_width=W       floats per vector in the peak row (1, 2, 4, 8 or 16; default:
//                             the wider of the device's preferred and native widths)
//   --clmb_min_time=S         each row runs for at least S seconds (default: Google
//                             Benchmark's); prefer it to --benchmark_min_time, whose form
//                             differs between Google Benchmark versions
//   --clmb_verbose            show the program's and the runtime's messages on standard error
// The defaults live here alone: scripts/bench reads the rows and orders a run took from its
// results (--benchmark_list_tests lists them too).
// Exits non-zero when set-up fails or any row fails its calls or its check against the
// serial product; timings never decide the exit status.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "bench_session.h"
#include "device_rows.h"
#include "opencl/compute_state.h"
#include "peak_rows.h"
#include "report_stream.h"
#include "serial_rows.h"
#include "suite_flags.h"
#if CLMB_HAVE_CLBLAST
#include "clblast_rows.h"
#endif

namespace {

struct SuiteOptions {
  std::vector<std::int32_t> orders;  // empty: the runtime's default
  std::string kernelPath = CLMB_KERNEL_FILE;
  std::int32_t naiveMaxOrder = 0;  // 0: the runtime's default
  std::int32_t serialMaxOrder = 1024;
  int peakWidth = 0;     // 0: the device's own
  double minTime = 0.0;  // seconds per row at least; 0: Google Benchmark's own
  bool verbose = false;
};

// The orders and the naive kernel's limit where no flag gives them. A multiply at 2048 takes
// seconds on PoCL and at 4096 a minute with the naive kernel; Rusticl's llvmpipe takes twenty
// seconds at 2048 with it, and its rows take four times PoCL's at every order.
struct RuntimeDefaults {
  const char* platformName;  // CL_PLATFORM_NAME; null: every other platform
  std::int32_t maxOrder;     // the largest of kDefaultOrders it runs
  std::int32_t naiveMaxOrder;
};

const RuntimeDefaults kRuntimeDefaults[] = {
    {"rusticl", 2048, 1024},
    {nullptr, kMaxOrder, 2048},
};

// The name of the platform of the session's device, or "" where it cannot be queried.
std::string platformName() {
  cl_platform_id platform = nullptr;
  char name[256];
  std::size_t size = 0;
  if (clGetDeviceInfo(computeState.device, CL_DEVICE_PLATFORM, sizeof(cl_platform_id), &platform,
                      nullptr) != CL_SUCCESS ||
      clGetPlatformInfo(platform, CL_PLATFORM_NAME, sizeof name, name, &size) != CL_SUCCESS ||
      size == 0 || size > sizeof name) {
    return "";
  }
  name[size - 1] = '\0';
  return name;
}

// Fills in what no flag gave from the defaults of the session's platform.
void applyRuntimeDefaults(SuiteOptions& options) {
  const std::string platform = platformName();
  const RuntimeDefaults* chosen = std::begin(kRuntimeDefaults);
  while (chosen->platformName != nullptr && platform != chosen->platformName) {
    ++chosen;
  }
  if (options.orders.empty()) {
    options.orders = ordersUpTo(kDefaultOrders, chosen->maxOrder);
  }
  if (options.naiveMaxOrder == 0) {
    options.naiveMaxOrder = chosen->naiveMaxOrder;
  }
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

// The rows in the order of the report's columns: the kernel, the device's peer, the baselines.
void registerRows(const SuiteOptions& options) {
  registerPeakRow(options.peakWidth);
  registerDeviceStepOverhead();
  const bool programKernel = options.kernelPath == CLMB_KERNEL_FILE;
  registerKernelRows(options.orders, programKernel ? "OpenCL/Kernel.cl" : options.kernelPath);
#if CLMB_HAVE_CLBLAST
  registerClblastRows(options.orders);
  benchmark::AddCustomContext("clblast", "found");
#else
  std::fprintf(stderr, "skipped: CLBlast not found or left out when the suite was built\n");
  benchmark::AddCustomContext("clblast", "skipped: not found");
#endif
  registerNaiveRows(ordersUpTo(options.orders, options.naiveMaxOrder));
  benchmark::AddCustomContext("naive_kernel",
                              "orders up to " + std::to_string(options.naiveMaxOrder));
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
  rowSettings.minTime = options.minTime;
  applyRuntimeDefaults(options);
  registerRows(options);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  closeBenchSession();
  restoreStandardOutput();
  if (rowSettings.failedRows > 0) {
    std::fprintf(stderr, "Error: %d benchmark row(s) failed their calls or their check\n",
                 rowSettings.failedRows);
    return 1;
  }
  return 0;
}
