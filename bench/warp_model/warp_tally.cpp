/*
 * Lane counts of one group are folded into a running tally, tallies are merged across groups, and
 * the ratio is taken from the sums at the end.
 */
#include "warp_model/warp_tally.h"

#include <algorithm>

void addGroupWarps(const std::uint64_t* cost, const std::uint64_t* multiplyAdds, std::size_t items,
                   std::size_t width, WarpTally& tally) {
  if (width == 0 || items == 0) {
    return;
  }
  std::uint64_t busiest = 0;
  std::uint64_t total = 0;
  std::uint64_t warps = 0;
  for (std::size_t first = 0; first < items; first += width) {
    // The last warp may be short: 40 lanes at width 32 give lanes 0..31 and 32..39.
    const std::size_t end = std::min(items, first + width);
    std::uint64_t warpCost = 0;
    std::uint64_t warpMultiplyAdds = 0;
    for (std::size_t lane = first; lane < end; ++lane) {
      warpCost = std::max(warpCost, cost[lane]);
      warpMultiplyAdds += multiplyAdds[lane];
    }
    ++warps;
    total += warpCost;
    busiest = std::max(busiest, warpCost);
    tally.multiplyAdds += warpMultiplyAdds;
    tally.warpsWithMultiplyAdds += warpMultiplyAdds > 0 ? 1 : 0;
    // The full width is charged even for a short warp. If those two warps cost 10 and 50, the
    // slots are 32 * 60 = 1920, and busiest over mean is 50 / 30.
    tally.laneSlots += warpCost * width;
  }
  ++tally.groups;
  tally.warps += warps;
  // A group that issued nothing still counts as a group with warps, but its mean is zero and
  // cannot be a divisor.
  if (total > 0) {
    const double mean = static_cast<double>(total) / static_cast<double>(warps);
    tally.busiestOverMean = std::max(tally.busiestOverMean, static_cast<double>(busiest) / mean);
  }
}

void mergeWarpTally(const WarpTally& from, WarpTally& into) {
  into.groups += from.groups;
  into.warps += from.warps;
  into.warpsWithMultiplyAdds += from.warpsWithMultiplyAdds;
  into.multiplyAdds += from.multiplyAdds;
  into.laneSlots += from.laneSlots;
  // Being a ratio per group, this takes the maximum, so merge order does not matter.
  into.busiestOverMean = std::max(into.busiestOverMean, from.busiestOverMean);
}

double multiplyAddsPerLaneSlot(const WarpTally& tally) {
  return tally.laneSlots == 0
             ? 0.0
             : static_cast<double>(tally.multiplyAdds) / static_cast<double>(tally.laneSlots);
}
