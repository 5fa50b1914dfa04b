// The local work-group size search: for an order n and the kernel's work-group limit, the
// first pair of divisors of n, widest dimension 0 first, whose product is the largest allowed.
// The table is shared with the kernel table (local_size_cases.h), which launches its rows at the
// runtimes' limits.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "host/local_size.h"
#include "local_size_cases.h"

// Beside the record's own namespace, the global one, where GoogleTest's printer looks for it.
void PrintTo(const LocalSizeCase& c, std::ostream* os) {
  *os << "n " << c.n << ", limit " << c.limit << " -> " << c.expected0 << " x " << c.expected1;
}

namespace {

class LargestLocalSizeTest : public testing::TestWithParam<LocalSizeCase> {};

TEST_P(LargestLocalSizeTest, PicksFirstLargestAllowedDivisorPair) {
  const LocalSizeCase& c = GetParam();
  // Stale values from an earlier choice must not survive the search.
  std::size_t localSize[2] = {99, 99};
  largestLocalSize(c.n, c.limit, localSize);
  EXPECT_EQ(localSize[0], c.expected0);
  EXPECT_EQ(localSize[1], c.expected1);
}

INSTANTIATE_TEST_SUITE_P(Table, LargestLocalSizeTest, testing::ValuesIn(kLocalSizeCases),
                         [](const testing::TestParamInfo<LocalSizeCase>& info) {
                           const LocalSizeCase& c = info.param;
                           return (c.n < 0 ? "nMinus" + std::to_string(-c.n)
                                           : "n" + std::to_string(c.n)) +
                                  "_limit" + std::to_string(c.limit);
                         });

}  // namespace
