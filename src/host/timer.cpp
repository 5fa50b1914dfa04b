// The interval timer. std::chrono::steady_clock is the monotonic counter on every system; its
// tick period gives the frequency.
#include "host/timer.h"

#include <chrono>

#include "os/standard_output.h"

namespace {

using Counter = std::chrono::steady_clock;

double readCounterSeconds() {
  return static_cast<double>(Counter::now().time_since_epoch().count()) /
         intervalTimer.ticksPerSecond;
}

}  // namespace

void printClockResolution(double ticksPerSecond) {
  printOutput("\nClock resolution: %lg ns\n\n", 1000000000.0 / ticksPerSecond);
}

void startTimer() {
  if (intervalTimer.firstStart) {
    // The resolution line is printed before the counter is read, so it never falls inside
    // a measured interval.
    intervalTimer.ticksPerSecond =
        static_cast<double>(Counter::period::den) / static_cast<double>(Counter::period::num);
    printClockResolution(intervalTimer.ticksPerSecond);
    intervalTimer.firstStart = false;
  }
  intervalTimer.startSeconds = readCounterSeconds();
}

double elapsedSeconds() {
  return readCounterSeconds() - intervalTimer.startSeconds;
}
