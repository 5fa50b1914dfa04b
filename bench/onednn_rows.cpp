// oneDNN's SGEMM row. dnnl_sgemm is row-major, C = op(A) op(B); the program's product is
// (a b) transposed = b^T a^T, so it runs with b first and both transposed. oneDNN runs on its
// own OpenMP threads, here with no other library's or runtime's threads in the process (beside
// PoCL's it lost about a fifth).
#include <oneapi/dnnl/dnnl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "bench_rows.h"
#include "host_cases.h"
#include "host_sgemm_rows.h"

namespace {

struct IsaName {
  dnnl_cpu_isa_t isa;
  const char* name;
};

// oneDNN's instruction sets by the names of its own documentation (ONEDNN_MAX_CPU_ISA). Value 0
// lets it use every set the CPU has: dnnl_cpu_isa_all up to oneDNN 2, dnnl_cpu_isa_default from
// oneDNN 3 (Debian 13) on.
const IsaName kIsaNames[] = {
    {static_cast<dnnl_cpu_isa_t>(0), "default"},
    {dnnl_cpu_isa_sse41, "sse41"},
    {dnnl_cpu_isa_avx, "avx"},
    {dnnl_cpu_isa_avx2, "avx2"},
    {dnnl_cpu_isa_avx2_vnni, "avx2_vnni"},
    {dnnl_cpu_isa_avx512_core, "avx512_core"},
    {dnnl_cpu_isa_avx512_core_vnni, "avx512_core_vnni"},
    {dnnl_cpu_isa_avx512_core_bf16, "avx512_core_bf16"},
    {dnnl_cpu_isa_avx512_core_amx, "avx512_core_amx"},
};

std::string isaName(dnnl_cpu_isa_t isa) {
  const auto* known = std::find_if(std::begin(kIsaNames), std::end(kIsaNames),
                                   [isa](const IsaName& entry) { return entry.isa == isa; });
  return known != std::end(kIsaNames) ? known->name
                                      : "isa " + std::to_string(static_cast<int>(isa));
}

bool forced = false;

bool onednnMultiply(const HostCase& host, std::vector<float>& result) {
  const dnnl_dim_t n = host.n;
  return dnnl_sgemm('T', 'T', n, n, n, 1.0F, host.b.data(), n, host.a.data(), n, 0.0F,
                    result.data(), n) == dnnl_success;
}

void onednnThroughput(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const HostCase& host = hostCase(n);
  std::vector<float> result(host.reference.size());
  // The first call starts oneDNN's thread pool and generates its kernel.
  bool ok = onednnMultiply(host, result);
  for ([[maybe_unused]] auto _ : state) {
    ok &= onednnMultiply(host, result);
    benchmark::ClobberMemory();
  }
  finishThroughputRow(state, ok, "dnnl_sgemm failed", host, result, "oneDNN");
}

}  // namespace

bool forceHostSgemmKernel(const char* kernel) {
  const auto named = [kernel](const IsaName& entry) {
    return std::strcmp(entry.name, kernel) == 0;
  };
  const auto* known = std::find_if(std::begin(kIsaNames), std::end(kIsaNames), named);
  if (known == std::end(kIsaNames)) {
    std::fprintf(stderr, "Error: oneDNN knows no instruction set %s\n", kernel);
    return false;
  }
  if (dnnl_set_max_cpu_isa(known->isa) != dnnl_success) {
    std::fprintf(stderr, "Error: oneDNN does not take %s as its widest instruction set here\n",
                 kernel);
    return false;
  }
  forced = true;
  return true;
}

void registerHostSgemmRows(const std::vector<std::int32_t>& orders) {
  const std::string isa = isaName(dnnl_get_effective_cpu_isa());
  const dnnl_version_t* version = dnnl_version();
  registerThroughputRow("OneDNNSgemm", "oneDNN SGEMM (host), " + isa + (forced ? ", forced" : ""),
                        RowPeak::kHost, onednnThroughput, orders);
  benchmark::AddCustomContext("library", "oneDNN " + std::to_string(version->major) + "." +
                                             std::to_string(version->minor) + "." +
                                             std::to_string(version->patch));
  benchmark::AddCustomContext("library_kernel", isa);
  benchmark::AddCustomContext("library_kernel_forced", forced ? "yes" : "no");
  for (const char* name : {"OMP_NUM_THREADS", "OMP_WAIT_POLICY", "ONEDNN_MAX_CPU_ISA"}) {
    const char* value = std::getenv(name);
    benchmark::AddCustomContext(name, value != nullptr ? value : "unset");
  }
}
