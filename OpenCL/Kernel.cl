// Matrix multiply for cl-matmul-bench: c[i * n + j] is the dot product of row j of a with column i
// of b, all three n x n, row-major. The launch is n x n work-items in groups of any shape l0 x l1
// whose sides divide n. Each group computes l0 * l1 outputs, a block of c (blocks are numbered
// like groups); which work-item computes which output is up to the kernel. With the program's
// inputs, whole numbers 0 to 19, every partial sum is exact, so the order of the sums never
// changes the result.
//
// Two execution models call for two paths:
//
// - Work-items as SIMD lanes (GPUs, Rusticl's llvmpipe, Oclgrind): every work-item takes part.
//   Groups of GPU size stage steps of k of the block's rows of a and columns of b in local
//   memory, so that each float fetched from global memory serves a whole row or column of the
//   block; small groups (llvmpipe's 32) share register tiles of the block, their partial sums
//   meeting in local memory; blocks that do not divide into tiles take plainer code.
//
// - Work-groups as loops on one CPU core (PoCL): such a runtime runs a group as a loop over its
//   work-items, so sharing work among them costs more bookkeeping than it saves. The group's
//   first work-item computes the whole block and the others return at once; with no barriers
//   any group shape works. The block is 32 columns wide and as deep as the group's share of
//   outputs, where n allows, else the square one: the columns of b are the side that must be
//   copied, their rows lying n floats apart, a page apiece, while the rows of a are read in
//   place. Its two branches:
//   - Chunked, for blocks of whole 32 x 8 register tiles whose sums leave room in local memory
//     for chunks of at least 8 steps of k (with the groups PoCL is given, the powers of two from
//     32 up, among other orders): k is walked in chunks of up to 128 steps; each chunk of the
//     block's columns of b is copied once into local memory and used by every register tile of the
//     block, per step two 16-wide loads of b, eight broadcasts of a and sixteen fused
//     multiply-adds, one 512-bit register each on CPUs that have them. Between chunks the sums
//     wait in local memory, and each tile first asks for its share of the next chunk's rows of b,
//     so that the copy does not stall on them.
//   - Small tiles, for every other block: 16 x 4 register tiles over all of k, read in place,
//     and plain dot products where the block's edge cuts a tile short.
//
// The path follows from what the compiler defines: one that targets the CPU directly, as PoCL's
// does, defines the CPU's architecture macro (__x86_64__ and the like) and gets the loops path;
// compilers that emit SPIR (Rusticl's, Oclgrind's) or GPU code define none and get the lanes
// path. -DCLMB_GROUP_AS_LOOP=1 or =0 forces one path, and ReportBranch tells which a build took
// and which branch of it a launch takes.

#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || \
    defined(__powerpc64__) || defined(__riscv)
#define CLMB_TARGETS_CPU 1
#else
#define CLMB_TARGETS_CPU 0
#endif
#ifndef CLMB_GROUP_AS_LOOP
#define CLMB_GROUP_AS_LOOP CLMB_TARGETS_CPU
#endif

// Local memory of one group in floats: 32 KiB, the least that a full-profile device offers.
#define LOCAL_FLOATS 8192

// The group's block of c, as (first column i, first row j, width, depth). Factors of two move
// from l0 to l1 while the block stays at least as wide as deep and its depth still divides n,
// so the block is as square as the divisors allow; its width l0 / f divides n because l0 does.
// Blocks are numbered like groups, so each group takes a different one: there are
// (n / width) * (n / depth) of both.
static int4 groupBlock(const int n) {
  const int l0 = (int)get_local_size(0);
  const int l1 = (int)get_local_size(1);
  int f = 1;
  while (l0 % (2 * f) == 0 && n % (2 * f * l1) == 0 && l0 / (2 * f) >= 2 * f * l1) {
    f *= 2;
  }
  const int width = l0 / f;
  const int depth = l1 * f;
  const int group = (int)(get_group_id(1) * get_num_groups(0) + get_group_id(0));
  return (int4)((group % (n / width)) * width, (group / (n / width)) * depth, width, depth);
}

