// Matrix multiply for cl-matmul-bench: c[i * n + j] is the dot product of row j of a with column i
// of b, all three n x n, row-major. The launch is n x n work-items in groups of any shape l0 x l1
// whose sides divide n. Each group computes l0 * l1 outputs, a block of c (blocks are numbered
// like groups); which work-item computes which output is up to the kernel. With the program's
// inputs, whole numbers 0 to 19, every partial sum is exact, so the order of the sums never
// changes the result.
//
// Two execution models call for two paths, each with its branches; ReportBranch gives the
// branch's number, and the kernel table (tests/e2e/kernel_correctness_test.cpp) checks that each
// case takes the branch that these conditions give. The one table of them, as branchOf tests
// them, items being l0 * l1 and block the group's block (Block: width block.z, depth block.w):
//
//   path   branch            taken where                                  a case, at the defaults
//   loops   1 chunked        block = loopBlock(n):                         n = 256, 256 x 4
//                              block.z % TILE_COLUMNS == 0 &&
//                              block.w % TILE_ROWS == 0 &&
//                              chunkSteps(block) >= CHUNK_MIN
//   loops   2 small tiles    every other block                             n = 3, 3 x 3
//   lanes  11 strips         items >= STRIP_MIN_ITEMS &&                    n = 256, 256 x 4
//                              items % (2 * STRIP_ROWS) == 0 &&
//                              n % (items / STRIP_ROWS) == 0 &&
//                              n % STRIP_ROWS == 0, and !CLMB_STAGE_STRIPS
//   lanes  14 staged strips  the same, and CLMB_STAGE_STRIPS                n = 256, 256 x 4
//   lanes  12 tiled          else block = groupBlock(n):                    n = 20, 4 x 4
//                              block.z % TILE == 0 &&
//                              block.w % TILE == 0
//   lanes  13 plain          every other block                             n = 3, 3 x 3
//
// Each name in the conditions is a tunable or a value derived from them, defined below with its
// reason; ReportBranch writes the ones the conditions read, so that the kernel table derives
// each case's branch from them for any build.
//
// - Work-items as SIMD lanes (GPUs, Rusticl's llvmpipe, Oclgrind): llvmpipe runs 8 work-items
//   as the lanes of a vector, fetches a load's elements lane by lane unless its address is the
//   same for all of them, and pays for local memory and barriers more than its caches cost.
//   Strips: each of the block's first items sums two columns of b against all its rows of a,
//   read at addresses that every lane shares; the other items idle. Staged strips, on devices
//   whose local memory is on chip (CLMB_STAGE_STRIPS: the device has doubles, as Oclgrind and
//   GPUs do and llvmpipe does not), read those rows from stages in local memory that every item
//   helps copy. Tiled: SPLIT items per TILE x TILE tile each sum every SPLIT-th pair of steps of
//   k into a register tile read from global memory (the branch of llvmpipe's groups of 32 on Mesa
//   22), and the partial tiles meet in local memory. Plain: one output per item over all of k.
//
// - Work-groups as loops on one CPU core (PoCL): such a runtime runs a group as a loop over its
//   work-items, so sharing work among them costs more bookkeeping than it saves. The group's
//   first work-item computes the whole block and the others return at once; with no barriers
//   any group shape works. The block is TILE_COLUMNS wide and as deep as the group's share of
//   outputs, where n allows, else the square one: the columns of b are the side that must be
//   copied, their rows lying n floats apart, a page apiece, while the rows of a are read in
//   place. Chunked: k is walked in chunks of up to CHUNK_STEPS steps; each chunk of the block's
//   columns of b is copied once into local memory and used by every register tile of the block.
//   Between chunks the sums wait in local memory, and each tile first asks for its share of the
//   next chunk's rows of b, so that the copy does not stall on them. Small tiles: SMALL_COLUMNS x
//   SMALL_ROWS register tiles over all of k, read in place, and plain dot products where the
//   block's edge cuts a tile short.
//
// Which work-item computes which outputs of a block from column i0 (across) and row j0 (down),
// x being the work-item's index in its group, get_local_id(1) * l0 + get_local_id(0):
//
//   chunked: x = 0 computes the whole block,       small tiles: x = 0 computes the whole block,
//   one strip of TILE_COLUMNS columns after        SMALL_COLUMNS x SMALL_ROWS tiles along j
//   another, TILE_ROWS rows per register tile:     first; a tile the edge cuts short, dot products:
//        i0  strip 0    strip 1                         i0
//     j0  +----------+----------+                    j0  +----+----+----+
//         | tile 0   | tile 0   |                        | 0  | 3  | 6  |
//         +----------+----------+                        +----+----+----+
//         | tile 1   | tile 1   |                        | 1  | 4  | 7  |
//         +----------+----------+                        +----+----+----+
//         | ...      | ...      |                        | 2  | 5  | 8  |
//
//   strips: x sums columns 2x and 2x + 1 over      tiled: tile t = x / SPLIT, tiles along i
//   the block's STRIP_ROWS rows; w = items /       first; each of its items sums the whole tile
//   (2 * STRIP_ROWS) - 1, items past w sum none:   over its part x % SPLIT of k, then x = t *
//        i0                                        SPLIT + q adds up output q [TILE = 4]:
//     j0  | 0 0 | 1 1 | .. | w w |                       i0               q: 0  4  8 12
//         | 0 0 | 1 1 | .. | w w |                    j0  | t = 0 | t = 1 |    1  5  9 13
//         | ... | ... | .. | ... |                        | ...   | ...   |    2  6 10 14
//                                                                             3  7 11 15
//   plain: x computes one output, column i0 + x % width, row j0 + x / width (width = block.z):
//        i0
//     j0  | 0     | 1         | .. | width - 1     |
//         | width | width + 1 | .. | 2 * width - 1 |
//
// The path follows from what the compiler defines: one that targets the CPU directly, as PoCL's
// does, defines the CPU's architecture macro (__x86_64__ and the like) and gets the loops path;
// compilers that emit SPIR (Rusticl's, Oclgrind's) or GPU code define none and get the lanes
// path. -DCLMB_GROUP_AS_LOOP=1 or =0 forces one path, and ReportBranch tells which a build took
// and which branch of it a launch takes.
//
// The multiply-adds are written a * b + c, which the compiler fuses into one FMA (FP_CONTRACT is
// on by default): PoCL emits the same instructions as for fma(). fma() itself is a call into
// libclc on Rusticl, which llvmpipe runs slowly, and upstream libclc 22 (Debian unstable)
// implements it with a function that only Mesa's own libclc defines, so Mesa 26 cannot link a
// kernel that calls it.

