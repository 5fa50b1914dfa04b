// The interval timer's one-time report of the counter resolution.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "capture_stdout.h"
#include "host/timer.h"

namespace {

// Checks the resolution text for a known frequency, 1e9 / 10000000 = 100 ns, and that only the
// first of two startTimer calls prints it. The global intervalTimer carries state between calls,
// so the second test resets it before and after use.
TEST(ClockResolutionTest, TenMillionTicksPerSecondIsOneHundredNanoseconds) {
  EXPECT_EQ(captureStdout([] { printClockResolution(10000000.0); }),
            "\nClock resolution: 100 ns\n\n");
}

TEST(ClockResolutionTest, OnlyFirstStartOfProcessReportsIt) {
  intervalTimer = IntervalTimer{};

  const std::string first = captureStdout(startTimer);
  const std::string second = captureStdout(startTimer);

  const std::string head = "\nClock resolution: ";
  const std::string tail = " ns\n\n";
  // Must abort on failure: with a shorter text the unsigned subtractions below could wrap around.
  ASSERT_GT(first.size(), head.size() + tail.size()) << first;
  EXPECT_EQ(first.substr(0, head.size()), head);
  EXPECT_EQ(first.substr(first.size() - tail.size()), tail);
  const std::string value = first.substr(head.size(), first.size() - head.size() - tail.size());
  char* end = nullptr;
  EXPECT_GT(std::strtod(value.c_str(), &end), 0.0) << first;
  // strtod stops at the first character it cannot parse, so reaching the terminator proves the
  // whole value is numeric.
  EXPECT_EQ(*end, '\0') << "not a number: " << value;
  EXPECT_EQ(second, "");
  EXPECT_GT(intervalTimer.ticksPerSecond, 0.0);
  intervalTimer = IntervalTimer{};
}

}  // namespace
