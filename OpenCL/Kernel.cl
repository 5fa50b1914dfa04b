// Matrix multiply for cl-matmul-bench: c[i * n + j] is the dot product of row j of a with
// column i of b, all three n x n, row-major. The launch is n x n work-items in groups of any
// shape l0 x l1 whose sides divide n; the kernel does not rely on which work-item computes which
// output, only on every group doing its share.
//
// Each group covers one block of c of l0 * l1 outputs, but not the thin l0 x l1 strip its ids
// name: a strip 1024 wide and 4 deep reads all of b for four rows of a. The block is made as
// square as the divisors allow (64 x 64 for every 4096-item group of a power-of-two n), so that
// its rows of a and columns of b stay in cache. The block is split into strips 16 columns wide,
// one per work-item; a strip walks k in chunks, first copying its 16 columns of the chunk of b
// into its own part of local memory (rows of b lie n floats apart, which maps them onto few cache
// sets), then running over the strip 4 rows at a time with the sums in registers: per step of k,
// two 8-wide loads of b, four broadcasts of a and eight fused multiply-adds. Between chunks the
// sums wait in the work-item's part of local memory.
//
// Blocks that are not a whole number of strips and rows of 4, or too big for the local memory
// below, use the same 16 x 4 register tiles over all of k instead, with plain dot products where
// the block edge cuts a tile short. The work-items left over have nothing to do and return.
//
// No work-item reads what another one wrote, so there are no barriers, and any group shape is
// valid on any device, 1 x 1 and a prime n included. CPU runtimes such as PoCL run a group as a
// loop over its work-items on one core, which suits this division of labour; on a GPU most
// work-items of a group stay idle, which is correct but slower than one output per work-item.

#define TILE_I 16  // columns of b per tile: two float8
#define TILE_J 4   // rows of a per tile
// Local memory of one group in floats: 32 KiB, the least that a full-profile device offers.
#define LOCAL_FLOATS 8192
#define CHUNK_MAX 128  // steps of k per chunk of a strip
#define CHUNK_MIN 8    // below this a strip gains nothing over a tile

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

// A whole 16 x 4 tile in registers over all of k: sumR{lo,hi} holds row j0 + R against columns i0 + 0..15.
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

// A strip of 16 columns from i0 by depth rows from j0 (a multiple of 4). sums holds depth / 4
// groups of eight float8, laid out like the registers of multiplyTile; packed holds chunk steps
// of k of the strip's 16 columns of b. Both belong to this work-item alone.
static void multiplyStrip(__global const float* a, __global const float* b, __global float* c,
                          const int n, const int i0, const int j0, const int depth,
                          const int chunk, __local float8* sums, __local float8* packed) {
  const int quads = depth / TILE_J;
  for (int x = 0; x < quads * 8; ++x) {
    sums[x] = 0.0f;
  }
  for (int k0 = 0; k0 < n; k0 += chunk) {
    const int steps = min(chunk, n - k0);
    const __global float* bk = b + (size_t)k0 * n + i0;
    for (int k = 0; k < steps; ++k, bk += n) {
      packed[2 * k] = vload8(0, bk);
      packed[2 * k + 1] = vload8(1, bk);
    }
    for (int q = 0; q < quads; ++q) {
      __local float8* s = sums + q * 8;
      float8 sum0lo = s[0], sum0hi = s[1], sum1lo = s[2], sum1hi = s[3];
      float8 sum2lo = s[4], sum2hi = s[5], sum3lo = s[6], sum3hi = s[7];
      const __global float* a0 = a + (size_t)(j0 + q * TILE_J) * n + k0;
      const __global float* a1 = a0 + n;
      const __global float* a2 = a1 + n;
      const __global float* a3 = a2 + n;
      for (int k = 0; k < steps; ++k) {
        const float8 lo = packed[2 * k];
        const float8 hi = packed[2 * k + 1];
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
      s[0] = sum0lo;
      s[1] = sum0hi;
      s[2] = sum1lo;
      s[3] = sum1hi;
      s[4] = sum2lo;
      s[5] = sum2hi;
      s[6] = sum3lo;
      s[7] = sum3hi;
    }
  }
  // Float r * 16 + ii of a group of eight is row r of the four against column ii.
  for (int q = 0; q < quads; ++q) {
    __local const float* s = (__local const float*)(sums + q * 8);
    for (int ii = 0; ii < TILE_I; ++ii) {
      vstore4((float4)(s[ii], s[16 + ii], s[32 + ii], s[48 + ii]), 0,
              c + (size_t)(i0 + ii) * n + j0 + q * TILE_J);
    }
  }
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

  const int item = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0));

  // Strips, when the block divides into them and fits: the sums of the whole block, then one
  // chunk of b per strip. Every work-item of the group computes the same choice.
  __local float8 scratch[LOCAL_FLOATS / 8];
  const int chunk = min(CHUNK_MAX, (LOCAL_FLOATS - width * depth) / width);
  if (width % TILE_I == 0 && depth % TILE_J == 0 && chunk >= CHUNK_MIN) {
    if (item >= width / TILE_I) {
      return;
    }
    __local float8* sums = scratch + item * (TILE_I * depth / 8);
    __local float8* packed = scratch + width * depth / 8 + item * (TILE_I * chunk / 8);
    multiplyStrip(a, b, c, n, blockI + item * TILE_I, blockJ, depth, chunk, sums, packed);
    return;
  }

  // Tiles run along j first, so that consecutive tiles share their columns of b.
  const int tilesI = (width + TILE_I - 1) / TILE_I;
  const int tilesJ = (depth + TILE_J - 1) / TILE_J;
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