#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__) || \
    defined(__powerpc64__) || defined(__riscv)
#define CLMB_TARGETS_CPU 1
#else
#define CLMB_TARGETS_CPU 0
#endif
#ifndef CLMB_GROUP_AS_LOOP
#define CLMB_GROUP_AS_LOOP CLMB_TARGETS_CPU
#endif

// Local memory of one group in floats: 32 KiB, the least that a full-profile device offers, and
// so the most that either path declares.
#define LOCAL_FLOATS 8192

// The vector type of width floats (VECTOR(float, 4) is float4), and its load and reinterpreting
// cast: the types follow from the widths that name them. A width is pasted as written, so it
// must be a number, not an expression.
#define PASTE(a, b) a##b
#define VECTOR(type, width) PASTE(type, width)
#define VLOAD(width) PASTE(vload, width)
#define AS_VECTOR(type, width) AS_VECTOR_NAMED(VECTOR(type, width))
#define AS_VECTOR_NAMED(vector) PASTE(as_, vector)

// A block of c: its first column i, first row j, width and depth, as x, y, z and w. An int4, not
// a struct of four ints: with the struct, PoCL's code for the chunked branch's register tiles
// took other registers and longer encodings, and ran about 5 % slower at n = 2048.
typedef int4 Block;

// The work-items of a group, and the group's index, numbered as the blocks are.
static int groupItems(void) {
  return (int)(get_local_size(0) * get_local_size(1));
}
static int groupIndex(void) {
  return (int)(get_group_id(1) * get_num_groups(0) + get_group_id(0));
}

