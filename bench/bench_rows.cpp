// Bookkeeping shared by the rows of every suite binary.
#include "bench_rows.h"

void failRow(benchmark::State& state, const char* reason) {
  ++rowSettings.failedRows;
  state.SkipWithError(reason);
}

// The rate flag makes Google Benchmark multiply the value by the iterations and divide by the
// elapsed time: order 1000 counts 2 per iteration, so 10 iterations in 4 seconds report 5.
void setGflopsCounter(benchmark::State& state, std::int32_t n) {
  state.counters["GFLOPS"] =
      benchmark::Counter(gigaFlop(n), benchmark::Counter::kIsIterationInvariantRate);
}

void describeRow(const char* name, const std::string& title, RowPeak peak) {
  const std::string family = name;
  benchmark::AddCustomContext("row_title/" + family, title);
  benchmark::AddCustomContext("row_peak/" + family, peak == RowPeak::kDevice ? "device" : "host");
}
