// What a work-group's lanes cost once cut into warps: a GPU issues each instruction for a whole
// warp of W consecutive work-items (by linear local id), so a warp takes as many issue slots as
// its busiest lane, and its idle lanes take their slot as well.
#pragma once

#include <cstddef>
#include <cstdint>

// The warps of one width, summed over the groups of a launch.
struct WarpTally {
  std::uint64_t groups = 0;
  std::uint64_t warps = 0;
  std::uint64_t warpsWithMultiplyAdds = 0;
  std::uint64_t multiplyAdds = 0;
  // Each warp's cost (its busiest lane's) times the width, the last warp of a group included
  // when the group leaves it short of lanes.
  std::uint64_t laneSlots = 0;
  // The largest over the groups of the busiest warp's cost over the mean warp's.
  double busiestOverMean = 0.0;
};

// Adds one group of items lanes, lane l having issued cost[l] instructions (elements of vector
// ones counted one by one) and multiplyAdds[l] multiply-adds, cut into warps of width lanes.
// A width of zero adds nothing.
void addGroupWarps(const std::uint64_t* cost, const std::uint64_t* multiplyAdds, std::size_t items,
                   std::size_t width, WarpTally& tally);

// Adds the counts of from into into, keeping the larger busiest-over-mean.
void mergeWarpTally(const WarpTally& from, WarpTally& into);

// Multiply-adds per lane slot: 1 would be every lane of every warp multiply-adding in every slot.
// Zero when no slot was issued.
double multiplyAddsPerLaneSlot(const WarpTally& tally);
