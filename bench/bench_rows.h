// What every row of the suite's binaries shares: the tally of failed rows that decides the exit
// status, the rows' minimum time, the GFLOP/s counter and the registration of throughput rows
// with their title and whose peak bounds them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

struct RowSettings {
  int failedRows = 0;  // rows whose set-up, calls or result check failed
  // Seconds each row runs for at least (--clmb_min_time); 0 leaves it to Google Benchmark.
  double minTime = 0.0;
};

inline RowSettings rowSettings;

// Marks the row as failed: Google Benchmark shows the reason and the binary exits non-zero.
void failRow(benchmark::State& state, const char* reason);

// Reports the row's rate as GFLOP/s of one multiply of order n per iteration.
void setGflopsCounter(benchmark::State& state, std::int32_t n);

// Gives a row the minimum time, when one was asked for. Through the API, since the flag
// --benchmark_min_time takes a plain number of seconds up to Google Benchmark 1.7 and wants the
// suffix "s" from 1.8 on, which 1.7 refuses.
inline benchmark::internal::Benchmark* withRowMinTime(benchmark::internal::Benchmark* row) {
  return rowSettings.minTime > 0.0 ? row->MinTime(rowSettings.minTime) : row;
}

// Where a throughput row runs, and so whose peak it is a share of.
enum class RowPeak { kDevice, kHost };

// Names a row family in the results' context, "row_title/NAME" and "row_peak/NAME", which the
// report reads for its columns: the rows' names and titles live here alone.
void describeRow(const char* name, const std::string& title, RowPeak peak);

// Registers a throughput row with one run per order, timed in wall-clock milliseconds, and
// describes it. The extra arguments go to the row's function after its state.
template <typename Function, typename... Arguments>
void registerThroughputRow(const char* name, const std::string& title, RowPeak peak,
                           Function function, const std::vector<std::int32_t>& orders,
                           Arguments... arguments) {
  describeRow(name, title, peak);
  auto* row = benchmark::RegisterBenchmark(name, function, arguments...);
  for (const std::int32_t n : orders) {
    row->Arg(n);
  }
  withRowMinTime(row->ArgName("n")->UseRealTime()->Unit(benchmark::kMillisecond));
}

// Floating-point operations of one multiply of order n, in units of 10^9.
inline double gigaFlop(std::int32_t n) {
  return 2.0 * static_cast<double>(n) * static_cast<double>(n) * static_cast<double>(n) * 1e-9;
}
