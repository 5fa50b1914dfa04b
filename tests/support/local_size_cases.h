// The one table of the local-size search: for an order n and a kernel's work-group limit, the
// size largestLocalSize must choose. The unit test checks every row against the search; the
// kernel table launches the rows of the runtimes' limits, so that the sizes the program chooses
// there are tested on the device with the sizes written here, not with a copy of them.
#pragma once

#include <cstddef>
#include <cstdint>

struct LocalSizeCase {
  std::int32_t n;
  std::size_t limit;
  std::size_t expected0;
  std::size_t expected1;
};

inline constexpr LocalSizeCase kLocalSizeCases[] = {
    // n = 3: 3 x 3 from a limit of 9, 3 x 1 from 3 to 8, 1 x 1 below.
    {3, 9, 3, 3},
    {3, 3, 3, 1},
    {3, 8, 3, 1},
    {3, 1, 1, 1},
    {3, 2, 1, 1},
    // A tie keeps the earlier pair: 4 x 1 comes before 2 x 2.
    {4, 4, 4, 1},
    {4, 8, 4, 2},
    // No group of the full width fits.
    {6, 4, 2, 2},
    {6, 16, 6, 2},
    {12, 256, 12, 12},
    {16, 255, 16, 8},
    // n = 1 cannot grow past 1 x 1.
    {1, 1, 1, 1},
    {1, 4096, 1, 1},
    // A prime: 1 x 1 below n, n x 1 up to n * n - 1, n x n from n * n.
    {7, 6, 1, 1},
    {7, 7, 7, 1},
    {7, 48, 7, 1},
    {7, 49, 7, 7},
    {17, 288, 17, 1},
    // A limit of 0 allows no group; 1 x 1 stays.
    {3, 0, 1, 1},
    // A negative order, taken as unsigned, would make the search endless; it keeps 1 x 1.
    {-4, 4096, 1, 1},
    // A limit beyond 32 bits must not wrap to a small one.
    {16, 4294967296ULL, 16, 16},
    // The kernel table's orders at the kernel limits of the runtimes it runs on: PoCL 4096,
    // Oclgrind and Mesa 25's llvmpipe 1024, Mesa 22's llvmpipe 32. Ties with later pairs keep
    // the earlier one.
    {3, 4096, 3, 3},
    {3, 32, 3, 3},
    {12, 32, 12, 2},
    {16, 1024, 16, 16},
    {16, 32, 16, 2},
    {17, 1024, 17, 17},
    {17, 32, 17, 1},
    {64, 4096, 64, 64},
    {64, 1024, 64, 16},
    {64, 32, 32, 1},
    {1000, 4096, 1000, 4},
    {1000, 1024, 1000, 1},
    {1000, 32, 8, 4},
};

// The row for order n and limit; nullptr when the table has none.
constexpr const LocalSizeCase* findLocalSizeCase(std::int32_t n, std::size_t limit) {
  for (const LocalSizeCase& row : kLocalSizeCases) {
    // std::find_if is constexpr only from C++20.
    // cppcheck-suppress useStlAlgorithm
    if (row.n == n && row.limit == limit) {
      return &row;
    }
  }
  return nullptr;
}
