// Runs a piece of program code with standard output redirected, and hands back what it printed.
// The program writes through printf, so the redirection has to happen at the file-descriptor
// level; GoogleTest's capture does that and flushes stdio on both ends.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include <gtest/gtest.h>

template <typename Action>
std::string captureStdout(Action&& action) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  std::forward<Action>(action)();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