#if CLMB_GROUP_AS_LOOP

// The multiply-adds are written a * b + c, which the compiler fuses into one FMA (FP_CONTRACT is
// on by default): PoCL emits the same instructions as for fma(). fma() itself is a call into
// libclc on Rusticl, and upstream libclc 22 (Debian unstable) implements it with a function
// that only Mesa's own libclc defines, so Mesa 26 cannot link a kernel that calls it.

// Floats per float16, the widest vector and one 64-byte cache line: the register tile's unit
// along i. The small tiles' float8 hold half as many.
#define VECTOR_FLOATS 16
#define SMALL_VECTOR_FLOATS (VECTOR_FLOATS / 2)

// The tunables, each overridable with -D. A register tile holds TILE_ROWS * TILE_VECTORS
// float16 sums, plus per step TILE_VECTORS loads of b and a broadcast of a: 16 + 2 + 1 of the 32
// vector registers of AVX-512 at the defaults; more sums than registers spill to the stack.
#ifndef TILE_ROWS
#define TILE_ROWS 8  // rows of a (outputs along j) per register tile
#endif
#ifndef TILE_VECTORS
#define TILE_VECTORS 2  // float16 of columns of b (outputs along i) per register tile
#endif
#ifndef CHUNK_STEPS
#define CHUNK_STEPS 128  // steps of k per chunk of b copied into local memory, at most
#endif
#ifndef CHUNK_MIN
#define CHUNK_MIN 8  // the shortest chunk worth its copy; shorter blocks take the small tiles
#endif
#ifndef STEP_UNROLL
#define STEP_UNROLL 4  // steps of k per pass of a tile's inner loop: 1 compiles faster, runs slower
#endif
#ifndef BLOCK_ITEMS_MAX
#define BLOCK_ITEMS_MAX 4096  // outputs of the largest block with whole chunks: PoCL's group limit
#endif
#ifndef SMALL_ROWS
#define SMALL_ROWS 4  // rows of a per small tile
#endif
#ifndef SMALL_VECTORS
#define SMALL_VECTORS 2  // float8 of columns of b per small tile
#endif

#define TILE_COLUMNS (VECTOR_FLOATS * TILE_VECTORS)
#define SMALL_COLUMNS (SMALL_VECTOR_FLOATS * SMALL_VECTORS)
// The chunked branch's local memory: the sums of the largest block and one chunk of a strip of
// its columns of b; a block wider than one strip has shorter chunks (chunkSteps).
#define LOOPS_LOCAL_FLOATS (BLOCK_ITEMS_MAX + CHUNK_STEPS * TILE_COLUMNS)
#if LOOPS_LOCAL_FLOATS > LOCAL_FLOATS
#error "the block's sums and a chunk of b outgrow the local memory every device offers"
#endif

// A cache hint for the line at p. PoCL compiles OpenCL's prefetch() to nothing; clang's builtin
// becomes the CPU's prefetch instruction, but only a compiler that targets the CPU may take it.
// The hint asks for the second-level cache: the rows of b lie n floats apart, and at the orders
// where that is a multiple of 4 KiB they all fall into the same few sets of the first level,
// which then keeps only a handful of them (prefetcht1 over prefetcht0: about 5 % faster at n =
// 4096 on one Zen 5 core, the same at 2048).
#if CLMB_TARGETS_CPU && defined(__clang__)
#define PREFETCH_LINE(p) __builtin_prefetch(p, 0, 2)
#else
#define PREFETCH_LINE(p) prefetch(p, VECTOR_FLOATS)
#endif

