// The kernel of OpenCL/Kernel.cl on the installed runtime, driven through the program's own
// buffer and launch operations: for each of the kernel's builds (its two paths forced with
// -DCLMB_GROUP_AS_LOOP; the lanes path unstaged and staged, forced with -DCLMB_STAGE_STRIPS, and
// as an embedded-profile device builds it; and each path once more with tunables other than its
// defaults), each order
// n and each local size tried, the launch takes the branch that the conditions of the kernel's
// table of branches give for the values the build's ReportBranch kernel writes, and the device
// writes exactly what multiplyTransposed writes. The branches and their conditions are the table
// at the top of OpenCL/Kernel.cl; expectedBranch below is the same table in C++, so that no case
// restates a branch that follows from a tunable.
// The inputs are whole numbers 0 to 19, so every product and partial sum stays a whole number
// below 2^24 even for n = 1000; exact equality then holds whatever the summation order or
// contraction the device uses.
//
// A case whose group is beyond the kernel's work-group limit is skipped, and so is a case of
// order above CLMB_KERNEL_TEST_MAX_ORDER=N (set for slow devices such as Oclgrind). Which cases
// remain depends on the runtime, so EveryBranchTheRuntimeAllowsRunsACase asks that each branch
// the runtime's limit and that largest order allow still ran a case on every build.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture_stdout.h"
#include "driver/program.h"
#include "host/matrix.h"
#include "local_size_cases.h"
#include "opencl/buffers.h"
#include "opencl/compute_state.h"
#include "opencl/kernel_arguments.h"
#include "opencl/launch.h"
#include "opencl/platform_setup.h"

