// The interval timer: its one-time report of the counter resolution, and the seconds it
// measures.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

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
  ASSERT_GT(first.size(), head.size() + tail.size()) << first;
  EXPECT_EQ(first.substr(0, head.size()), head);
  EXPECT_EQ(first.substr(first.size() - tail.size()), tail);
  const std::string value = first.substr(head.size(), first.size() - head.size() - tail.size());
  char* end = nullptr;
  EXPECT_GT(std::strtod(value.c_str(), &end), 0.0) << first;
  EXPECT_EQ(*end, '\0') << "not a number: " << value;
  EXPECT_EQ(second, "");
  intervalTimer = IntervalTimer{};
}

// The tick rate the first start takes is the one the counter's values are divided by: a rate
// left unset, or off by a factor of a thousand, puts a 20 ms wait far outside these bounds.
TEST(IntervalTimerTest, MeasuresAWaitInSeconds) {
  using Clock = std::chrono::steady_clock;
  intervalTimer = IntervalTimer{};

  captureStdout(startTimer);
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(20);
  while (Clock::now() < until) {
    std::this_thread::sleep_until(until);
  }
  const double elapsed = elapsedSeconds();

  // Both ends are read from the same counter; the margin is the rounding of two doubles.
  EXPECT_GE(elapsed, 0.0199);
  EXPECT_LT(elapsed, 10.0) << "a loaded machine may wait long, but not this long";
  intervalTimer = IntervalTimer{};
}

}  // namespace
