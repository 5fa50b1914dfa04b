// The host inputs and the reference product of each order.
#include "host_cases.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>

#include "bench_rows.h"
#include "host/matrix.h"

namespace {

// Rows first to last of the product a b, row-major, into product: each row sums a's row times
// b's rows in order, so every inner loop runs along memory.
void multiplyRows(std::int32_t n, const float* a, const float* b, float* product,
                  std::int32_t first, std::int32_t last) {
  const auto order = static_cast<std::size_t>(n);
  for (auto row = static_cast<std::size_t>(first); row < static_cast<std::size_t>(last); ++row) {
    float* out = product + row * order;
    std::fill(out, out + order, 0.0F);
    for (std::size_t k = 0; k < order; ++k) {
      const float factor = a[row * order + k];
      const float* bRow = b + k * order;
      for (std::size_t column = 0; column < order; ++column) {
        out[column] += factor * bRow[column];
      }
    }
  }
}

// The program's product, (a b) transposed, on every core: the serial loop reads b down its
// columns and takes minutes at n = 4096. The inputs keep every partial sum a whole number
// below 2^24, so the order of the sums changes nothing and the result equals multiplyTransposed's
// exactly; the HostSerial rows check that at each order they run.
void exactProduct(std::int32_t n, const float* a, const float* b, float* result) {
  const auto order = static_cast<std::size_t>(n);
  std::vector<float> product(order * order);
  const std::int32_t workers =
      std::clamp(static_cast<std::int32_t>(std::thread::hardware_concurrency()), 1, n);
  std::vector<std::thread> threads;
  for (std::int32_t worker = 0; worker < workers; ++worker) {
    const auto first = static_cast<std::int32_t>(std::int64_t{n} * worker / workers);
    const auto last = static_cast<std::int32_t>(std::int64_t{n} * (worker + 1) / workers);
    threads.emplace_back(multiplyRows, n, a, b, product.data(), first, last);
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (std::size_t row = 0; row < order; ++row) {
    for (std::size_t column = 0; column < order; ++column) {
      result[column * order + row] = product[row * order + column];
    }
  }
}

}  // namespace

const HostCase& hostCase(std::int32_t n) {
  static std::map<std::int32_t, HostCase> cases;
  auto found = cases.find(n);
  if (found != cases.end()) {
    return found->second;
  }
  HostCase& host = cases[n];
  host.n = n;
  const std::size_t elements = matrixBytes(n) / sizeof(float);
  host.a.resize(elements);
  host.b.resize(elements);
  host.reference.resize(elements);
  std::srand(static_cast<unsigned>(n));
  fillRandomMatrix(n, host.a.data());
  fillRandomMatrix(n, host.b.data());
  exactProduct(n, host.a.data(), host.b.data(), host.reference.data());
  return host;
}

bool sameAsReference(const HostCase& host, const std::vector<float>& result) {
  // Inputs 0 to 19 keep every partial sum a whole number below 2^24, so any summation order
  // gives the same floats and the comparison is exact.
  bool same = result.size() == host.reference.size();
  for (std::size_t index = 0; same && index < result.size(); ++index) {
    same = result[index] == host.reference[index];
  }
  return same;
}

bool finishThroughputRow(benchmark::State& state, bool callsSucceeded, const char* callFailure,
                         const HostCase& host, const std::vector<float>& result,
                         const char* computedBy) {
  if (!callsSucceeded) {
    failRow(state, callFailure);
    return false;
  }
  if (!sameAsReference(host, result)) {
    const std::string reason = std::string(computedBy) + " result differs from the serial product";
    failRow(state, reason.c_str());
    return false;
  }
  setGflopsCounter(state, host.n);
  return true;
}