// The group's block of c, as (first column i, first row j, width, depth): one register tile
// wide and as deep as the group's share of outputs, where n allows. A narrow, deep block packs
// few columns of b, the strided side, and reuses them over many rows of a, which are read in
// place; else the block is groupBlock's. Consecutive groups, which PoCL runs on one thread, take
// the blocks along i and share their rows of a.
static int4 loopBlock(const int n) {
  const int items = (int)(get_local_size(0) * get_local_size(1));
  const int depth = items / TILE_COLUMNS;
  if (items % TILE_COLUMNS != 0 || n % TILE_COLUMNS != 0 || depth % TILE_ROWS != 0 ||
      n % depth != 0) {
    return groupBlock(n);
  }
  const int group = (int)(get_group_id(1) * get_num_groups(0) + get_group_id(0));
  const int across = n / TILE_COLUMNS;
  return (int4)((group % across) * TILE_COLUMNS, (group / across) * depth, TILE_COLUMNS, depth);
}

// Steps of k per chunk for a block: as many as fit in local memory beside the block's sums.
static int chunkSteps(const int width, const int depth) {
  return min(CHUNK_STEPS, (LOOPS_LOCAL_FLOATS - width * depth) / width);
}

#define BRANCH_CHUNKED 1      // whole register tiles, k in chunks through local memory
#define BRANCH_SMALL_TILES 2  // small tiles over all of k, plain dot products at the block's edge

// The branch that Multiply takes for order n at this launch's local size.
static int branchOf(const int n) {
  const int4 block = loopBlock(n);
  return block.z % TILE_COLUMNS == 0 && block.w % TILE_ROWS == 0 &&
                 chunkSteps(block.z, block.w) >= CHUNK_MIN
             ? BRANCH_CHUNKED
             : BRANCH_SMALL_TILES;
}

// TILE_ROWS rows of a from row j0 against a strip's TILE_COLUMNS packed columns of b, over
// steps of k from k0. The register tile is kept in sums between chunks: row r, float16 v at
// sums[r * TILE_VECTORS + v].
static void multiplyChunkTile(__global const float* a, const int n, const int j0, const int k0,
                              const int steps, __local float16* sums,
                              __local const float16* packed) {
  float16 acc[TILE_ROWS][TILE_VECTORS];
#pragma unroll
  for (int r = 0; r < TILE_ROWS; ++r) {
#pragma unroll
    for (int v = 0; v < TILE_VECTORS; ++v) {
      acc[r][v] = sums[r * TILE_VECTORS + v];
    }
  }
  const __global float* rows = a + (size_t)j0 * n + k0;
#pragma unroll STEP_UNROLL
  for (int k = 0; k < steps; ++k) {
    float16 columns[TILE_VECTORS];
#pragma unroll
    for (int v = 0; v < TILE_VECTORS; ++v) {
      columns[v] = packed[k * TILE_VECTORS + v];
    }
#pragma unroll
    for (int r = 0; r < TILE_ROWS; ++r) {
      const float16 x = (float16)(rows[(size_t)r * n + k]);
#pragma unroll
      for (int v = 0; v < TILE_VECTORS; ++v) {
        acc[r][v] += x * columns[v];
      }
    }
  }
#pragma unroll
  for (int r = 0; r < TILE_ROWS; ++r) {
#pragma unroll
    for (int v = 0; v < TILE_VECTORS; ++v) {
      sums[r * TILE_VECTORS + v] = acc[r][v];
    }
  }
}