// The group's block of c, the group's shape made as square as the divisors allow: factors of two
// move from l0 to l1 while the block stays at least as wide as deep and its depth still divides
// n; its width l0 / f divides n because l0 does. Blocks are numbered like groups, so each group
// takes a different one: there are (n / width) * (n / depth) of both.
static Block groupBlock(const int n) {
  const int l0 = (int)get_local_size(0);
  const int l1 = (int)get_local_size(1);
  int f = 1;
  while (l0 % (2 * f) == 0 && n % (2 * f * l1) == 0 && l0 / (2 * f) >= 2 * f * l1) {
    f *= 2;
  }
  const int width = l0 / f;
  const int depth = l1 * f;
  const int group = groupIndex();
  return (Block)((group % (n / width)) * width, (group / (n / width)) * depth, width, depth);
}

#if CLMB_GROUP_AS_LOOP

// The tunables, each overridable with -D. A register tile holds TILE_ROWS * TILE_VECTORS vectors
// of sums, plus per step TILE_VECTORS loads of b and a broadcast of a: TILE_REGISTERS vector
// registers, which should fit in the CPU's (32 on AVX-512; more sums than registers spill to the
// stack).
#ifndef VECTOR_FLOATS
#define VECTOR_FLOATS 16  // floats per vector of the register tile [16: a 64-byte cache line]
#endif
#ifndef TILE_ROWS
#define TILE_ROWS 8  // rows of a (outputs along j) per register tile
#endif
#ifndef TILE_VECTORS
#define TILE_VECTORS 2  // vectors of columns of b (outputs along i) per register tile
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
#define SMALL_VECTORS 2  // vectors of SMALL_VECTOR_FLOATS columns of b per small tile
#endif

// The small tiles' vectors hold half as many floats [8].
#if VECTOR_FLOATS == 16
#define SMALL_VECTOR_FLOATS 8
#elif VECTOR_FLOATS == 8
#define SMALL_VECTOR_FLOATS 4
#elif VECTOR_FLOATS == 4
#define SMALL_VECTOR_FLOATS 2
#else
#error "VECTOR_FLOATS must be 4, 8 or 16: the small tiles' vectors are half as wide"
#endif
#if CHUNK_MIN < 1
#error "CHUNK_MIN must be at least 1: a chunk of no steps never ends"
#endif

typedef VECTOR(float, VECTOR_FLOATS) tileVector;
typedef VECTOR(float, SMALL_VECTOR_FLOATS) smallVector;
#define TILE_COLUMNS (VECTOR_FLOATS * TILE_VECTORS)          // a register tile's width [32]
#define SMALL_COLUMNS (SMALL_VECTOR_FLOATS * SMALL_VECTORS)  // a small tile's width [16]
#define TILE_REGISTERS (TILE_ROWS * TILE_VECTORS + TILE_VECTORS + 1)  // [16 + 2 + 1]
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

// The group's block of c: one register tile wide and as deep as the group's share of outputs,
// where n allows. A narrow, deep block packs few columns of b, the strided side, and reuses them
// over many rows of a, which are read in place; else the block is groupBlock's. Consecutive
// groups, which PoCL runs on one thread, take the blocks along i and share their rows of a.
static Block loopBlock(const int n) {
  const int items = groupItems();
  const int depth = items / TILE_COLUMNS;
  if (items % TILE_COLUMNS != 0 || n % TILE_COLUMNS != 0 || depth % TILE_ROWS != 0 ||
      n % depth != 0) {
    return groupBlock(n);
  }
  const int group = groupIndex();
  const int across = n / TILE_COLUMNS;
  return (Block)((group % across) * TILE_COLUMNS, (group / across) * depth, TILE_COLUMNS, depth);
}