namespace {

using Matrix = std::vector<float>;

// The kernel's builds that take different branches: its two paths, as its ReportBranch kernel
// writes them in report[0], and the lanes path once more with its inputs staged in local memory
// (report[2]), as it builds for GPUs and Oclgrind.
enum class PathKind { lanes, loops, lanesStaged };

// What ReportBranch writes in report[0] and report[2] for a build of kind.
constexpr cl_int reportedPathOf(PathKind kind) {
  return kind == PathKind::loops ? 1 : 0;
}
constexpr cl_int reportedStagingOf(PathKind kind) {
  return kind == PathKind::lanesStaged ? 1 : 0;
}

// A set of kinds, for the branches that more than one build takes.
constexpr unsigned kindBit(PathKind kind) {
  return 1U << static_cast<unsigned>(kind);
}
constexpr unsigned kLoopsOnly = kindBit(PathKind::loops);
constexpr unsigned kLanesOnly = kindBit(PathKind::lanes);
constexpr unsigned kStagedOnly = kindBit(PathKind::lanesStaged);
constexpr unsigned kBothLanes = kLanesOnly | kStagedOnly;

// The branches of each path, numbered as OpenCL/Kernel.cl's BRANCH_* macros, which its
// branchOf returns.
constexpr int kChunked = 1;       // BRANCH_CHUNKED
constexpr int kSmallTiles = 2;    // BRANCH_SMALL_TILES
constexpr int kStrips = 11;       // BRANCH_STRIPS
constexpr int kTiled = 12;        // BRANCH_TILED
constexpr int kPlain = 13;        // BRANCH_PLAIN
constexpr int kStagedTiles = 15;  // BRANCH_STAGED_TILES

struct Branch {
  const char* name;
  int id;
  // The builds that have it: kindBit of each.
  unsigned paths;
};

constexpr Branch kBranches[] = {
    {"chunked", kChunked, kLoopsOnly}, {"small_tiles", kSmallTiles, kLoopsOnly},
    {"strips", kStrips, kLanesOnly},   {"staged_tiles", kStagedTiles, kStagedOnly},
    {"tiled", kTiled, kBothLanes},     {"plain", kPlain, kBothLanes},
};

// The branch numbered id on a path; nullptr when the path has none of that number.
const Branch* findBranch(PathKind path, int id) {
  const Branch* found =
      std::find_if(std::begin(kBranches), std::end(kBranches), [&](const Branch& branch) {
        return (branch.paths & kindBit(path)) != 0 && branch.id == id;
      });
  return found == std::end(kBranches) ? nullptr : found;
}

std::string branchName(PathKind path, int id) {
  const Branch* branch = findBranch(path, id);
  return branch != nullptr ? std::string(branch->name) + " (" + std::to_string(id) + ")"
                           : "branch " + std::to_string(id) + ", which the table does not know";
}

// What ReportBranch writes: kReportInts ints, the path, the branch, the staging, then the values
// that the path's conditions read.
constexpr std::size_t kReportInts = 8;
using Report = cl_int[kReportInts];

// The values that the conditions of the kernel's table of branches read, for one build, as its
// ReportBranch writes them in report[3] onwards; named as the kernel names them.
struct Conditions {
  // The loops path.
  long tileColumns = 0;
  long tileRows = 0;
  long chunkSteps = 0;
  long chunkMin = 0;
  long loopsLocalFloats = 0;
  // The lanes path.
  long tile = 0;
  long stripRows = 0;
  long stripMinItems = 0;
  long stagedK = 0;
  long stagedSides = 0;
};

// The staged tiles' fixed sizes, as the kernel defines them: a tile's rows and columns, and the
// floats of a stage that one item copies.
constexpr long kStagedRows = 4;
constexpr long kStagedColumns = 8;
constexpr long kStagedPiece = 4;

Conditions conditionsOf(PathKind kind, const Report& report) {
  Conditions c;
  if (kind == PathKind::loops) {
    c.tileColumns = report[3];
    c.tileRows = report[4];
    c.chunkSteps = report[5];
    c.chunkMin = report[6];
    c.loopsLocalFloats = report[7];
  } else {
    c.tile = report[3];
    c.stripRows = report[4];
    c.stripMinItems = report[5];
    c.stagedK = report[6];
    c.stagedSides = report[7];
  }
  return c;
}

// A group's block of c, as the kernel's groupBlock and loopBlock make it: only its shape decides
// a branch.
struct BlockShape {
  long width;
  long depth;
};

BlockShape groupBlock(long n, long l0, long l1) {
  long f = 1;
  while (l0 % (2 * f) == 0 && n % (2 * f * l1) == 0 && l0 / (2 * f) >= 2 * f * l1) {
    f *= 2;
  }
  return {l0 / f, l1 * f};
}

BlockShape loopBlock(long n, long l0, long l1, const Conditions& c) {
  const long items = l0 * l1;
  const long depth = items / c.tileColumns;
  if (items % c.tileColumns != 0 || n % c.tileColumns != 0 || depth % c.tileRows != 0 ||
      depth == 0 || n % depth != 0) {
    return groupBlock(n, l0, l1);
  }
  return {c.tileColumns, depth};
}

// The branch that the table at the top of OpenCL/Kernel.cl gives for order n at local on a
// build of kind with conditions c.
int expectedBranch(PathKind kind, const Conditions& c, int order, const std::size_t local[2]) {
  const long n = order;
  const auto l0 = static_cast<long>(local[0]);
  const auto l1 = static_cast<long>(local[1]);
  const long items = l0 * l1;
  if (kind == PathKind::loops) {
    const BlockShape block = loopBlock(n, l0, l1, c);
    const long chunk =
        std::min(c.chunkSteps, (c.loopsLocalFloats - block.width * block.depth) / block.width);
    return block.width % c.tileColumns == 0 && block.depth % c.tileRows == 0 && chunk >= c.chunkMin
               ? kChunked
               : kSmallTiles;
  }
  const BlockShape block = groupBlock(n, l0, l1);
  if (kind == PathKind::lanesStaged) {
    if (block.width % kStagedColumns == 0 && block.depth % kStagedRows == 0 &&
        block.width + block.depth <= c.stagedSides && n % c.stagedK == 0 &&
        (block.width + block.depth) * (c.stagedK / kStagedPiece) <= block.width * block.depth) {
      return kStagedTiles;
    }
  } else if (items >= c.stripMinItems && items % (2 * c.stripRows) == 0 &&
             n % (items / c.stripRows) == 0 && n % c.stripRows == 0) {
    return kStrips;
  }
  return block.width % c.tile == 0 && block.depth % c.tile == 0 ? kTiled : kPlain;
}

// The fewest work-items in a group, and the smallest order, of any launch that takes branch id
// on a build with conditions c, as its conditions bound them: a runtime whose kernel limit is
// below them, or a run whose largest order is, cannot take it, and every other run must take it
// in at least one case. And the most work-items of such a group: a kernel limit above it gives
// the program's choice groups too large for the branch.
struct Needs {
  std::size_t items = 0;
  int order = 0;
  std::size_t mostItems = std::numeric_limits<std::size_t>::max();
};

// The smallest block of whole staged tiles within a stage's memory whose stage has no more pieces
// than the block has items.
Needs stagedTilesNeeds(const Conditions& c) {
  long fewest = 0;
  for (long width = kStagedColumns; width < c.stagedSides; width += kStagedColumns) {
    for (long depth = kStagedRows; width + depth <= c.stagedSides; depth += kStagedRows) {
      const long items = width * depth;
      if ((width + depth) * (c.stagedK / kStagedPiece) <= items &&
          (fewest == 0 || items < fewest)) {
        fewest = items;
      }
    }
  }
  const auto most = static_cast<std::size_t>(c.stagedSides / 2 * (c.stagedSides / 2));
  return {static_cast<std::size_t>(fewest), static_cast<int>(c.stagedK), most};
}

Needs needsOf(int id, const Conditions& c) {
  switch (id) {
    case kChunked:  // whole register tiles: width a multiple of TILE_COLUMNS, depth of TILE_ROWS
      return {static_cast<std::size_t>(c.tileColumns * c.tileRows),
              static_cast<int>(c.tileColumns)};
    case kStagedTiles:  // whole stages along k, width + depth at most STAGED_SIDES
      return stagedTilesNeeds(c);
    case kStrips:  // n a multiple of items / STRIP_ROWS and of STRIP_ROWS
      return {static_cast<std::size_t>(c.stripMinItems),
              static_cast<int>(std::max(c.stripMinItems / c.stripRows, c.stripRows))};
    case kTiled:  // whole TILE x TILE tiles
      return {static_cast<std::size_t>(c.tile * c.tile), static_cast<int>(c.tile)};
    default:
      return {1, 1};
  }
}

// The branch that a build is built for at the orders the benchmark times: where the kernel's
// limit allows it, the program's choice of local size must take it there.
int fastBranch(PathKind kind) {
  switch (kind) {
    case PathKind::loops:
      return kChunked;
    case PathKind::lanes:
      return kStrips;
    case PathKind::lanesStaged:
      return kStagedTiles;
  }
  return 0;
}

// The ways the kernel is built: its two ways of sharing a block among a group's work-items, the
// lanes path unstaged and staged, the lanes path as an embedded-profile device builds it (1 KiB
// of local memory), and each path once more with tunables other than its defaults, so that the
// table's branches follow the tunables and not their default values. The lanes path's retuned
// build also loads its pairs of floats as floats, as on a device without 64-bit integers.
struct KernelPath {
  const char* name;
  const char* options;
  PathKind kind;
  // Whether the build keeps the defaults, which the benchmark's orders must take through the
  // fast branch (fastBranch).
  bool defaults;
};
constexpr KernelPath kPaths[] = {
    {"lanes", "-DCLMB_GROUP_AS_LOOP=0 -DCLMB_STAGE_STRIPS=0", PathKind::lanes, true},
    {"lanes_staged", "-DCLMB_GROUP_AS_LOOP=0 -DCLMB_STAGE_STRIPS=1", PathKind::lanesStaged, true},
    {"lanes_retuned",
     "-DCLMB_GROUP_AS_LOOP=0 -DCLMB_STAGE_STRIPS=0 -DCLMB_PAIRS_AS_ULONG=0 -DSTRIP_ROWS=4 "
     "-DSTRIP_LANES=4 -DROUND_TILES=3",
     PathKind::lanes, false},
    {"lanes_staged_retuned",
     "-DCLMB_GROUP_AS_LOOP=0 -DCLMB_STAGE_STRIPS=1 -DSTAGED_K=64 -DSTAGED_ROUND_TILES=2 "
     "-DROUND_TILES=5",
     PathKind::lanesStaged, false},
    {"lanes_embedded", "-DCLMB_GROUP_AS_LOOP=0 -D__EMBEDDED_PROFILE__", PathKind::lanes, true},
    {"loops", "-DCLMB_GROUP_AS_LOOP=1", PathKind::loops, true},
    {"loops_retuned",
     "-DCLMB_GROUP_AS_LOOP=1 -DVECTOR_FLOATS=8 -DTILE_ROWS=4 -DTILE_VECTORS=1 -DCHUNK_STEPS=32 "
     "-DCHUNK_MIN=16 -DSTEP_UNROLL=1 -DSMALL_ROWS=2 -DSMALL_VECTORS=1",
     PathKind::loops, false},
};

struct LaunchCase {
  // 0 x 0 stands for the size the program chooses at the kernel's limit.
  std::size_t local0;
  std::size_t local1;
  // The limit of the local-size table's row that gave the size; 0 for a size written here.
  std::size_t underLimit;
  int n;
};

constexpr LaunchCase at(int n, std::size_t local0, std::size_t local1) {
  return {local0, local1, 0, n};
}

// The size that the local-size table gives for order n under limit; 0 x 0 when it has no such
// row, which the static_assert below refuses. It copies the row's sizes rather than taking
// findLocalSizeCase's pointer: GCC 12 with AddressSanitizer cannot fold a comparison of a
// pointer into the table with nullptr in a constant expression.
constexpr LaunchCase chosenUnder(int n, std::size_t limit) {
  LaunchCase launch{0, 0, limit, n};
  for (const LocalSizeCase& row : kLocalSizeCases) {
    if (row.n == n && row.limit == limit) {
      launch.local0 = row.expected0;
      launch.local1 = row.expected1;
    }
  }
  return launch;
}

constexpr LaunchCase programsChoice(int n) {
  return {0, 0, 0, n};
}

// The orders below, each with every pair of divisors as its local size, in blocks too small for
// most tiles (small tiles and edge tiles on the loops path, one output per item on the lanes
// path, at the defaults).
constexpr int kSmallOrders[] = {1, 2, 3, 4, 6};

// The cases, with what each is there for at the defaults [their branches on the loops path /
// the lanes path, staged where it differs]; a retuned build takes them through other branches.
// A block is the group made as square as n allows (32 x 1 becomes 8 x 4); the loops path takes
// a block TILE_COLUMNS wide [32] and items / TILE_COLUMNS rows deep where n allows, else the
// square one; the lanes path's strips take a block of items / STRIP_ROWS columns by STRIP_ROWS
// rows [8], and a staged build has staged tiles in their place, in the square block. The sizes from
// the local-size table (chosenUnder) are the program's choice at the kernel limits of the runtimes
// the table runs on; with the programsChoice cases they test that choice where the runtime makes
// it.
constexpr LaunchCase kLaunches[] = {
    at(4, 4, 4),            // the one whole 4 x 4 tile among the small orders [small / tiled]
    programsChoice(3),      // the program's own launch
    at(12, 12, 12),         // 144 items: nine tiles in one round [small / tiled]
    chosenUnder(12, 32),    // 12 x 2: 6 x 4 block, not whole tiles [small / plain]
    at(12, 4, 3),           // 4 x 3 block [small / plain]
    programsChoice(12),     //
    at(16, 16, 8),          // the fewest items that take strips [small / strips, staged tiled]
    chosenUnder(16, 1024),  // 16 x 16: no whole stage of 64 [small / tiled]
    chosenUnder(16, 32),    // 16 x 2: 8 x 4 block, two tiles [small / tiled]
    programsChoice(16),     //
    chosenUnder(17, 32),    // prime: 17 x 1 [small / plain]
    at(17, 1, 17),          // [small / plain]
    chosenUnder(17, 1024),  // 17 x 17: edge tiles / 289 items [small / plain]
    programsChoice(17),     //
    at(20, 4, 4),   // one tile, 10 pairs of steps of k in 16 parts: six parts take none [small /
                    // tiled]
    at(20, 20, 4),  // 80 items, 20 x 4 block, five tiles [small / tiled]
    at(24, 24, 8),  // a whole 16 x 4 tile and an edge tile / 24 x 8 strips, three of 8 column
                    // pairs [small / strips, staged tiled]
    at(32, 32, 8),  // the fewest items that chunk: one 32 x 8 tile / strips over 32 columns
                    // [chunked / strips, staged tiled]
    at(40, 8, 4),   // two tiles, 20 pairs: four parts take two, the others one [small / tiled]
    programsChoice(64),     //
    chosenUnder(64, 4096),  // 64 x 64: two strips in one chunk of 64 / 256 tiles in sixteen
                            // rounds [chunked / tiled]
    chosenUnder(64, 1024),  // 64 x 16: 32 x 32 deep block, four register tiles in one short
                            // chunk / 64 tiles in four rounds; staged: one stage, 32 tiles in
                            // eight rounds [chunked / tiled, staged tiles]
    chosenUnder(64, 32),    // 32 x 1: 8 x 4 block, two tiles [small / tiled]
    at(64, 16, 4),          // 8 x 8 block, four tiles [small / tiled]
    at(64, 1, 64),          // 1 x 64 block, not whole tiles [small / plain]
    at(96, 32, 1),          // 8 x 4 block, two tiles, three pairs per part [small / tiled]
    at(128, 4, 128),        // 32 x 16 deep block / 64 x 8 strips [chunked / strips]
    at(128, 8, 128),        // 32 x 32 deep block / 128 x 8 strips [chunked / strips]
    at(128, 16, 16),        // staged: 16 x 16, two stages, every item one piece of each
                            // [chunked / strips, staged tiles]
    at(128, 32, 16),        // staged: 32 x 16, some items copy no piece [chunked / strips,
                            // staged tiles]
    at(136, 17, 8),        // 136 items, but strips of 17 columns are no whole column pairs [small /
                           // plain]
    at(144, 16, 16),       // small tiles, 16 wide / 16 tiles; no whole stages of 64 [small /
                           // tiled]
    at(160, 32, 16),       // 32 x 16 deep block, chunks of 128 and 32, the first fetching part
                           // of the second / 32 tiles in two rounds [chunked / tiled]
    at(160, 32, 1),        // 32 items over five pairs per part [small / tiled]
    at(192, 64, 64),       // 64 x 64: two strips, three chunks of 64 [chunked / tiled]
    at(256, 256, 1),       // the choice under a limit of 256: 32 x 8 deep block / 32 x 8
                           // strips; staged 16 x 16, four stages [chunked / strips, staged
                           // tiles]
    at(256, 256, 4),       // the choice under a limit of 1024; staged 32 x 32 [chunked / strips,
                           // staged tiles]
    at(256, 256, 16),      // the 32 x 128 deep block of n = 1024 to 4096: sixteen register
                           // tiles in two chunks of 128; staged 64 x 64, beyond a stage
                           // [chunked / tiled]
    programsChoice(1000),  // the largest order
    chosenUnder(1000, 4096),  // 1000 x 4: 500 x 8 strips [small / strips, staged tiled]
    chosenUnder(1000, 1024),  // 1000 x 1: 125 x 8 block [small / plain]
    chosenUnder(1000, 32),    // 8 x 4 block, 250 tiles [small / tiled]
    at(1000, 8, 5),           // 8 x 5 block [small / plain]
};

// Every size taken from the local-size table names a row that the table has. A loop, because
// std::any_of is constexpr only from C++20; cppcheck 2.10 reports its advice at the if, 2.17 and
// later at the for.
constexpr bool everyRowFound() {
  // cppcheck-suppress useStlAlgorithm
  for (const LaunchCase& launch : kLaunches) {
    // cppcheck-suppress useStlAlgorithm
    if (launch.underLimit != 0 && launch.local0 == 0) {
      return false;
    }
  }
  return true;
}
static_assert(everyRowFound(), "a chosenUnder case names a row the local-size table lacks");

struct PathCase {
  const KernelPath* path;
  LaunchCase launch;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.path->name << " path, n = " << c.launch.n << ", local ";
  if (c.launch.local0 == 0) {
    *os << "as chosen";
    return;
  }
  *os << c.launch.local0 << " x " << c.launch.local1;
  if (c.launch.underLimit != 0) {
    *os << " (the choice under a limit of " << c.launch.underLimit << ")";
  }
}

bool listed(int n, std::size_t local0, std::size_t local1) {
  return std::any_of(std::begin(kLaunches), std::end(kLaunches), [&](const LaunchCase& launch) {
    return launch.n == n && launch.local0 == local0 && launch.local1 == local1;
  });
}

const std::vector<LaunchCase>& launchCases() {
  static const std::vector<LaunchCase> cases = [] {
    std::vector<LaunchCase> all;
    for (int n : kSmallOrders) {
      for (int d0 = 1; d0 <= n; ++d0) {
        for (int d1 = 1; d1 <= n; ++d1) {
          const auto local0 = static_cast<std::size_t>(d0);
          const auto local1 = static_cast<std::size_t>(d1);
          if (n % d0 == 0 && n % d1 == 0 && !listed(n, local0, local1)) {
            all.push_back(at(n, local0, local1));
          }
        }
      }
    }
    all.insert(all.end(), std::begin(kLaunches), std::end(kLaunches));
    return all;
  }();
  return cases;
}

std::vector<PathCase> pathCases() {
  std::vector<PathCase> cases;
  const std::vector<LaunchCase>& launches = launchCases();
  for (const KernelPath& path : kPaths) {
    const auto onPath = [&path](const LaunchCase& launch) { return PathCase{&path, launch}; };
    std::transform(launches.begin(), launches.end(), std::back_inserter(cases), onPath);
  }
  return cases;
}

// The order above which cases are skipped, from CLMB_KERNEL_TEST_MAX_ORDER; none when unset.
int maxOrder() {
  const char* text = std::getenv("CLMB_KERNEL_TEST_MAX_ORDER");
  if (text == nullptr || *text == '\0') {
    return std::numeric_limits<int>::max();
  }
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value > 0 && value < std::numeric_limits<int>::max()
             ? static_cast<int>(value)
             : std::numeric_limits<int>::max();
}

std::string maxOrderText() {
  return maxOrder() == std::numeric_limits<int>::max()
             ? std::string("every order")
             : "orders up to " + std::to_string(maxOrder()) + " (CLMB_KERNEL_TEST_MAX_ORDER)";
}

// The orders that the benchmark suite reports, for the line that shows the program's choice, and
// the first of them from which the choice must take the build's fast branch.
constexpr int kBenchmarkOrders[] = {3, 512, 1024, 2048, 4096};
constexpr int kFastFromOrder = 512;

// One path of the kernel built from the program's file with the option that forces it.
struct BuiltPath {
  cl_program program = nullptr;
  cl_kernel kernel = nullptr;
  std::size_t limit = 0;
  // The values its branches' conditions read, as its ReportBranch writes them.
  Conditions conditions;
  // Why the path could not be built, with the build log; empty once it is built. A path that
  // a runtime cannot build fails its own cases alone, so the other path is still tested there.
  std::string failure;
};

std::string readKernelSource() {
  std::ifstream file(CLMB_KERNEL_SOURCE, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Builds path into built; false with the reason (and the build log) in why.
bool buildPath(const std::string& source, const KernelPath& path, BuiltPath& built,
               std::string& why) {
  const char* text = source.c_str();
  cl_int status = CL_SUCCESS;
  built.program = clCreateProgramWithSource(computeState.context, 1, &text, nullptr, &status);
  if (status != CL_SUCCESS) {
    why = "clCreateProgramWithSource failed: " + std::to_string(status);
    return false;
  }
  const char* options = path.options;
  status = clBuildProgram(built.program, 1, &computeState.device, options, nullptr, nullptr);
  if (status != CL_SUCCESS) {
    std::size_t size = 0;
    std::string log;
    if (clGetProgramBuildInfo(built.program, computeState.device, CL_PROGRAM_BUILD_LOG, 0, nullptr,
                              &size) == CL_SUCCESS &&
        size > 0) {
      std::vector<char> buffer(size, '\0');
      if (clGetProgramBuildInfo(built.program, computeState.device, CL_PROGRAM_BUILD_LOG, size,
                                buffer.data(), nullptr) == CL_SUCCESS) {
        log.assign(buffer.data(), size - 1);
      }
    }
    why = std::string("build with ") + (options != nullptr ? options : "no options") +
          " failed: " + std::to_string(status) + "\n" + log;
    return false;
  }
  built.kernel = clCreateKernel(built.program, kKernelName, &status);
  if (status != CL_SUCCESS) {
    why = "clCreateKernel failed: " + std::to_string(status);
    return false;
  }
  if (clGetKernelWorkGroupInfo(built.kernel, computeState.device, CL_KERNEL_WORK_GROUP_SIZE,
                               sizeof built.limit, &built.limit, nullptr) != CL_SUCCESS) {
    why = "clGetKernelWorkGroupInfo failed";
    return false;
  }
  return true;
}

// Runs a build's ReportBranch kernel as one group of the local size for order n: report[0] is
// the path the build took (1 for the loops, 0 for the lanes), report[1] the branch of it that
// Multiply takes at that launch, report[2] 1 where the lanes path stages its strips, and the
// rest the values that the path's conditions read (conditionsOf). False, with the reason in why,
// when it cannot be run.
bool reportBranch(cl_program program, int n, const std::size_t local[2], Report& report,
                  std::string& why) {
  std::fill(std::begin(report), std::end(report), -1);
  cl_int status = CL_SUCCESS;
  cl_kernel kernel = clCreateKernel(program, "ReportBranch", &status);
  if (status != CL_SUCCESS) {
    why = "clCreateKernel(ReportBranch) failed: " + std::to_string(status);
    return false;
  }
  const cl_int order = n;
  const std::size_t bytes = sizeof report;
  cl_mem buffer = clCreateBuffer(computeState.context, CL_MEM_WRITE_ONLY, bytes, nullptr, &status);
  cl_int launched = CL_SUCCESS;
  const bool ran = status == CL_SUCCESS &&
                   clSetKernelArg(kernel, 0, sizeof(cl_mem), &buffer) == CL_SUCCESS &&
                   clSetKernelArg(kernel, 1, sizeof order, &order) == CL_SUCCESS &&
                   (launched = clEnqueueNDRangeKernel(computeState.queue, kernel, 2, nullptr, local,
                                                      local, 0, nullptr, nullptr)) == CL_SUCCESS &&
                   clEnqueueReadBuffer(computeState.queue, buffer, CL_TRUE, 0, bytes, report, 0,
                                       nullptr, nullptr) == CL_SUCCESS;
  if (buffer != nullptr) {
    clReleaseMemObject(buffer);
  }
  clReleaseKernel(kernel);
  if (!ran) {
    why = "running ReportBranch as one group of " + std::to_string(local[0]) + " x " +
          std::to_string(local[1]) + " for n = " + std::to_string(n) + " failed" +
          (launched != CL_SUCCESS ? ": clEnqueueNDRangeKernel " + std::to_string(launched) : "");
    return false;
  }
  return true;
}

// The kind of build a program is, as its ReportBranch kernel writes it (path and staging), and
// the values its conditions read; false, with the reason in why, when it cannot be run or writes
// no kind the table knows.
bool reportedKind(cl_program program, PathKind& kind, Conditions& conditions, std::string& why) {
  const std::size_t one[2] = {1, 1};
  Report report;
  if (!reportBranch(program, 1, one, report, why)) {
    return false;
  }
  constexpr PathKind kinds[] = {PathKind::lanes, PathKind::loops, PathKind::lanesStaged};
  const PathKind* found = std::find_if(std::begin(kinds), std::end(kinds), [&](PathKind candidate) {
    return report[0] == reportedPathOf(candidate) && report[2] == reportedStagingOf(candidate);
  });
  if (found != std::end(kinds)) {
    kind = *found;
    conditions = conditionsOf(kind, report);
    // The conditions divide by these; a build that reports none of them would stop the table.
    const bool usable = kind == PathKind::loops
                            ? conditions.tileColumns > 0 && conditions.tileRows > 0 &&
                                  conditions.chunkSteps > 0 && conditions.loopsLocalFloats > 0
                            : conditions.tile > 0 && conditions.stripRows > 0 &&
                                  conditions.stripMinItems >= 2 * conditions.stripRows;
    if (usable) {
      return true;
    }
    why = "ReportBranch wrote values its branches' conditions cannot divide by:";
    for (const cl_int value : report) {
      why += ' ' + std::to_string(value);
    }
    return false;
  }
  why = "ReportBranch wrote path " + std::to_string(report[0]) + " and staging " +
        std::to_string(report[2]);
  return false;
}

const char* kindName(PathKind kind) {
  switch (kind) {
    case PathKind::lanes:
      return "lanes";
    case PathKind::loops:
      return "loops";
    case PathKind::lanesStaged:
      return "lanes_staged";
  }
  return "unknown";
}

void releasePath(BuiltPath& built) {
  if (built.kernel != nullptr) {
    clReleaseKernel(built.kernel);
  }
  if (built.program != nullptr) {
    clReleaseProgram(built.program);
  }
  built = BuiltPath{};
}

// Inputs and the serial result for one order, made once and shared by its launch cases.
struct OrderData {
  Matrix a;
  Matrix b;
  Matrix expected;
};

class KernelCorrectnessTest : public testing::TestWithParam<PathCase> {
 protected:
  static void SetUpTestSuite() {
    computeState = ComputeState{};
    startupLog_ = captureStdout([] { ready_ = initOpenCL(nullptr); });
    // The lambda above sets ready_, which cppcheck does not follow.
    // cppcheck-suppress knownConditionTrueFalse
    if (!ready_) {
      return;
    }
    ready_ = clGetDeviceInfo(computeState.device, CL_DEVICE_MAX_WORK_ITEM_SIZES,
                             sizeof maxItemSizes_, maxItemSizes_, nullptr) == CL_SUCCESS;
    const std::string source = readKernelSource();
    for (const KernelPath& path : kPaths) {
      std::string why;
      BuiltPath& build = built(path);
      PathKind kind = path.kind;
      // cppcheck-suppress knownConditionTrueFalse
      if (ready_ && (!buildPath(source, path, build, why) ||
                     !reportedKind(build.program, kind, build.conditions, why))) {
        build.failure = why;
      }
    }
  }

  static void TearDownTestSuite() {
    computeState.program = nullptr;
    computeState.kernel = nullptr;
    for (const KernelPath& path : kPaths) {
      releasePath(built(path));
    }
    releaseOpenCL();
    computeState = ComputeState{};
    orders_.clear();
  }

  void SetUp() override { ASSERT_TRUE(ready_) << "OpenCL start-up failed:\n" << startupLog_; }

  void TearDown() override {
    computeState.program = nullptr;
    computeState.kernel = nullptr;
  }

  static BuiltPath& built(const KernelPath& path) { return paths_[&path - kPaths]; }

  // Empty when path was built; else why not, for the failure message of each of its tests.
  static std::string buildFailure(const KernelPath& path) {
    const std::string& failure = built(path).failure;
    return failure.empty()
               ? failure
               : std::string(path.name) + " path did not build on this runtime: " + failure;
  }

  // Makes path the kernel that the program's operations launch.
  static const BuiltPath& use(const KernelPath& path) {
    const BuiltPath& chosen = built(path);
    computeState.program = chosen.program;
    computeState.kernel = chosen.kernel;
    return chosen;
  }

  // Why a launch of order n at local cannot run on this runtime, for the message of its skip;
  // empty when it can.
  static std::string beyondRuntime(int n, const std::size_t local[2], const BuiltPath& build) {
    if (n > maxOrder()) {
      return "n = " + std::to_string(n) +
             " is above CLMB_KERNEL_TEST_MAX_ORDER=" + std::to_string(maxOrder());
    }
    if (local[0] * local[1] > build.limit || local[0] > maxItemSizes_[0] ||
        local[1] > maxItemSizes_[1]) {
      return std::to_string(local[0]) + " x " + std::to_string(local[1]) +
             " is beyond the kernel's limit of " + std::to_string(build.limit) +
             " or the device's item sizes of " + std::to_string(maxItemSizes_[0]) + " x " +
             std::to_string(maxItemSizes_[1]);
    }
    return {};
  }

  static const OrderData& dataFor(int n) {
    auto found = orders_.find(n);
    if (found != orders_.end()) {
      return found->second;
    }
    OrderData& data = orders_[n];
    const std::size_t elements = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    data.a.resize(elements);
    data.b.resize(elements);
    data.expected.assign(elements, std::numeric_limits<float>::quiet_NaN());
    std::srand(static_cast<unsigned>(n));
    fillRandomMatrix(n, data.a.data());
    fillRandomMatrix(n, data.b.data());
    multiplyTransposed(n, data.a.data(), data.b.data(), data.expected.data());
    return data;
  }

  static inline bool ready_ = false;
  static inline std::string startupLog_;
  static inline BuiltPath paths_[std::size(kPaths)];
  static inline std::size_t maxItemSizes_[3] = {0, 0, 0};
  static inline std::map<int, OrderData> orders_;
};

TEST_P(KernelCorrectnessTest, TakesItsBranchAndEqualsSerialResult) {
  const KernelPath& path = *GetParam().path;
  const LaunchCase& c = GetParam().launch;
  if (c.n > maxOrder()) {
    GTEST_SKIP() << "n = " << c.n << " is above CLMB_KERNEL_TEST_MAX_ORDER=" << maxOrder();
  }
  const std::string failure = buildFailure(path);
  ASSERT_TRUE(failure.empty()) << failure;
  const BuiltPath& build = use(path);
  std::size_t local[2] = {c.local0, c.local1};
  if (local[0] == 0) {
    captureStdout([&] { chooseLocalWorkSize(c.n, local); });
  }
  if (const std::string beyond = beyondRuntime(c.n, local, build); !beyond.empty()) {
    GTEST_SKIP() << beyond;
  }
  const std::string launch =
      std::string(path.name) + " path, n = " + std::to_string(c.n) + ", local " +
      std::to_string(local[0]) + " x " + std::to_string(local[1]) +
      (c.local0 == 0
           ? " (the program's choice at a kernel limit of " + std::to_string(build.limit) + ")"
           : std::string());

  Report report;
  std::string why;
  ASSERT_TRUE(reportBranch(build.program, c.n, local, report, why)) << why;
  const std::string taken = branchName(path.kind, report[1]);
  RecordProperty("branch", taken);
  EXPECT_EQ(report[0], reportedPathOf(path.kind)) << launch << ": the build took the other path";
  EXPECT_EQ(report[2], reportedStagingOf(path.kind))
      << launch << ": the build took the other staging";
  const int expected = expectedBranch(path.kind, build.conditions, c.n, local);
  EXPECT_EQ(report[1], expected) << launch << " takes " << taken << ", where the table of "
                                 << "branches at the top of OpenCL/Kernel.cl gives "
                                 << branchName(path.kind, expected);

  const OrderData& data = dataFor(c.n);
  const std::size_t bytes = data.a.size() * sizeof(float);
  Matrix device(data.a.size(), std::numeric_limits<float>::quiet_NaN());
  bool bound = false;
  bool ran = false;
  const std::string log = captureStdout([&] {
    cl_mem bufferA = createKernelBuffer(kArgumentMatrixA, CL_MEM_READ_ONLY, bytes);
    cl_mem bufferB = createKernelBuffer(kArgumentMatrixB, CL_MEM_READ_ONLY, bytes);
    cl_mem bufferC = createKernelBuffer(kArgumentResult, CL_MEM_WRITE_ONLY, bytes);
    bound = bufferA != nullptr && bufferB != nullptr && bufferC != nullptr &&
            setIntArgument(kArgumentOrder, c.n);
    ran = bound && writeBuffer(bufferA, bytes, data.a.data()) &&
          writeBuffer(bufferB, bytes, data.b.data()) && runKernel(c.n, local) &&
          readBuffer(bufferC, bytes, device.data());
    releaseBuffer(bufferA);
    releaseBuffer(bufferB);
    releaseBuffer(bufferC);
  });
  ASSERT_TRUE(ran) << launch << ", " << taken << ":\n" << log;

  std::size_t wrong = 0;
  std::size_t firstWrong = 0;
  for (std::size_t index = device.size(); index-- > 0;) {
    if (!(device[index] == data.expected[index])) {
      ++wrong;
      firstWrong = index;
    }
  }
  const auto n = static_cast<std::size_t>(c.n);
  EXPECT_EQ(wrong, 0U) << launch << ", " << taken << "; first wrong element at row "
                       << firstWrong / n << ", column " << firstWrong % n << ": device "
                       << device[firstWrong] << ", serial " << data.expected[firstWrong];
}

INSTANTIATE_TEST_SUITE_P(Launch, KernelCorrectnessTest, testing::ValuesIn(pathCases()),
                         [](const testing::TestParamInfo<PathCase>& info) {
                           const LaunchCase& c = info.param.launch;
                           return std::string(info.param.path->name) + "_n" + std::to_string(c.n) +
                                  "_" +
                                  (c.local0 == 0
                                       ? std::string("chosen")
                                       : std::to_string(c.local0) + "x" + std::to_string(c.local1));
                         });

// Whether a run on build, a build of kind, with its kernel limit and the largest order
// (maxOrder) must take branch in some case; needs says what the branch takes there.
bool requiredHere(const Branch& branch, PathKind kind, const BuiltPath& build, Needs& needs) {
  if ((branch.paths & kindBit(kind)) == 0) {
    return false;
  }
  needs = needsOf(branch.id, build.conditions);
  return build.limit >= needs.items && maxOrder() >= needs.order;
}

// Which cases run depends on the runtime's kernel limit and on CLMB_KERNEL_TEST_MAX_ORDER: on
// every build, each branch that both allow must have run a case, or a runtime whose limit moves
// (Mesa's llvmpipe went from 32 to 1024), a retuned build or an edited table leaves a branch
// untested while every case passes. Prints, per build, how many cases took each branch.
TEST_F(KernelCorrectnessTest, EveryBranchTheRuntimeAllowsRunsACase) {
  for (const KernelPath& path : kPaths) {
    if (const std::string failure = buildFailure(path); !failure.empty()) {
      ADD_FAILURE() << failure;
      continue;
    }
    const BuiltPath& build = use(path);
    std::map<int, int> taken;
    for (const LaunchCase& c : launchCases()) {
      std::size_t local[2] = {c.local0, c.local1};
      if (local[0] == 0) {
        captureStdout([&] { chooseLocalWorkSize(c.n, local); });
      }
      Report report;
      std::string why;
      if (!beyondRuntime(c.n, local, build).empty()) {
        continue;
      }
      if (reportBranch(build.program, c.n, local, report, why)) {
        ++taken[report[1]];
      } else {
        ADD_FAILURE() << path.name << " path: " << why;
      }
    }
    std::ostringstream counts;
    counts << path.name << " path, kernel limit " << build.limit << ", " << maxOrderText()
           << ": cases per branch:";
    for (const auto& [id, count] : taken) {
      counts << ' ' << branchName(path.kind, id) << ' ' << count << ';';
      EXPECT_NE(findBranch(path.kind, id), nullptr)
          << path.name << " path: a case took " << branchName(path.kind, id);
    }
    std::cout << counts.str() << '\n';
    RecordProperty(path.name, counts.str());
    for (const Branch& branch : kBranches) {
      Needs needs{0, 0};
      if (!requiredHere(branch, path.kind, build, needs)) {
        continue;
      }
      EXPECT_GT(taken[branch.id], 0)
          << path.name << " path: no case of the table took branch "
          << branchName(path.kind, branch.id)
          << " on this runtime. It is required here: on this build it needs groups of "
          << needs.items << " items or more and orders of " << needs.order
          << " or more (the table of branches at the top of OpenCL/Kernel.cl says which blocks "
             "take it), and here the build's kernel limit is "
          << build.limit << " items and the table runs " << maxOrderText() << '.';
    }
  }
}

// The program's own choice of local size at the orders the benchmark suite times, on each
// build: the branch that the table of branches gives, and on the builds of the defaults, from
// n = 512 on, the branch the build is made for (chunked on the loops path, strips on the lanes
// path, staged tiles on the staged one) wherever the kernel's limit gives a group of its size,
// or the benchmark times a slower branch than the kernel offers.
// Only ReportBranch runs, no multiply, so the large orders cost nothing. Prints one line per
// build: each runtime's log then shows where its limit puts the choice.
TEST_F(KernelCorrectnessTest, ProgramChoiceAtBenchmarkOrdersTakesTheFastBranch) {
  for (const KernelPath& path : kPaths) {
    if (const std::string failure = buildFailure(path); !failure.empty()) {
      ADD_FAILURE() << failure;
      continue;
    }
    const BuiltPath& build = use(path);
    const int fast = fastBranch(path.kind);
    const Needs fastNeeds = needsOf(fast, build.conditions);
    const bool fastFits =
        path.defaults && build.limit >= fastNeeds.items && build.limit <= fastNeeds.mostItems;
    std::ostringstream line;
    line << path.name << " path, kernel limit " << build.limit << ", the program's choice:";
    for (int n : kBenchmarkOrders) {
      std::size_t local[2] = {0, 0};
      captureStdout([&] { chooseLocalWorkSize(n, local); });
      Report report;
      std::string why;
      if (!reportBranch(build.program, n, local, report, why)) {
        ADD_FAILURE() << path.name << " path: " << why;
        continue;
      }
      const std::string taken = branchName(path.kind, report[1]);
      line << " n = " << n << ": " << local[0] << " x " << local[1] << ' ' << taken << ';';
      const int expected = expectedBranch(path.kind, build.conditions, n, local);
      EXPECT_EQ(report[1], expected) << path.name << " path, n = " << n << ", local " << local[0]
                                     << " x " << local[1] << ": " << taken << ", where the "
                                     << "table gives " << branchName(path.kind, expected);
      if (n >= kFastFromOrder && fastFits) {
        EXPECT_EQ(report[1], fast)
            << path.name << " path, n = " << n << ": the program's choice " << local[0] << " x "
            << local[1] << " takes " << taken << ", not " << branchName(path.kind, fast)
            << ", which the kernel limit of " << build.limit << " allows";
      }
    }
    std::cout << line.str() << '\n';
    RecordProperty(path.name, line.str());
  }
}

// The limit query on the real kernel feeds the search and is reported with its colon, and
// where the local-size table has a row for this limit, the choice is that row's.
TEST_F(KernelCorrectnessTest, ChooseLocalWorkSizeUsesKernelLimit) {
  for (const KernelPath& path : kPaths) {
    if (const std::string failure = buildFailure(path); !failure.empty()) {
      ADD_FAILURE() << failure;
      continue;
    }
    const std::size_t kernelLimit = use(path).limit;
    for (int n : {1, 3, 16, 1000}) {
      std::size_t chosen[2] = {0, 0};
      const std::string out = captureStdout([&] { chooseLocalWorkSize(n, chosen); });
      EXPECT_EQ(out, "Maximum kernel work group size: " + std::to_string(kernelLimit) + ":\n");
      if (const LocalSizeCase* row = findLocalSizeCase(n, kernelLimit); row != nullptr) {
        EXPECT_EQ(chosen[0], row->expected0) << path.name << " path, n = " << n;
        EXPECT_EQ(chosen[1], row->expected1) << path.name << " path, n = " << n;
      }
    }
  }
}

// Each forced build of the table takes the path (and way of reading strips) its options name,
// so that the table's cases test the build they are named after.
TEST_F(KernelCorrectnessTest, ForcedBuildTakesItsPath) {
  for (const KernelPath& path : kPaths) {
    if (const std::string failure = buildFailure(path); !failure.empty()) {
      ADD_FAILURE() << failure;
      continue;
    }
    PathKind kind = PathKind::lanes;
    Conditions conditions;
    std::string why;
    ASSERT_TRUE(reportedKind(built(path).program, kind, conditions, why))
        << path.name << ": " << why;
    EXPECT_EQ(kindName(kind), std::string(kindName(path.kind))) << path.name;
  }
}

// The local memory that the runtime reports for a kernel; false when it reports none.
bool localMemoryOf(cl_kernel kernel, cl_ulong& bytes) {
  return clGetKernelWorkGroupInfo(kernel, computeState.device, CL_KERNEL_LOCAL_MEM_SIZE,
                                  sizeof bytes, &bytes, nullptr) == CL_SUCCESS;
}

// An embedded-profile device guarantees 1 KiB of local memory: the kernel as such a device
// builds it declares no more than a kernel of 1 KiB does, as this runtime counts it (Rusticl on
// Mesa 22.3 reports twice what a kernel declares).
TEST_F(KernelCorrectnessTest, EmbeddedProfileBuildDeclaresAtMostOneKiB) {
  const KernelPath* embedded =
      std::find_if(std::begin(kPaths), std::end(kPaths), [](const KernelPath& path) {
        return std::string(path.name) == "lanes_embedded";
      });
  ASSERT_NE(embedded, std::end(kPaths));
  const std::string failure = buildFailure(*embedded);
  ASSERT_TRUE(failure.empty()) << failure;
  const std::string oneKiB =
      "__kernel void Multiply(__global const float* a, __global const float* b,\n"
      "                       __global float* c, const int n) {\n"
      "  __local float shared[256];\n"
      "  shared[get_local_id(0) % 256] = a[get_global_id(0)];\n"
      "  barrier(CLK_LOCAL_MEM_FENCE);\n"
      "  c[get_global_id(0)] = shared[(get_local_id(0) + 1) % 256] + b[0] + n;\n"
      "}\n";
  const KernelPath reference{"1 KiB", "", PathKind::lanes, true};
  BuiltPath probe;
  std::string why;
  cl_ulong limit = 0;
  const bool ready = buildPath(oneKiB, reference, probe, why) && localMemoryOf(probe.kernel, limit);
  releasePath(probe);
  ASSERT_TRUE(ready) << why;
  if (limit == 0) {
    // PoCL 6.0 (Debian 13) reports 0 bytes for the reference: such a runtime cannot tell the
    // two builds apart, and the warp step's run on Oclgrind with 1 KiB of local memory checks
    // the embedded-profile build instead.
    GTEST_SKIP() << "the runtime reports 0 bytes of local memory for a kernel that declares 1 KiB";
  }
  cl_ulong bytes = 0;
  ASSERT_TRUE(localMemoryOf(built(*embedded).kernel, bytes));
  EXPECT_LE(bytes, limit) << "the embedded-profile build reports " << bytes
                          << " bytes of local memory, a kernel of 1 KiB " << limit;
}

// A build without options, as the program makes it, takes the path that the kernel's header
// promises for this runtime's compiler, and on the lanes path the way of reading strips it
// promises for this device, named by the test command per runtime in
// CLMB_E2E_EXPECT_KERNEL_PATH ("loops", "lanes" or "lanes_staged"). A wrong test of the
// compiler's macros sends a CPU compiler down the lanes path, several times slower, or llvmpipe
// through local memory at a quarter of its speed, and every case of the table, which forces
// each build, still passes.
TEST_F(KernelCorrectnessTest, BuildWithoutOptionsTakesPromisedPath) {
  const char* expected = std::getenv("CLMB_E2E_EXPECT_KERNEL_PATH");
  ASSERT_NE(expected, nullptr) << "CLMB_E2E_EXPECT_KERNEL_PATH is not set: every test preset "
                                  "that runs this table names the build its runtime must take";
  const std::string name = expected;
  ASSERT_TRUE(name == "loops" || name == "lanes" || name == "lanes_staged")
      << "CLMB_E2E_EXPECT_KERNEL_PATH must be loops, lanes or lanes_staged, not " << name;
  const KernelPath plain{"no options", nullptr, PathKind::lanes, true};
  BuiltPath build;
  std::string why;
  PathKind kind = PathKind::lanes;
  const bool ready = buildPath(readKernelSource(), plain, build, why);
  const bool reported = ready && reportedKind(build.program, kind, build.conditions, why);
  releasePath(build);
  ASSERT_TRUE(ready) << why;
  ASSERT_TRUE(reported) << why;
  EXPECT_EQ(kindName(kind), name) << "expected the " << name << " build";
}

}  // namespace
