// The interval timer over a monotonic high-resolution counter.
#pragma once

// The timer's process-wide values.
struct IntervalTimer {
  bool firstStart = true;  // the resolution is reported by the first start only
  double ticksPerSecond = 0;
  double startSeconds = 0;
};

inline IntervalTimer intervalTimer;

// Marks the start of an interval; the first call of the process also reports the resolution.
void startTimer();
// Seconds since the last startTimer.
double elapsedSeconds();
// Prints the length of one counter tick in nanoseconds, framed by empty lines. The program calls
// it only through the first startTimer; it is public for tests/unit/timer_test.cpp, which checks
// the line at a tick rate of its choosing: the counter's own rate prints 1 ns with libstdc++.
void printClockResolution(double ticksPerSecond);