// Steps of k per chunk for a block: as many as fit in local memory beside the block's sums.
static int chunkSteps(const Block block) {
  return min(CHUNK_STEPS, (LOOPS_LOCAL_FLOATS - block.z * block.w) / block.z);
}

#define BRANCH_CHUNKED 1      // whole register tiles, k in chunks through local memory
#define BRANCH_SMALL_TILES 2  // small tiles over all of k, plain dot products at the block's edge

// The branch that Multiply takes for order n at this launch's local size.
static int branchOf(const int n) {
  const Block block = loopBlock(n);
  return block.z % TILE_COLUMNS == 0 && block.w % TILE_ROWS == 0 && chunkSteps(block) >= CHUNK_MIN
             ? BRANCH_CHUNKED
             : BRANCH_SMALL_TILES;
}

// One step k of a register tile of `rows` rows of a, n floats apart from row, by `vectors`
// vectors of `type` of columns of b, the v-th of them `column`, an expression in v: per step,
// `vectors` loads of b, `rows` broadcasts of a and rows * vectors multiply-adds, one vector
// register each [for the chunked tiles 2 loads of 16 floats, 8 broadcasts and 16 multiply-adds,
// one 512-bit register each on CPUs that have them]. The chunked branch's tiles and the small tiles
// differ only in where their columns of b lie, so this body is written once for both.
#define TILE_STEP(type, rows, vectors, acc, row, n, k, column) \
  do {                                                         \
    type columns[vectors];                                     \
    _Pragma("unroll") for (int v = 0; v < (vectors); ++v) {    \
      columns[v] = (column);                                   \
    }                                                          \
    _Pragma("unroll") for (int r = 0; r < (rows); ++r) {       \
      const type x = (type)((row)[(size_t)r * (n) + (k)]);     \
      _Pragma("unroll") for (int v = 0; v < (vectors); ++v) {  \
        acc[r][v] += x * columns[v];                           \
      }                                                        \
    }                                                          \
  } while (0)