// The block of width columns from i0 by depth rows from j0, k in chunks. Local memory holds the
// block's sums, strip t's row r at sums[(t * depth + r) * TILE_VECTORS], and the chunk of b,
// strip t's step k at packed[(t * chunk + k) * TILE_VECTORS]: each strip of TILE_COLUMNS
// columns is copied once per chunk and then used by every row of the block.
static void multiplyBlock(__global const float* a, __global const float* b, __global float* c,
                          const int n, const int i0, const int j0, const int width, const int depth,
                          const int chunk, __local float16* sums, __local float16* packed) {
  const int strips = width / TILE_COLUMNS;
  for (int x = 0; x < strips * depth * TILE_VECTORS; ++x) {
    sums[x] = 0.0f;
  }
  for (int k0 = 0; k0 < n; k0 += chunk) {
    const int steps = min(chunk, n - k0);
    for (int t = 0; t < strips; ++t) {
      const __global float* bk = b + (size_t)k0 * n + i0 + t * TILE_COLUMNS;
      __local float16* strip = packed + t * chunk * TILE_VECTORS;
      for (int k = 0; k < steps; ++k, bk += n) {
#pragma unroll
        for (int v = 0; v < TILE_VECTORS; ++v) {
          strip[k * TILE_VECTORS + v] = vload16(v, bk);
        }
      }
    }
    // Each row tile first asks for its share of the next chunk's rows of b, so that fetching
    // them, a page apiece, overlaps the multiply-adds instead of stalling the copy.
    const int share = (chunk + depth / TILE_ROWS - 1) / (depth / TILE_ROWS);
    for (int t = 0; t < strips; ++t) {
      for (int r = 0; r < depth; r += TILE_ROWS) {
        const int next = k0 + chunk + r / TILE_ROWS * share;
        const __global float* bk = b + (size_t)next * n + i0 + t * TILE_COLUMNS;
        for (int k = next; k < min(next + share, n); ++k, bk += n) {
#pragma unroll
          for (int v = 0; v < TILE_VECTORS; ++v) {
            PREFETCH_LINE(bk + VECTOR_FLOATS * v);
          }
        }
        multiplyChunkTile(a, n, j0 + r, k0, steps, sums + (t * depth + r) * TILE_VECTORS,
                          packed + t * chunk * TILE_VECTORS);
      }
    }
  }
  // Float r * TILE_COLUMNS + ii of a strip's sums is row j0 + r against the strip's column ii;
  // c runs along j.
  for (int t = 0; t < strips; ++t) {
    __local const float* s = (__local const float*)(sums + t * depth * TILE_VECTORS);
    for (int ii = 0; ii < TILE_COLUMNS; ++ii) {
      __global float* column = c + (size_t)(i0 + t * TILE_COLUMNS + ii) * n + j0;
      for (int r = 0; r < depth; ++r) {
        column[r] = s[r * TILE_COLUMNS + ii];
      }
    }
  }
}

// A SMALL_COLUMNS x SMALL_ROWS tile in registers over all of k, read in place: acc[r][v] holds
// row j0 + r against the SMALL_VECTOR_FLOATS columns from i0 + SMALL_VECTOR_FLOATS * v.
static void multiplySmallTile(__global const float* a, __global const float* b, __global float* c,
                              const int n, const int i0, const int j0) {
  float8 acc[SMALL_ROWS][SMALL_VECTORS];
#pragma unroll
  for (int r = 0; r < SMALL_ROWS; ++r) {
#pragma unroll
    for (int v = 0; v < SMALL_VECTORS; ++v) {
      acc[r][v] = 0.0f;
    }
  }
  const __global float* rows = a + (size_t)j0 * n;
  const __global float* bk = b + i0;
  for (int k = 0; k < n; ++k, bk += n) {
    float8 columns[SMALL_VECTORS];
#pragma unroll
    for (int v = 0; v < SMALL_VECTORS; ++v) {
      columns[v] = vload8(v, bk);
    }
#pragma unroll
    for (int r = 0; r < SMALL_ROWS; ++r) {
      const float8 x = (float8)(rows[(size_t)r * n + k]);
#pragma unroll
      for (int v = 0; v < SMALL_VECTORS; ++v) {
        acc[r][v] += x * columns[v];
      }
    }
  }
  // c runs along j: each column of the tile is SMALL_ROWS consecutive floats.
#pragma unroll
  for (int v = 0; v < SMALL_VECTORS; ++v) {
#pragma unroll
    for (int s = 0; s < SMALL_VECTOR_FLOATS; ++s) {
      __global float* column = c + (size_t)(i0 + SMALL_VECTOR_FLOATS * v + s) * n + j0;
#pragma unroll
      for (int r = 0; r < SMALL_ROWS; ++r) {
        column[r] = ((const float*)&acc[r][v])[s];
      }
    }
  }
}

