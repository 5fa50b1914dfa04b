// Cutting a group's lanes into warps: which warps multiply-add, the busiest warp against the
// mean, and the lane slots that idle lanes still take.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "warp_model/warp_tally.h"

namespace {

// Warp widths as the lane-slot counts' type.
constexpr std::uint64_t kW32 = 32;
constexpr std::uint64_t kW64 = 64;

struct GroupCase {
  const char* name;
  std::vector<std::uint64_t> cost;
  std::vector<std::uint64_t> multiplyAdds;
  std::size_t width;
  std::uint64_t warps;
  std::uint64_t warpsWithMultiplyAdds;
  std::uint64_t laneSlots;
  double busiestOverMean;
};

// A group of items lanes where lanes from..to-1 cost busy and do work multiply-adds each, the
// rest cost idle and do none.
GroupCase busyLanes(const char* name, std::size_t items, std::size_t from, std::size_t to,
                    std::uint64_t busy, std::uint64_t idle, std::uint64_t work) {
  GroupCase c{name,
              std::vector<std::uint64_t>(items, idle),
              std::vector<std::uint64_t>(items, 0),
              0,
              0,
              0,
              0,
              0.0};
  for (std::size_t lane = from; lane < to; ++lane) {
    c.cost[lane] = busy;
    c.multiplyAdds[lane] = work;
  }
  return c;
}

std::vector<GroupCase> groupCases() {
  std::vector<GroupCase> cases;
  // One lane in 256 does all the work: one warp of eight busy, the group as long as it.
  GroupCase one = busyLanes("one busy lane of 256, W = 32", 256, 0, 1, 1000, 10, 500);
  one.width = 32;
  one.warps = 8;
  one.warpsWithMultiplyAdds = 1;
  one.laneSlots = kW32 * (1000 + 7 * 10);
  one.busiestOverMean = 1000.0 / ((1000.0 + 7 * 10) / 8);
  cases.push_back(one);
  // The same group at W = 64: four warps.
  GroupCase wide = busyLanes("one busy lane of 256, W = 64", 256, 0, 1, 1000, 10, 500);
  wide.width = 64;
  wide.warps = 4;
  wide.warpsWithMultiplyAdds = 1;
  wide.laneSlots = kW64 * (1000 + 3 * 10);
  wide.busiestOverMean = 1000.0 / ((1000.0 + 3 * 10) / 4);
  cases.push_back(wide);
  // Every lane alike: every warp works, the busiest is the mean.
  GroupCase even = busyLanes("every lane alike", 128, 0, 128, 40, 40, 16);
  even.width = 32;
  even.warps = 4;
  even.warpsWithMultiplyAdds = 4;
  even.laneSlots = kW32 * 40 * 4;
  even.busiestOverMean = 1.0;
  cases.push_back(even);
  // A warp's cost is its busiest lane's, not its sum: lanes 32..47 busy still cost one warp.
  GroupCase half = busyLanes("half a warp busy", 64, 32, 48, 90, 30, 8);
  half.width = 32;
  half.warps = 2;
  half.warpsWithMultiplyAdds = 1;
  half.laneSlots = kW32 * (30 + 90);
  half.busiestOverMean = 90.0 / 60.0;
  cases.push_back(half);
  // A group shorter than a warp, and one that leaves its last warp short: the missing lanes
  // still take their slots.
  GroupCase small = busyLanes("nine lanes", 9, 0, 9, 7, 7, 3);
  small.width = 32;
  small.warps = 1;
  small.warpsWithMultiplyAdds = 1;
  small.laneSlots = kW32 * 7;
  small.busiestOverMean = 1.0;
  cases.push_back(small);
  GroupCase ragged = busyLanes("40 lanes, the last 8 busy", 40, 32, 40, 50, 10, 2);
  ragged.width = 32;
  ragged.warps = 2;
  ragged.warpsWithMultiplyAdds = 1;
  ragged.laneSlots = kW32 * (10 + 50);
  ragged.busiestOverMean = 50.0 / 30.0;
  cases.push_back(ragged);
  return cases;
}

TEST(WarpTally, CutsGroupsIntoWarps) {
  for (const GroupCase& c : groupCases()) {
    SCOPED_TRACE(c.name);
    WarpTally tally;
    addGroupWarps(c.cost.data(), c.multiplyAdds.data(), c.cost.size(), c.width, tally);
    const std::uint64_t multiplyAdds =
        std::accumulate(c.multiplyAdds.begin(), c.multiplyAdds.end(), std::uint64_t{0});
    EXPECT_EQ(tally.groups, 1U);
    EXPECT_EQ(tally.warps, c.warps);
    EXPECT_EQ(tally.warpsWithMultiplyAdds, c.warpsWithMultiplyAdds);
    EXPECT_EQ(tally.multiplyAdds, multiplyAdds);
    EXPECT_EQ(tally.laneSlots, c.laneSlots);
    EXPECT_DOUBLE_EQ(tally.busiestOverMean, c.busiestOverMean);
    EXPECT_DOUBLE_EQ(multiplyAddsPerLaneSlot(tally),
                     static_cast<double>(multiplyAdds) / static_cast<double>(c.laneSlots));
  }
}

TEST(WarpTally, LaunchSumsGroupsAndKeepsTheWorstGroup) {
  const GroupCase uneven = busyLanes("uneven", 64, 0, 1, 300, 100, 5);
  const GroupCase even = busyLanes("even", 64, 0, 64, 100, 100, 1);
  WarpTally first;
  WarpTally second;
  addGroupWarps(uneven.cost.data(), uneven.multiplyAdds.data(), 64, 32, first);
  addGroupWarps(even.cost.data(), even.multiplyAdds.data(), 64, 32, second);
  WarpTally launch;
  mergeWarpTally(first, launch);
  mergeWarpTally(second, launch);
  EXPECT_EQ(launch.groups, 2U);
  EXPECT_EQ(launch.warps, 4U);
  EXPECT_EQ(launch.warpsWithMultiplyAdds, 3U);
  EXPECT_EQ(launch.multiplyAdds, 5U + 64U);
  EXPECT_EQ(launch.laneSlots, (300U + 100U + 100U + 100U) * 32U);
  EXPECT_DOUBLE_EQ(launch.busiestOverMean, 300.0 / 200.0);
  // The worst group stays the worst whichever order the groups finish in.
  WarpTally reversed;
  mergeWarpTally(second, reversed);
  mergeWarpTally(first, reversed);
  EXPECT_DOUBLE_EQ(reversed.busiestOverMean, launch.busiestOverMean);
}

TEST(WarpTally, NothingIssuedCountsNoSlots) {
  const std::vector<std::uint64_t> zeros(32, 0);
  WarpTally tally;
  addGroupWarps(zeros.data(), zeros.data(), zeros.size(), 0, tally);
  EXPECT_EQ(tally.groups, 0U);
  addGroupWarps(zeros.data(), zeros.data(), zeros.size(), 32, tally);
  EXPECT_EQ(tally.warps, 1U);
  EXPECT_EQ(tally.laneSlots, 0U);
  EXPECT_DOUBLE_EQ(tally.busiestOverMean, 0.0);
  EXPECT_DOUBLE_EQ(multiplyAddsPerLaneSlot(tally), 0.0);
}

}  // namespace
