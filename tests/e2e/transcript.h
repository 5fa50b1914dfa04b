// Line-by-line reading of the program's transcript: each expected line is taken in order,
// either exactly or by a pattern where the value is the runtime's or a time, and the start-up
// report that every run past platform selection begins with.
#pragma once

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

struct Transcript {
  std::string text;                // the whole output, for failure messages
  std::vector<std::string> lines;  // without their newlines
  std::size_t next = 0;            // the next line to take
  bool endsWithNewline = false;
};

Transcript splitTranscript(const std::string& text);

// Takes the next line if it is exactly expected; else records a failure and returns false.
bool takeLine(Transcript& transcript, const std::string& expected);
// Takes the next line if it matches pattern as a whole; its groups go to match.
bool takeMatch(Transcript& transcript, const std::string& pattern, std::smatch* match = nullptr);
// True when every line has been taken and the output ended with a newline.
bool atEnd(const Transcript& transcript);
// Takes every line not yet taken and returns them, each with its newline.
std::string takeRest(Transcript& transcript);

// What the start-up report showed.
struct StartupReport {
  std::vector<std::string> platformNames;
  std::string usedPlatform;
  unsigned long long maxWorkGroupSize = 0;
};

// The platform a run must use: CLMB_E2E_EXPECT_PLATFORM, which each test preset sets to the
// name of the one runtime it points the runs at. Unset or empty, it records a failure that names
// the variable and returns the empty text.
std::string expectedPlatform();

// Takes the platform list, both vendor attempts' "Cannot find" lines (no runtime the suite runs
// on is an NVIDIA or AMD platform), the "Using" line, the five device facts and the
// work-dimension line. The "Using" line must name usedPlatform; an empty usedPlatform fails.
bool takeStartupReport(Transcript& transcript, StartupReport* report,
                       const std::string& usedPlatform = expectedPlatform());

// The number printed by "%lg" for a time or resolution that cannot be negative.
constexpr const char* kUnsignedNumber = "[0-9]+(?:\\.[0-9]+)?(?:e[-+][0-9]+)?";

// Takes what a run prints after start-up up to the launch: the kernel's work-group limit (its
// number goes to kernelLimit), the clock resolution, the serial time and the local size line,
// which must match localSizePattern, with the empty lines between them.
bool takeRunUpToLaunch(Transcript& transcript, const std::string& localSizePattern,
                       unsigned long long* kernelLimit = nullptr);
