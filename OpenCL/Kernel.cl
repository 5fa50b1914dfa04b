// Matrix multiply for cl-matmul-bench: c[i * n + j] is the dot product of row j of a with
// column i of b, all three n x n, row-major. The launch is n x n work-items in groups of any
// shape l0 x l1 whose sides divide n; the kernel does not rely on which work-item computes which
// output, only on every group doing its share.
//
// Each group covers one block of c of l0 * l1 outputs, but not the thin l0 x l1 strip its ids
// name: a strip 1024 wide and 4 deep reads all of b for four rows of a. The block is made as
// square as the divisors allow (64 x 64 for every 4096-item group of a power-of-two n), so that
// its rows of a and columns of b stay in cache. Inside the block, the first work-items each
// compute a tile of 16 columns by 4 rows in registers: per step of k, two 8-wide loads of b,
// four broadcasts of a and eight fused multiply-adds. Tiles cut short by the block edge fall back
// to plain dot products. The other work-items of the group have nothing to do and return.
//
// There are no barriers, no local memory and no private arrays, so any group shape is valid on
// any device, including 1 x 1 and a prime n. CPU runtimes such as PoCL run a group as a loop over
// its work-items on one core, which suits this division of labour; on a GPU most work-items of a
// group stay idle, which is correct but leaves it slower than one output per work-item.

#define TILE_I 16  // columns of b per tile: two float8
#define TILE_J 4   // rows of a per tile

// Plain dot products for the outputs of a tile that the block edge cuts short.
static void multiplyEdgeTile(__global const float* a, __global const float* b,
                             __global float* c, const int n, const int i0, const int j0,
                             const int countI, const int countJ) {
  for (int jj = 0; jj < countJ; ++jj) {
    const __global float* row = a + (size_t)(j0 + jj) * n;
    for (int ii = 0; ii < countI; ++ii) {
      const __global float* column = b + i0 + ii;
      float sum = 0.0f;
      for (int k = 0; k < n; ++k, column += n) {
        sum = fma(row[k], *column, sum);
      }
      c[(size_t)(i0 + ii) * n + j0 + jj] = sum;
    }
  }
}

// Writes output column jj + 0..3 of tile row ii: the components s of the four row sums.
#define STORE_ROW(half, s, ii) \
  vstore4((float4)(sum0##half.s, sum1##half.s, sum2##half.s, sum3##half.s), 0, \
          c + (size_t)(i0 + (ii)) * n + j0)

// A whole 16 x 4 tile in registers: sumR{lo,hi} holds row j0 + R against columns i0 + 0..15.
static void multiplyTile(__global const float* a, __global const float* b, __global float* c,
                         const int n, const int i0, const int j0) {
  float8 sum0lo = 0.0f, sum0hi = 0.0f, sum1lo = 0.0f, sum1hi = 0.0f;
  float8 sum2lo = 0.0f, sum2hi = 0.0f, sum3lo = 0.0f, sum3hi = 0.0f;
  const __global float* a0 = a + (size_t)j0 * n;
  const __global float* a1 = a0 + n;
  const __global float* a2 = a1 + n;
  const __global float* a3 = a2 + n;
  const __global float* bk = b + i0;
  for (int k = 0; k < n; ++k, bk += n) {
    const float8 lo = vload8(0, bk);
    const float8 hi = vload8(1, bk);
    const float8 x0 = (float8)(a0[k]);
    const float8 x1 = (float8)(a1[k]);
    const float8 x2 = (float8)(a2[k]);
    const float8 x3 = (float8)(a3[k]);
    sum0lo = fma(x0, lo, sum0lo);
    sum0hi = fma(x0, hi, sum0hi);
    sum1lo = fma(x1, lo, sum1lo);
    sum1hi = fma(x1, hi, sum1hi);
    sum2lo = fma(x2, lo, sum2lo);
    sum2hi = fma(x2, hi, sum2hi);
    sum3lo = fma(x3, lo, sum3lo);
    sum3hi = fma(x3, hi, sum3hi);
  }
  // c is contiguous along j, so each column of the tile is one 4-wide store.
  STORE_ROW(lo, s0, 0);
  STORE_ROW(lo, s1, 1);
  STORE_ROW(lo, s2, 2);
  STORE_ROW(lo, s3, 3);
  STORE_ROW(lo, s4, 4);
  STORE_ROW(lo, s5, 5);
  STORE_ROW(lo, s6, 6);
  STORE_ROW(lo, s7, 7);
  STORE_ROW(hi, s0, 8);
  STORE_ROW(hi, s1, 9);
  STORE_ROW(hi, s2, 10);
  STORE_ROW(hi, s3, 11);
  STORE_ROW(hi, s4, 12);
  STORE_ROW(hi, s5, 13);
  STORE_ROW(hi, s6, 14);
  STORE_ROW(hi, s7, 15);
}

__kernel void Multiply(__global const float* a, __global const float* b, __global float* c,
                       const int n) {
  // The block: move factors of two from l0 to l1 while the block stays at least as wide as
  // deep and its depth still divides n. Its width l0 / f divides n because l0 does.
  const int l0 = (int)get_local_size(0);
  const int l1 = (int)get_local_size(1);
  int f = 1;
  while (l0 % (2 * f) == 0 && n % (2 * f * l1) == 0 && l0 / (2 * f) >= 2 * f * l1) {
    f *= 2;
  }
  const int width = l0 / f;
  const int depth = l1 * f;
  // Blocks are numbered like groups, so each group takes a different one: there are
  // (n / width) * (n / depth) of both.
  const int group = (int)(get_group_id(1) * get_num_groups(0) + get_group_id(0));
  const int blocksAcross = n / width;
  const int blockI = (group % blocksAcross) * width;
  const int blockJ = (group / blocksAcross) * depth;

  // Tiles run along j first, so that consecutive tiles share their columns of b.
  const int tilesI = (width + TILE_I - 1) / TILE_I;
  const int tilesJ = (depth + TILE_J - 1) / TILE_J;
  const int item = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0));
  if (item >= tilesI * tilesJ) {
    return;
  }
  const int tileI = (item / tilesJ) * TILE_I;
  const int tileJ = (item % tilesJ) * TILE_J;
  const int countI = min(TILE_I, width - tileI);
  const int countJ = min(TILE_J, depth - tileJ);
  if (countI == TILE_I && countJ == TILE_J) {
    multiplyTile(a, b, c, n, blockI + tileI, blockJ + tileJ);
  } else {
    multiplyEdgeTile(a, b, c, n, blockI + tileI, blockJ + tileJ, countI, countJ);
  }
}
