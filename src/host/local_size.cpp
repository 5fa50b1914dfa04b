// The local work-group size search.
#include "host/local_size.h"

void largestLocalSize(std::int32_t n, std::size_t limit, std::size_t localSize[2]) {
  localSize[0] = 1;
  localSize[1] = 1;
  if (n <= 0) {
    return;
  }
  // Divisors are visited in ascending order and only a strictly larger group replaces the
  // current one, so among equal products the earliest pair (widest dimension 0) is kept.
  const auto order = static_cast<std::size_t>(n);
  for (std::size_t i = 1; i <= order; ++i) {
    if (order % i != 0) {
      continue;
    }
    for (std::size_t j = 1; j <= order; ++j) {
      if (order % j != 0) {
        continue;
      }
      const std::size_t candidate = (order / i) * (order / j);
      if (candidate <= limit && candidate > localSize[0] * localSize[1]) {
        localSize[0] = order / i;
        localSize[1] = order / j;
      }
    }
  }
}
