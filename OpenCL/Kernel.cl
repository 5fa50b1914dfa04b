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
//   lanes  15 staged tiles   CLMB_STAGE_STRIPS, block = groupBlock(n):      n = 256, 256 x 4
//                              block.z % STAGED_COLUMNS == 0 &&
//                              block.w % STAGED_ROWS == 0 &&
//                              block.z + block.w <= STAGED_SIDES &&
//                              n % STAGED_K == 0 &&
//                              (block.z + block.w) *
//                                (STAGED_K / STAGED_PIECE) <= items
//   lanes  11 strips         !CLMB_STAGE_STRIPS, items >= STRIP_MIN_ITEMS && n = 256, 256 x 4
//                              items % (2 * STRIP_ROWS) == 0 &&
//                              n % (items / STRIP_ROWS) == 0 &&
//                              n % STRIP_ROWS == 0
//   lanes  12 tiled          else block = groupBlock(n):                    n = 20, 4 x 4
//                              block.z % TILE == 0 &&
//                              block.w % TILE == 0
//   lanes  13 plain          every other block                             n = 3, 3 x 3
//
// Each name in the conditions is a tunable or a value derived from them, defined below with its
// reason; ReportBranch writes the ones the conditions read, so that the kernel table derives
// each case's branch from them for any build.
//
// - Work-items as SIMD lanes (GPUs, Rusticl's llvmpipe, Oclgrind): a GPU issues each instruction
//   for a warp of 32 or 64 items, so a group runs as long as its busiest warp; llvmpipe runs 8
//   work-items as the lanes of a vector, fetches a load's elements lane by lane unless its
//   address is the same for all of them, and pays for local memory and barriers more than its
//   caches cost. Which of the two a build is for, CLMB_STAGE_STRIPS, follows from the compiler's
//   macros (below). Staged tiles, for GPUs: every item helps copy a stage of STAGED_K steps of
//   the block's rows of a and columns of b into local memory, one piece each, then the
//   STAGED_SPLIT items of each STAGED_ROWS x STAGED_COLUMNS register tile each take one step of
//   the stage, so that every warp multiply-adds alike; the partial tiles meet in local memory.
//   Strips, for llvmpipe: each of the block's first items sums two columns of b against all its
//   rows of a, read at addresses that every lane shares; the other items idle. Tiled: SPLIT
//   items per TILE x TILE tile each sum every SPLIT-th pair of steps of k into a register tile
//   read from global memory (the branch of llvmpipe's groups of 32 on Mesa 22), and the partial
//   tiles meet in local memory. Plain: one output per item over all of k.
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
//   staged tiles: tile t = x / STAGED_SPLIT, tiles along i first; each of its items sums the
//   tile over step x % STAGED_SPLIT of each STAGED_SPLIT steps of k, then x = t * STAGED_SPLIT
//   + o adds up output o, a column of the tile after another [4 x 8 tile, 32 items]:
//        i0                                      o:  0  4  8 .. 28
//     j0  | t = 0 (8 columns, 4 rows) | t = 1 |      1  5  9 .. 29
//         | ...                       | ...   |      2  6 10 .. 30
//                                                    3  7 11 .. 31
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
// On the lanes path the compiler's macros also tell a GPU from llvmpipe (CLMB_STAGE_STRIPS, 1
// for the staged tiles, 0 for the strips), as probed with #error lines (scripts/lib/gpu_probe.sh
// for the GPU compilers, the program's own build on this machine's runtimes): Intel's ocloc
// defines __SPIR__ for every generation, those without doubles (icllp, tgllp, dg1, acm-g10) as
// well as bdw, skl and pvc; clang defines __NVPTX__ for NVIDIA's targets and __AMDGCN__ for
// AMD's; Oclgrind 21.10 defines __SPIR__; Rusticl on Mesa 22.3 compiles for llvmpipe with
// __SPIR64__ and none of those three (Mesa 25 and 26 were not probed: a Mesa that defined
// __SPIR__ would give llvmpipe the staged build, at a quarter of its speed, and the rusticl
// step's BuildWithoutOptionsTakesPromisedPath would fail). Doubles are no guide: Intel's Gen11,
// Gen12 and Arc have none. An embedded-profile device guarantees only 1 KiB of local memory, too
// little for a stage, and is never staged; its build declares 1 KiB.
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
#define VSTORE(width) PASTE(vstore, width)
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

