// The parsing of the flags that the suite's binaries share (--clmb_sizes, --clmb_min_time, and
// the forms their values take). Each parser prints nothing: its caller names the flag.
#pragma once

#include <cstdint>
#include <vector>

// The largest matrix order a flag takes.
constexpr std::int32_t kMaxOrder = 65536;

// The orders every binary of the suite runs where no flag names them; a runtime may stop below
// the largest (bench_main.cpp).
inline const std::vector<std::int32_t> kDefaultOrders{64, 256, 512, 1024, 2048, 4096};

// The text after "--name=" when arg is that flag, else null.
const char* flagValue(const char* arg, const char* name);

// A whole number from 1 to limit, and nothing after it.
bool parseCount(const char* text, long limit, std::int32_t& value);

// Orders from 1 to kMaxOrder separated by commas, at least one.
bool parseOrders(const char* text, std::vector<std::int32_t>& orders);

// A number of seconds above 0 and at most 1000, and nothing after it.
bool parseSeconds(const char* text, double& seconds);

// The orders of a slow row: those up to its limit.
std::vector<std::int32_t> ordersUpTo(const std::vector<std::int32_t>& orders, std::int32_t limit);
