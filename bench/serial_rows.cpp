// The program's serial multiply timed on the inputs of each order. It writes into a scratch
// result so that the cached reference stays untouched, and checks it against that reference,
// which the suite computes in another way.
#include "serial_rows.h"

#include "bench_session.h"
#include "host/matrix.h"

namespace {

void serialThroughput(benchmark::State& state) {
  const auto n = static_cast<std::int32_t>(state.range(0));
  const HostCase& host = hostCase(n);
  std::vector<float> result(host.reference.size());
  for ([[maybe_unused]] auto _ : state) {
    multiplyTransposed(n, host.a.data(), host.b.data(), result.data());
    benchmark::ClobberMemory();
  }
  finishThroughputRow(state, true, "", host, result, "the serial loop");
}

}  // namespace

void registerSerialRows(const std::vector<std::int32_t>& orders) {
  registerThroughputRow("HostSerial", "host serial", RowPeak::kHost, serialThroughput, orders);
}