// Whether the build stages its inputs in local memory, 1 for GPUs (and Oclgrind, which counts
// what a GPU would do), 0 for llvmpipe, whose local memory and barriers cost more than its caches
// (staged strips ran at a quarter of the speed there); the opening comment gives the macros that
// tell them apart. A staged build's large groups take staged tiles and it has no strips; an
// unstaged build's take strips read in place and it has no staged tiles, so that neither
// compiles a branch it cannot take.
#ifndef CLMB_STAGE_STRIPS
#if !defined(__EMBEDDED_PROFILE__) && \
    (defined(__SPIR__) || defined(__NVPTX__) || defined(__AMDGCN__))
#define CLMB_STAGE_STRIPS 1
#else
#define CLMB_STAGE_STRIPS 0
#endif
#endif
#ifndef STRIP_ROWS
#define STRIP_ROWS 8  // rows of a block of strips, each a register of every column pair's item
#endif
#ifndef STRIP_LANES
#define STRIP_LANES 8  // the fewest column-pair items worth strips: one of llvmpipe's 8-lane rows
#endif
// The smallest group that takes strips [128]; smaller groups take register tiles.
#define STRIP_MIN_ITEMS (2 * STRIP_LANES * STRIP_ROWS)
// Staged tiles: a register tile of STAGED_ROWS rows of a by STAGED_COLUMNS columns of b is
// shared by its STAGED_SPLIT items, each summing every STAGED_SPLIT-th step of k, so that every
// warp of 32 or 64 items multiply-adds alike. Per step an item loads STAGED_ROWS + STAGED_COLUMNS
// floats from local memory for STAGED_SPLIT multiply-adds, and adding up a tile's partial sums
// loads STAGED_SPLIT floats per output, over n multiply-adds: 12 / 32 + 32 / 256 floats, 2 bytes,
// per multiply-add at n = 256. Fixed, not tunables: the loads are written for a 4 x 8 tile.
#define STAGED_ROWS 4
#define STAGED_COLUMNS 8
#define STAGED_SPLIT (STAGED_ROWS * STAGED_COLUMNS)
#ifndef STAGED_K
// Steps of k per stage, a multiple of STAGED_SPLIT: one step per item. Two would halve the
// barriers, but Intel's compiler then holds both steps' loads at once and spills on pvc (SIMD32).
#define STAGED_K 32
#endif
#if STAGED_K % STAGED_SPLIT != 0
#error "each item takes the same steps of every stage: STAGED_K must be a multiple of 32"
#endif
#ifndef STAGED_SIDES
#define STAGED_SIDES 64  // width + depth of the largest staged block [32 x 32: 1024 items]
#endif
#define STAGED_PIECE 4  // floats per piece of a stage that one item copies
#define STAGED_PAD 4    // floats after each staged step of b, so that steps start in other banks
// A stage: the block's rows of a, depth x STAGED_K floats, then its columns of b, STAGED_K x
// (width + STAGED_PAD).
#define STAGED_FLOATS ((STAGED_SIDES + STAGED_PAD) * STAGED_K)
// A tile's partial sums, one row of STAGED_SPLIT outputs per part, a float more per row so that
// the parts write, and the outputs read, in different banks.
#define STAGED_PARTIAL_STRIDE (STAGED_SPLIT + 1)
#define STAGED_TILE_PARTIALS (STAGED_SPLIT * STAGED_PARTIAL_STRIDE)
#ifndef STAGED_ROUND_TILES
// Tiles whose partial sums meet in local memory at once: 4 take 16.5 KiB, a stage 8.5; 2, what
// a stage's memory holds, gave a 1024-item group 16 rounds, whose barriers took the warp model's
// multiply-adds per lane slot below 0.17 (0.164).
#define STAGED_ROUND_TILES 4
#endif
#define STAGED_ROUND_FLOATS (STAGED_ROUND_TILES * STAGED_TILE_PARTIALS)
#define STAGED_LOCAL_FLOATS \
  (STAGED_FLOATS > STAGED_ROUND_FLOATS ? STAGED_FLOATS : STAGED_ROUND_FLOATS)

// Local memory: in a staged build a stage or a round of partial tiles, whichever is larger, and
// the tiled branch's rounds fit in it; else a round of the tiled branch's partial tiles, of one
// tile on an embedded-profile device (1 KiB).
#if CLMB_STAGE_STRIPS
#ifndef ROUND_TILES
#define ROUND_TILES (STAGED_LOCAL_FLOATS / (SPLIT * SPLIT))
#endif
#if ROUND_TILES * SPLIT * SPLIT > STAGED_LOCAL_FLOATS || STAGED_ROUND_TILES < 1
#error "a round of partial tiles must fit in a stage's local memory"
#endif
#define LANES_FLOATS STAGED_LOCAL_FLOATS
#else
#ifndef ROUND_TILES
#if defined(__EMBEDDED_PROFILE__)
#define ROUND_TILES 1
#else
#define ROUND_TILES 16  // tiles whose partial sums meet in local memory at once
#endif
#endif
#define LANES_FLOATS (ROUND_TILES * SPLIT * SPLIT)
#endif
#if LANES_FLOATS > LOCAL_FLOATS
#error "a stage or a round of partial tiles outgrows the local memory of every device"
#endif
#if defined(__EMBEDDED_PROFILE__) && LANES_FLOATS > 256
#error "an embedded-profile device guarantees 1 KiB of local memory, 256 floats"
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
#define BRANCH_STRIPS 11        // column pairs against strips of rows of a read in place
#define BRANCH_TILED 12         // TILE x TILE register tiles, k split among SPLIT items
#define BRANCH_PLAIN 13         // one output per item over all of k
#define BRANCH_STAGED_TILES 15  // register tiles whose rows and columns go through local memory

