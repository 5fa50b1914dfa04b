// The interval timer's one-time report of the counter resolution.
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "benchmark/timer.h"
#include "capture_stdout.h"

namespace {

TEST(ClockResolutionTest, TenMillionTicksPerSecondIsOneHundredNanoseconds) {
  EXPECT_EQ(captureStdout([] { printClockResolution(10000000.0); }),
            "\nClock resolution: 100 ns\n\n");
}

TEST(ClockResolutionTest, OnlyFirstStartOfProcessReportsIt) {
  intervalTimer = IntervalTimer{};

  const std::string first = captureStdout(startTimer);
  const std::string second = captureStdout(startTimer);

  EXPECT_TRUE(std::regex_match(first, std::regex("\nClock resolution: [0-9.e+]+ ns\n\n"))) << first;
  EXPECT_EQ(second, "");
  EXPECT_GT(intervalTimer.ticksPerSecond, 0.0);
  EXPECT_GE(elapsedSeconds(), 0.0);
  intervalTimer = IntervalTimer{};
}

}  // namespace