// TILE_ROWS rows of a from row j0 against a strip's TILE_COLUMNS packed columns of b, over
// steps of k from k0. The register tile is kept in sums between chunks: row r, vector v at
// sums[r * TILE_VECTORS + v].
static void multiplyChunkTile(__global const float* a, const int n, const int j0, const int k0,
                              const int steps, __local tileVector* sums,
                              __local const tileVector* packed) {
  tileVector acc[TILE_ROWS][TILE_VECTORS];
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
    TILE_STEP(tileVector, TILE_ROWS, TILE_VECTORS, acc, rows, n, k, packed[k * TILE_VECTORS + v]);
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
// block's sums, strip t's row r at sums[(t * depth + r) * TILE_VECTORS], and the chunk of b, strip
// t's step k at packed[(t * chunk + k) * TILE_VECTORS]: each strip of TILE_COLUMNS columns is
// copied once per chunk and then used by every row of the block.
static void multiplyBlock(__global const float* a, __global const float* b, __global float* c,
                          const int n, const int i0, const int j0, const int width, const int depth,
                          const int chunk, __local tileVector* sums, __local tileVector* packed) {
  const int strips = width / TILE_COLUMNS;
  for (int x = 0; x < strips * depth * TILE_VECTORS; ++x) {
    sums[x] = 0.0f;
  }
  for (int k0 = 0; k0 < n; k0 += chunk) {
    const int steps = min(chunk, n - k0);
    for (int t = 0; t < strips; ++t) {
      const __global float* bk = b + (size_t)k0 * n + i0 + t * TILE_COLUMNS;
      __local tileVector* strip = packed + t * chunk * TILE_VECTORS;
      for (int k = 0; k < steps; ++k, bk += n) {
#pragma unroll
        for (int v = 0; v < TILE_VECTORS; ++v) {
          strip[k * TILE_VECTORS + v] = VLOAD(VECTOR_FLOATS)(v, bk);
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
  // Float r * TILE_COLUMNS + ii of a strip's sums is row j0 + r against the strip's column
  // ii; c runs along j.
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
  smallVector acc[SMALL_ROWS][SMALL_VECTORS];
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
    TILE_STEP(smallVector, SMALL_ROWS, SMALL_VECTORS, acc, rows, n, k,
              VLOAD(SMALL_VECTOR_FLOATS)(v, bk));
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
  __local tileVector scratch[LOOPS_LOCAL_FLOATS / VECTOR_FLOATS];
  if (get_local_id(0) != 0 || get_local_id(1) != 0) {
    return;
  }

  const Block block = loopBlock(n);
  if (branchOf(n) == BRANCH_CHUNKED) {
    multiplyBlock(a, b, c, n, block.x, block.y, block.z, block.w, chunkSteps(block), scratch,
                  scratch + block.z * block.w / VECTOR_FLOATS);
    return;
  }

  // Tiles run along j first, so that consecutive tiles share their columns of b.
  const int tilesI = (block.z + SMALL_COLUMNS - 1) / SMALL_COLUMNS;
  const int tilesJ = (block.w + SMALL_ROWS - 1) / SMALL_ROWS;
  for (int tile = 0; tile < tilesI * tilesJ; ++tile) {
    const int tileI = (tile / tilesJ) * SMALL_COLUMNS;
    const int tileJ = (tile % tilesJ) * SMALL_ROWS;
    const int countI = min(SMALL_COLUMNS, block.z - tileI);
    const int countJ = min(SMALL_ROWS, block.w - tileJ);
    if (countI == SMALL_COLUMNS && countJ == SMALL_ROWS) {
      multiplySmallTile(a, b, c, n, block.x + tileI, block.y + tileJ);
    } else {
      multiplyEdgeTile(a, b, c, n, block.x + tileI, block.y + tileJ, countI, countJ);
    }
  }
}

#else

// Lanes path: see the opening comment. llvmpipe compiles the whole kernel at its first launch,
// branches it never takes included, so the code stays small.

// Outputs per side of a work-item's register tile: fixed, not a tunable, as a row of the tile is
// one vector loaded as two pairs of floats and stored component by component.
#define TILE 4
#define TILE_PAIRS 2         // TILE / 2, written out so that it can name a vector type
typedef VECTOR(float, TILE) tileRow;
#define SPLIT (TILE * TILE)  // work-items per tile, each taking every SPLIT-th pair of steps of k

// Where large groups read their strips of a: 1 from stages in local memory, for devices whose
// local memory is on chip (GPUs, and Oclgrind, which counts the traffic), 0 straight from global
// memory, for llvmpipe, whose local memory and barriers cost more than its caches (staged strips
// ran at a quarter of the speed there). No macro names the device: llvmpipe and a GPU both
// compile to SPIR or their own code, and both allow groups of 1024. What sets llvmpipe apart
// from the others here is that it has no doubles (Mesa 22.3 to 26.2 define no cl_khr_fp64),
// where Oclgrind and the GPUs of NVIDIA and AMD have them; so a device without doubles reads
// its strips in place, and ReportBranch says which a build chose.
#ifndef CLMB_STAGE_STRIPS
#if defined(cl_khr_fp64) || defined(__opencl_c_fp64)
#define CLMB_STAGE_STRIPS 1
#else
#define CLMB_STAGE_STRIPS 0
#endif
#endif
#ifndef STRIP_ROWS
// Rows of a block of strips, each a register of every column pair's work-item; staged, 16
// keeps b's share of global traffic at 4 / 16 bytes per multiply-add.
#define STRIP_ROWS (CLMB_STAGE_STRIPS ? 16 : 8)
#endif
#ifndef STRIP_LANES
#define STRIP_LANES 8  // the fewest column-pair items worth strips: one of llvmpipe's 8-lane rows
#endif
// The smallest group that takes strips [128, staged 256]; smaller groups take register tiles.
#define STRIP_MIN_ITEMS (2 * STRIP_LANES * STRIP_ROWS)
#ifndef STAGE_K
#define STAGE_K 64  // steps of k per stage of a strip's rows in local memory [4 KiB of 16 rows]
#endif
#if STAGE_K % 2 != 0
#error "stages are copied in pairs of floats: STAGE_K must be even"
#endif

#ifndef ROUND_TILES
#define ROUND_TILES 16  // tiles whose partial sums meet in local memory at once
#endif

// Local memory: a stage of the strips' rows, or a round of partial tiles, whichever is larger.
#define STAGE_FLOATS (CLMB_STAGE_STRIPS ? STRIP_ROWS * STAGE_K : 0)
#define ROUND_FLOATS (ROUND_TILES * SPLIT * SPLIT)
#define LANES_FLOATS (STAGE_FLOATS > ROUND_FLOATS ? STAGE_FLOATS : ROUND_FLOATS)
#if LANES_FLOATS > LOCAL_FLOATS
#error "a stage of strips or a round of partial tiles outgrows the local memory of every device"
#endif

// Embedded-profile devices need not have 64-bit integers; there, and when built with
// -DCLMB_PAIRS_AS_ULONG=0, pairs of floats are loaded as floats. Through ulong, llvmpipe fetches
// half as many elements lane by lane; a and b are never written, so reading them so is safe.
#ifndef CLMB_PAIRS_AS_ULONG
#if defined(__EMBEDDED_PROFILE__) && !defined(cles_khr_int64)
#define CLMB_PAIRS_AS_ULONG 0
#else
#define CLMB_PAIRS_AS_ULONG 1
#endif
#endif

// p[0] and p[1], or a tile row's TILE floats p[0] .. p[TILE - 1] as pairs, where p is 8-byte
// aligned.
#if CLMB_PAIRS_AS_ULONG
#define LOAD_PAIR(p) as_float2(*(const __global ulong*)(p))
#define LOAD_TILE_ROW(p) AS_VECTOR(float, TILE)(VLOAD(TILE_PAIRS)(0, (const __global ulong*)(p)))
#else
#define LOAD_PAIR(p) vload2(0, p)
#define LOAD_TILE_ROW(p) VLOAD(TILE)(0, p)
#endif

// The branches, numbered as the table at the top of the file gives them.
#define BRANCH_STRIPS 11         // column pairs against strips of rows of a read in place
#define BRANCH_TILED 12          // TILE x TILE register tiles, k split among SPLIT items
#define BRANCH_PLAIN 13          // one output per item over all of k
#define BRANCH_STAGED_STRIPS 14  // strips whose rows go through stages in local memory
#define STRIPS_BRANCH (CLMB_STAGE_STRIPS ? BRANCH_STAGED_STRIPS : BRANCH_STRIPS)

// The branch that Multiply takes for order n at this launch's local size. The strips' block,
// stripWidth = items / STRIP_ROWS columns, is whole column pairs and divides n.
static int branchOf(const int n) {
  const int items = groupItems();
  const int stripWidth = items / STRIP_ROWS;
  if (items >= STRIP_MIN_ITEMS && items % (2 * STRIP_ROWS) == 0 && n % stripWidth == 0 &&
      n % STRIP_ROWS == 0) {
    return STRIPS_BRANCH;
  }
  const Block block = groupBlock(n);
  return block.z % TILE == 0 && block.w % TILE == 0 ? BRANCH_TILED : BRANCH_PLAIN;
}

__kernel void Multiply(__global const float* a, __global const float* b, __global float* c,
                       const int n) {
  __local float shared[LANES_FLOATS];

  const int items = groupItems();
  const int item = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0));
  const int branch = branchOf(n);
  const int part = item % SPLIT;
  const int tile = item / SPLIT;

  if (branch == STRIPS_BRANCH) {
    // Work-item x < stripWidth / 2 sums columns 2x and 2x + 1 against all the rows, which every
    // such item reads at the same address: llvmpipe then loads each float of a once for all its
    // lanes, where it fetches b's lane by lane. The address follows from group ids and sizes
    // alone; derived from groupBlock's loop instead, it is fetched lane by lane (measured: a
    // third slower). The other work-items only help copy stages.
    const int stripWidth = items / STRIP_ROWS;
    const int across = n / stripWidth;
    const int group = groupIndex();
    const int i = (group % across) * stripWidth + 2 * item;
    const __global float* columns = b + i;
    const __global float* stripRows = a + (size_t)(group / across) * STRIP_ROWS * n;
    float2 sum[STRIP_ROWS];
#pragma unroll
    for (int r = 0; r < STRIP_ROWS; ++r) {
      sum[r] = 0.0f;
    }
#if CLMB_STAGE_STRIPS
    // Row r of the strip, step k of the stage, at shared[r * STAGE_K + k].
    for (int k0 = 0; k0 < n; k0 += STAGE_K) {
      const int steps = min(STAGE_K, n - k0);
      barrier(CLK_LOCAL_MEM_FENCE);
      // Pairs walk the whole stage, those past its steps skipped, so that row and step come
      // from a constant divisor: dividing by steps kept NVIDIA's targets above 64 registers.
      for (int p = 2 * item; p < STRIP_ROWS * STAGE_K; p += 2 * items) {
        const int k = p % STAGE_K;
        if (k < steps) {
          vstore2(LOAD_PAIR(stripRows + (size_t)(p / STAGE_K) * n + k0 + k), 0, shared + p);
        }
      }
      barrier(CLK_LOCAL_MEM_FENCE);
      if (item < stripWidth / 2) {
        for (int k = 0; k < steps; ++k) {
          const float2 pair = LOAD_PAIR(columns + (size_t)(k0 + k) * n);
#pragma unroll
          for (int r = 0; r < STRIP_ROWS; ++r) {
            sum[r] += shared[r * STAGE_K + k] * pair;
          }
        }
      }
    }
#else
    if (item >= stripWidth / 2) {
      return;
    }
    // Pairs of steps of k: one 64-bit load of each row of a per pair (the block's width is even
    // and divides n, so n is even and the pairs are aligned).
    for (int k = 0; k < n; k += 2) {
      const float2 pair0 = LOAD_PAIR(columns + (size_t)k * n);
      const float2 pair1 = LOAD_PAIR(columns + (size_t)(k + 1) * n);
#pragma unroll
      for (int r = 0; r < STRIP_ROWS; ++r) {
        const float2 x = LOAD_PAIR(stripRows + (size_t)r * n + k);
        sum[r] += x.x * pair0 + x.y * pair1;
      }
    }
#endif
    if (item < stripWidth / 2) {
      __global float* out = c + (size_t)i * n + (group / across) * STRIP_ROWS;
#pragma unroll
      for (int r = 0; r < STRIP_ROWS; ++r) {
        out[r] = sum[r].x;
        out[n + r] = sum[r].y;
      }
    }
    return;
  }

  const Block block = groupBlock(n);
  // The first column i and row j of the work-item's tile, or of its one output.
  const bool plain = branch == BRANCH_PLAIN;
  const int tilesAcross = block.z / TILE;
  const int i = block.x + (plain ? item % block.z : (tile % tilesAcross) * TILE);
  const int j = block.y + (plain ? item / block.z : (tile / tilesAcross) * TILE);
  const __global float* rows = a + (size_t)j * n;
  const __global float* columns = b + i;
  if (plain) {
    float sum = 0.0f;
    for (int k = 0; k < n; ++k) {
      sum += rows[k] * columns[(size_t)k * n];
    }
    c[(size_t)i * n + j] = sum;
    return;
  }

  // sum[r] holds row j + r against columns i .. i + TILE - 1 over this part's pairs of steps of
  // k. A whole tile's side divides n, so n is even and every pair starts 8 bytes into a row: the
  // pairs are aligned.
  tileRow sum[TILE];
#pragma unroll
  for (int r = 0; r < TILE; ++r) {
    sum[r] = 0.0f;
  }
  for (int k = 2 * part; k < n; k += 2 * SPLIT) {
    const __global float* columnsK = columns + (size_t)k * n;
    const tileRow b0 = LOAD_TILE_ROW(columnsK);
    const tileRow b1 = LOAD_TILE_ROW(columnsK + n);
    float2 x[TILE];
#pragma unroll
    for (int r = 0; r < TILE; ++r) {
      x[r] = LOAD_PAIR(rows + r * n + k);
    }
#pragma unroll
    for (int r = 0; r < TILE; ++r) {
      sum[r] += x[r].x * b0 + x[r].y * b1;
    }
  }

  // Output q of a tile (column i + q / TILE, row j + q % TILE) gathers its SPLIT partial sums
  // at shared[(tile * SPLIT + q) * SPLIT], one per part, so that work-item tile * SPLIT + q adds
  // them up and consecutive work-items write consecutive rows j, next to each other in c. The
  // tiles take turns, ROUND_TILES at once, as many as local memory holds.
  __global float* out = c + (size_t)(i + part / TILE) * n + j + part % TILE;
  const int tiles = items / SPLIT;
  for (int first = 0; first < tiles; first += ROUND_TILES) {
    const bool mine = tile >= first && tile < first + ROUND_TILES;
    barrier(CLK_LOCAL_MEM_FENCE);
    if (mine) {
      // Component by component: reading sum's floats through a pointer made llvmpipe (Mesa
      // 22.3) keep the whole tile in memory, at a third of the speed.
      __local float* partial = shared + (tile - first) * SPLIT * SPLIT + part;
#pragma unroll
      for (int r = 0; r < TILE; ++r) {
        partial[r * SPLIT] = sum[r].x;
        partial[(TILE + r) * SPLIT] = sum[r].y;
        partial[(2 * TILE + r) * SPLIT] = sum[r].z;
        partial[(3 * TILE + r) * SPLIT] = sum[r].w;
      }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (mine) {
      const __local tileRow* parts =
          (const __local tileRow*)(shared + (item - first * SPLIT) * SPLIT);
      tileRow total = 0.0f;
#pragma unroll
      for (int v = 0; v < SPLIT / TILE; ++v) {
        total += parts[v];
      }
      *out = (total.x + total.y) + (total.z + total.w);
    }
  }
}

#endif

// For the kernel table, which checks the choice on each runtime, 8 ints: report[0] is
// the path this build took, 1 for the loops and 0 for the lanes; report[1] the branch that
// Multiply takes for order n when launched with this launch's local size (one group of it is
// enough); report[2] 1 where the lanes path stages its strips; and report[3] .. report[7] the
// values that the path's conditions in the table at the top read: on the loops path
// TILE_COLUMNS, TILE_ROWS, CHUNK_STEPS, CHUNK_MIN and LOOPS_LOCAL_FLOATS, on the lanes path
// TILE, STRIP_ROWS and STRIP_MIN_ITEMS, then zeros.
__kernel void ReportBranch(__global int* report, const int n) {
  if (get_global_id(0) == 0 && get_global_id(1) == 0) {
    report[0] = CLMB_GROUP_AS_LOOP;
    report[1] = branchOf(n);
#if CLMB_GROUP_AS_LOOP
    report[2] = 0;
    report[3] = TILE_COLUMNS;
    report[4] = TILE_ROWS;
    report[5] = CHUNK_STEPS;
    report[6] = CHUNK_MIN;
    report[7] = LOOPS_LOCAL_FLOATS;
#else
    report[2] = CLMB_STAGE_STRIPS;
    report[3] = TILE;
    report[4] = STRIP_ROWS;
    report[5] = STRIP_MIN_ITEMS;
    report[6] = 0;
    report[7] = 0;
#endif
  }
}