#if CLMB_STAGE_STRIPS
// Whether the group's block takes staged tiles: whole tiles, within the stage's memory, whole
// stages along k, and at most one piece of a stage per item.
static bool takesStagedTiles(const int n, const Block block) {
  return block.z % STAGED_COLUMNS == 0 && block.w % STAGED_ROWS == 0 &&
         block.z + block.w <= STAGED_SIDES && n % STAGED_K == 0 &&
         (block.z + block.w) * (STAGED_K / STAGED_PIECE) <= block.z * block.w;
}
#endif

// The branch of the group's block, where the launch takes no strips.
static int blockBranch(const int n, const Block block) {
#if CLMB_STAGE_STRIPS
  if (takesStagedTiles(n, block)) {
    return BRANCH_STAGED_TILES;
  }
#endif
  return block.z % TILE == 0 && block.w % TILE == 0 ? BRANCH_TILED : BRANCH_PLAIN;
}

// The branch that Multiply takes for order n at this launch's local size. The strips' block,
// stripWidth = items / STRIP_ROWS columns, is whole column pairs and divides n.
static int branchOf(const int n) {
#if !CLMB_STAGE_STRIPS
  const int items = groupItems();
  const int stripWidth = items / STRIP_ROWS;
  if (items >= STRIP_MIN_ITEMS && items % (2 * STRIP_ROWS) == 0 && n % stripWidth == 0 &&
      n % STRIP_ROWS == 0) {
    return BRANCH_STRIPS;
  }
#endif
  return blockBranch(n, groupBlock(n));
}

#if CLMB_STAGE_STRIPS
// The group's block in staged tiles (see the opening comment): item tile * STAGED_SPLIT + part
// sums its tile over steps part and part + STAGED_SPLIT .. of each stage.
static void multiplyStagedTiles(__global const float* a, __global const float* b, __global float* c,
                                const int n, const Block block, __local float* shared) {
  const int items = groupItems();
  const int item = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0));
  const int part = item % STAGED_SPLIT;
  const int tile = item / STAGED_SPLIT;
  const int tileI = tile % (block.z / STAGED_COLUMNS) * STAGED_COLUMNS;
  const int tileJ = tile / (block.z / STAGED_COLUMNS) * STAGED_ROWS;
  // Row r of the block's rows of a at shared[r * STAGED_K + k], step k of its columns of b at
  // stageB[k * strideB + column].
  const int strideB = block.z + STAGED_PAD;
  __local float* stageB = shared + block.w * STAGED_K;
  // Item x copies piece x of each stage, if there is one: STAGED_PIECE floats along k of a row
  // of a, or along i of a step of b. Its source moves on by a stage each time, its destination
  // stays.
  const int piecesA = block.w * (STAGED_K / STAGED_PIECE);
  const int piecesAcross = block.z / STAGED_PIECE;
  const bool copies = item < piecesA + STAGED_K * piecesAcross;
  const bool fromA = item < piecesA;
  const int pieceB = item - piecesA;
  const int row = item / (STAGED_K / STAGED_PIECE);
  const int step = fromA ? item % (STAGED_K / STAGED_PIECE) * STAGED_PIECE : pieceB / piecesAcross;
  const int column = pieceB % piecesAcross * STAGED_PIECE;
  const __global float* source =
      fromA ? a + (size_t)(block.y + row) * n + step : b + (size_t)step * n + block.x + column;
  const size_t advance = fromA ? STAGED_K : (size_t)STAGED_K * n;
  __local float* destination =
      fromA ? shared + row * STAGED_K + step : stageB + step * strideB + column;
  __local const float* myRows = shared + tileJ * STAGED_K + part;
  __local const float* myColumns = stageB + part * strideB + tileI;

  float sum[STAGED_ROWS][STAGED_COLUMNS];
