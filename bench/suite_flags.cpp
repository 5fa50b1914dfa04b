// Flag values of the suite's binaries.
#include "suite_flags.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

// The prefix test runs first, so arg[length] is read only once arg is known to be at least that
// long. "--name=" with nothing after it gives an empty string, not null.
const char* flagValue(const char* arg, const char* name) {
  const std::size_t length = std::strlen(name);
  return std::strncmp(arg, name, length) == 0 && arg[length] == '=' ? arg + length + 1 : nullptr;
}

bool parseCount(const char* text, long limit, std::int32_t& value) {
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  // end == text means no number was read, and *end catches trailing text such as "12x". A number
  // too large for long comes back as LONG_MAX, so a smaller limit rejects it. On failure value
  // keeps what it held.
  if (end == text || *end != '\0' || parsed <= 0 || parsed > limit) {
    return false;
  }
  value = static_cast<std::int32_t>(parsed);
  return true;
}

// Orders keep their sequence and duplicates. A failure midway leaves the earlier ones in the
// vector: "64,x" returns false with 64 stored.
bool parseOrders(const char* text, std::vector<std::int32_t>& orders) {
  orders.clear();
  while (*text != '\0') {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || value <= 0 || value > kMaxOrder || (*end != ',' && *end != '\0')) {
      return false;
    }
    orders.push_back(static_cast<std::int32_t>(value));
    // Stepping past the comma lets the next strtol start on a digit; in "64,,256" it meets the
    // second comma, reads nothing and fails.
    text = *end == ',' ? end + 1 : end;
  }
  return !orders.empty();
}

// strtod reads "nan" too, which no comparison puts out of range.
bool parseSeconds(const char* text, double& seconds) {
  char* end = nullptr;
  const double parsed = std::strtod(text, &end);
  // "inf" parses as a number and is turned away by the upper bound.
  if (end == text || *end != '\0' || std::isnan(parsed) || parsed <= 0.0 || parsed > 1000.0) {
    return false;
  }
  seconds = parsed;
  return true;
}

std::vector<std::int32_t> ordersUpTo(const std::vector<std::int32_t>& orders, std::int32_t limit) {
  std::vector<std::int32_t> kept;
  std::copy_if(orders.begin(), orders.end(), std::back_inserter(kept),
               [limit](std::int32_t n) { return n <= limit; });
  return kept;
}
