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

// What the start-up report showed.
struct StartupReport {
  std::vector<std::string> platformNames;
  std::vector<std::string> platformVendors;
  std::string usedPlatform;
  unsigned long long maxWorkGroupSize = 0;
};

// Takes the platform list, the vendor selection ("Cannot find" lines and the "Using" line, as
// the listed vendors call for), the five device facts and the work-dimension line. When no
// vendor matches, the "Using" line must name platform lastAttemptUses (counted from 0): the
// first platform that has a device, which only the caller can know.
bool takeStartupReport(Transcript& transcript, StartupReport* report,
                       std::size_t lastAttemptUses = 0);

// The number printed by "%lg" for a time or resolution that cannot be negative.
constexpr const char* kUnsignedNumber = "[0-9]+(?:\\.[0-9]+)?(?:e[-+][0-9]+)?";