#pragma unroll
  for (int r = 0; r < STAGED_ROWS; ++r) {
#pragma unroll
    for (int q = 0; q < STAGED_COLUMNS; ++q) {
      sum[r][q] = 0.0f;
    }
  }
  for (int k0 = 0; k0 < n; k0 += STAGED_K, source += advance) {
    barrier(CLK_LOCAL_MEM_FENCE);
    if (copies) {
      VSTORE(STAGED_PIECE)(VLOAD(STAGED_PIECE)(0, source), 0, destination);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    // Scalar multiply-adds: a GPU runs each work-item's floats one by one anyway, and vector
    // ones would first broadcast a's floats.
#pragma unroll
    for (int h = 0; h < STAGED_K; h += STAGED_SPLIT) {
      const float4 y0 = vload4(0, myColumns + h * strideB);
      const float4 y1 = vload4(0, myColumns + h * strideB + 4);
      const float y[STAGED_COLUMNS] = {y0.x, y0.y, y0.z, y0.w, y1.x, y1.y, y1.z, y1.w};
#pragma unroll
      for (int r = 0; r < STAGED_ROWS; ++r) {
        const float x = myRows[r * STAGED_K + h];
#pragma unroll
        for (int q = 0; q < STAGED_COLUMNS; ++q) {
          sum[r][q] += x * y[q];
        }
      }
    }
  }

  // Output o of a tile (column tileI + o / STAGED_ROWS, row tileJ + o % STAGED_ROWS) gathers its
  // partial sums at partials[p * STAGED_PARTIAL_STRIDE + o], p the part, and item o of the tile
  // adds them up, so that consecutive items write consecutive rows j, next to each other in c.
  // The partials are added 8 at a time: with all 32 loads in flight NVIDIA's targets need 79
  // registers, above the 64 of a 1024-item group.
  __global float* out =
      c + (size_t)(block.x + tileI + part / STAGED_ROWS) * n + block.y + tileJ + part % STAGED_ROWS;
  const int tiles = items / STAGED_SPLIT;
  for (int first = 0; first < tiles; first += STAGED_ROUND_TILES) {
    const bool mine = tile >= first && tile < first + STAGED_ROUND_TILES;
    __local float* partials = shared + (tile - first) * STAGED_TILE_PARTIALS;
    barrier(CLK_LOCAL_MEM_FENCE);
    if (mine) {
#pragma unroll
      for (int r = 0; r < STAGED_ROWS; ++r) {
#pragma unroll
        for (int q = 0; q < STAGED_COLUMNS; ++q) {
          partials[part * STAGED_PARTIAL_STRIDE + q * STAGED_ROWS + r] = sum[r][q];
        }
      }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (mine) {
      const __local float* myOutput = partials + part;
      float total = 0.0f;
      for (int p = 0; p < STAGED_SPLIT; p += 8, myOutput += 8 * STAGED_PARTIAL_STRIDE) {
#pragma unroll
        for (int u = 0; u < 8; ++u) {
          total += myOutput[u * STAGED_PARTIAL_STRIDE];
        }
      }
      *out = total;
    }
  }
}
#endif

__kernel void Multiply(__global const float* a, __global const float* b, __global float* c,
                       const int n) {
  __local float shared[LANES_FLOATS];

#if CLMB_STAGE_STRIPS
  // The block is worked out once: its loop is a fair share of a small launch's instructions.
  const Block block = groupBlock(n);
  const int branch = blockBranch(n, block);
  if (branch == BRANCH_STAGED_TILES) {
    multiplyStagedTiles(a, b, c, n, block, shared);
    return;
  }
#endif
  const int items = groupItems();
  const int item = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0));
  const int part = item % SPLIT;
  const int tile = item / SPLIT;

#if !CLMB_STAGE_STRIPS
  const int branch = branchOf(n);
  if (branch == BRANCH_STRIPS) {
    // Work-item x < stripWidth / 2 sums columns 2x and 2x + 1 against all the rows, which every
    // such item reads at the same address: llvmpipe then loads each float of a once for all its
    // lanes, where it fetches b's lane by lane. The address follows from group ids and sizes
    // alone; derived from groupBlock's loop instead, it is fetched lane by lane (measured: a
    // third slower). The other work-items have none.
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
#endif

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
// enough); report[2] 1 where the lanes path stages its inputs; and report[3] .. report[7] the
// values that the path's conditions in the table at the top read: on the loops path
// TILE_COLUMNS, TILE_ROWS, CHUNK_STEPS, CHUNK_MIN and LOOPS_LOCAL_FLOATS, on the lanes path
// TILE, STRIP_ROWS, STRIP_MIN_ITEMS, STAGED_K and STAGED_SIDES.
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
    report[6] = STAGED_K;
    report[7] = STAGED_SIDES;
#endif
  }
}