// Plain dot products for the outputs of a small tile that the block's edge cuts short.
static void multiplyEdgeTile(__global const float* a, __global const float* b, __global float* c,
                             const int n, const int i0, const int j0, const int countI,
                             const int countJ) {
  for (int jj = 0; jj < countJ; ++jj) {
    const __global float* row = a + (size_t)(j0 + jj) * n;
    for (int ii = 0; ii < countI; ++ii) {
      const __global float* column = b + i0 + ii;
      float sum = 0.0f;
      for (int k = 0; k < n; ++k, column += n) {
        sum += row[k] * *column;
      }
      c[(size_t)(i0 + ii) * n + j0 + jj] = sum;
    }
  }
}

__kernel void Multiply(__global const float* a, __global const float* b, __global float* c,
                       const int n) {
  __local float16 scratch[LOOPS_LOCAL_FLOATS / VECTOR_FLOATS];
  if (get_local_id(0) != 0 || get_local_id(1) != 0) {
    return;
  }

  const int4 block = loopBlock(n);
  const int blockI = block.x;
  const int blockJ = block.y;
  const int width = block.z;
  const int depth = block.w;

  if (branchOf(n) == BRANCH_CHUNKED) {
    multiplyBlock(a, b, c, n, blockI, blockJ, width, depth, chunkSteps(width, depth), scratch,
                  scratch + width * depth / VECTOR_FLOATS);
    return;
  }

  // Tiles run along j first, so that consecutive tiles share their columns of b.
  const int tilesI = (width + SMALL_COLUMNS - 1) / SMALL_COLUMNS;
  const int tilesJ = (depth + SMALL_ROWS - 1) / SMALL_ROWS;
  for (int tile = 0; tile < tilesI * tilesJ; ++tile) {
    const int tileI = (tile / tilesJ) * SMALL_COLUMNS;
    const int tileJ = (tile % tilesJ) * SMALL_ROWS;
    const int countI = min(SMALL_COLUMNS, width - tileI);
    const int countJ = min(SMALL_ROWS, depth - tileJ);
    if (countI == SMALL_COLUMNS && countJ == SMALL_ROWS) {
      multiplySmallTile(a, b, c, n, blockI + tileI, blockJ + tileJ);
    } else {
      multiplyEdgeTile(a, b, c, n, blockI + tileI, blockJ + tileJ, countI, countJ);
    }
  }
}

#else

// Lanes path. Groups of fewer than 64 items (llvmpipe allows 32) cut a block of whole 4 x 4
// tiles among 16 work-items (parts) per tile, each of which sums every 16th pair of steps of k
// into a 4 x 4 register tile read straight from global memory: per pair 8 floats of b, 8 of a
// and 32 multiply-adds. On a CPU the caches share those loads, and llvmpipe fetches every element
// of a load lane by lane, so a copy through local memory would only add loads; the loads go
// through 64-bit types to halve their count (a and b are never written, so reading them through
// ulong is safe). The sixteen partial tiles meet in local memory and each work-item adds up one
// output. Larger groups, as GPUs run them, first stage 64 steps of k of the block's rows of a and
// columns of b in local memory, so that each float of global memory serves a whole row or column
// of the block: 4 * (width + depth) / (width * depth) bytes per multiply-add, 0.5 for 16 x 16
// blocks. There each work-item sums one output, the classic tiled product: partial tiles would
// outgrow local memory beyond 512 items and need rounds of sums. Blocks too deep and wide to
// stage read global memory in tiles like small groups, up to those 512 items; the others, and
// blocks that are not whole tiles (odd and prime orders, n = 3), give each work-item one output
// over all of k. llvmpipe compiles the whole kernel at its first launch, branches it never takes
// included, so the code stays small: one plain loop per branch, barriers only in the stages' loop
// and before the sums of the tiles, and a * b + c, not fma(), which llvmpipe runs slowly.

#define TILE 4               // outputs per side of a work-item's register tile
#define SPLIT (TILE * TILE)  // work-items per tile, each taking every SPLIT-th pair of steps of k
#define STAGE_K 64           // steps of k per stage in local memory
#define STAGE_MIN_ITEMS 64   // the smallest group that stages its loads

// Embedded-profile devices need not have 64-bit integers; there, and when built with
// -DCLMB_PAIRS_AS_ULONG=0, pairs of floats are loaded as floats.
#ifndef CLMB_PAIRS_AS_ULONG
#if defined(__EMBEDDED_PROFILE__) && !defined(cles_khr_int64)
#define CLMB_PAIRS_AS_ULONG 0
#else
#define CLMB_PAIRS_AS_ULONG 1
#endif
#endif

// p[0] and p[1], where p is 8-byte aligned.
static float2 loadPair(const __global float* p) {
#if CLMB_PAIRS_AS_ULONG
  return as_float2(*(const __global ulong*)p);
#else
  return vload2(0, p);
#endif
}

// p[0] .. p[3] as two pairs, where p is 8-byte aligned.
static float4 loadTwoPairs(const __global float* p) {
#if CLMB_PAIRS_AS_ULONG
  return as_float4(vload2(0, (const __global ulong*)p));
#else
  return vload4(0, p);
#endif
}

#define BRANCH_STAGED 11  // one output per item from stages of k in local memory
#define BRANCH_TILED 12   // register tiles read from global memory, k split among 16 items
#define BRANCH_PLAIN 13   // one output per item over all of k

// The branch that Multiply takes for order n at this launch's local size.
static int branchOf(const int n) {
  const int4 block = groupBlock(n);
  const int width = block.z;
  const int depth = block.w;
  const int items = width * depth;
  if (items >= STAGE_MIN_ITEMS && (width + depth) * STAGE_K <= LOCAL_FLOATS) {
    return BRANCH_STAGED;
  }
  return width % TILE == 0 && depth % TILE == 0 && items * SPLIT <= LOCAL_FLOATS ? BRANCH_TILED
                                                                                 : BRANCH_PLAIN;
}

__kernel void Multiply(__global const float* a, __global const float* b, __global float* c,
                       const int n) {
  __local float shared[LOCAL_FLOATS];

  const int4 block = groupBlock(n);
  const int blockI = block.x;
  const int blockJ = block.y;
  const int width = block.z;
  const int depth = block.w;
  const int items = width * depth;
  const int item = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0));
  const int branch = branchOf(n);
  const bool staged = branch == BRANCH_STAGED;
  const bool tiled = branch == BRANCH_TILED;
  const int part = item % SPLIT;
  const int tile = item / SPLIT;

  // The first column i and row j of the work-item's tile, or of its one output. Every path
  // reads a, b and c outside its branch: llvmpipe warns about kernel arguments first read in
  // divergent control flow.
  const int i = tiled ? blockI + (tile % (width / TILE)) * TILE : blockI + item % width;
  const int j = tiled ? blockJ + (tile / (width / TILE)) * TILE : blockJ + item / width;
  const __global float* blockRows = a + (size_t)blockJ * n;
  const __global float* blockColumns = b + blockI;
  const __global float* rows = a + (size_t)j * n;
  const __global float* columns = b + i;
  size_t out = (size_t)i * n + j;
  float sum = 0.0f;
  if (staged) {
    // Step k of the block's row r of a lies at k * depth + r, then step k of its column x of b
    // at depth * STAGE_K + k * width + x. One copy loop takes both, consecutive work-items
    // reading consecutive floats of a row of either.
    __local const float* stageRows = shared + (j - blockJ);
    __local const float* stageColumns = shared + depth * STAGE_K + (i - blockI);
    for (int k0 = 0; k0 < n; k0 += STAGE_K) {
      const int steps = min(STAGE_K, n - k0);
      barrier(CLK_LOCAL_MEM_FENCE);
      for (int p = item; p < (width + depth) * steps; p += items) {
        const bool ofA = p < depth * steps;
        const int q = ofA ? p : p - depth * steps;
        const int line = q / (ofA ? steps : width);
        const int offset = q % (ofA ? steps : width);
        shared[ofA ? offset * depth + line : depth * STAGE_K + q] =
            ofA ? blockRows[(size_t)line * n + k0 + offset]
                : blockColumns[(size_t)(k0 + line) * n + offset];
      }
      barrier(CLK_LOCAL_MEM_FENCE);
      for (int k = 0; k < steps; ++k) {
        sum += stageRows[k * depth] * stageColumns[k * width];
      }
    }
  } else if (tiled) {
    // sumR holds row j + R against columns i .. i + 3. A whole tile's side divides n, so n is
    // even and every pair starts 8 bytes into a row: the 64-bit loads are aligned.
    float4 sum0 = 0.0f, sum1 = 0.0f, sum2 = 0.0f, sum3 = 0.0f;
    for (int k = 2 * part; k < n; k += 2 * SPLIT) {
      const __global float* columnsK = columns + (size_t)k * n;
      const float4 b0 = loadTwoPairs(columnsK);
      const float4 b1 = loadTwoPairs(columnsK + n);
      const float2 a0 = loadPair(rows + k);
      const float2 a1 = loadPair(rows + n + k);
      const float2 a2 = loadPair(rows + 2 * n + k);
      const float2 a3 = loadPair(rows + 3 * n + k);
      sum0 += a0.x * b0 + a0.y * b1;
      sum1 += a1.x * b0 + a1.y * b1;
      sum2 += a2.x * b0 + a2.y * b1;
      sum3 += a3.x * b0 + a3.y * b1;
    }
    // Output q of a tile (column i + q / 4, row j + q % 4) gathers its SPLIT partial sums at
    // shared[(tile * SPLIT + q) * SPLIT], one per part, so that work-item tile * SPLIT + q adds
    // them up with four 4-wide loads. Consecutive work-items then write consecutive rows j,
    // which lie next to each other in c.
    __local float* mine = shared + tile * SPLIT * SPLIT + part;
    mine[0 * SPLIT] = sum0.x;
    mine[1 * SPLIT] = sum1.x;
    mine[2 * SPLIT] = sum2.x;
    mine[3 * SPLIT] = sum3.x;
    mine[4 * SPLIT] = sum0.y;
    mine[5 * SPLIT] = sum1.y;
    mine[6 * SPLIT] = sum2.y;
    mine[7 * SPLIT] = sum3.y;
    mine[8 * SPLIT] = sum0.z;
    mine[9 * SPLIT] = sum1.z;
    mine[10 * SPLIT] = sum2.z;
    mine[11 * SPLIT] = sum3.z;
    mine[12 * SPLIT] = sum0.w;
    mine[13 * SPLIT] = sum1.w;
    mine[14 * SPLIT] = sum2.w;
    mine[15 * SPLIT] = sum3.w;
    barrier(CLK_LOCAL_MEM_FENCE);
    const __local float4* parts = (const __local float4*)(shared + item * SPLIT);
    const float4 four = (parts[0] + parts[1]) + (parts[2] + parts[3]);
    sum = (four.x + four.y) + (four.z + four.w);
    out = (size_t)(i + part / TILE) * n + j + part % TILE;
  } else {
    for (int k = 0; k < n; ++k) {
      sum += rows[k] * columns[(size_t)k * n];
    }
  }
  c[out] = sum;
}

#endif

// For the tests that check the choice on each runtime: report[0] is the path this build took, 1
// for the loops and 0 for the lanes, and report[1] the branch that Multiply takes for order n
// when launched with this launch's local size (one group of it is enough).
__kernel void ReportBranch(__global int* report, const int n) {
  if (get_global_id(0) == 0 && get_global_id(1) == 0) {
    report[0] = CLMB_GROUP_AS_LOOP;
    report[1] = branchOf(n);
  }
}
