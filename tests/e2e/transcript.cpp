// Matching the transcript line by line, with the whole output shown when a line is wrong.
#include "transcript.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

std::string where(const Transcript& transcript) {
  return "at line " + std::to_string(transcript.next + 1) + " of:\n" + transcript.text;
}

// Expects an empty line, then the labelled lines in fixed order. The name is stored as soon as its
// line matches, so a block that fails further down still leaves its name in the report.
bool takePlatformBlock(Transcript& transcript, StartupReport* report) {
  std::smatch match;
  if (!takeLine(transcript, "") || !takeMatch(transcript, "Name      : (.*)", &match)) {
    return false;
  }
  report->platformNames.push_back(match[1]);
  if (!takeMatch(transcript, "Vendor    : .*") || !takeMatch(transcript, "Version   : .*") ||
      !takeMatch(transcript, "Profile   : .*") || !takeMatch(transcript, "Extensions: [^ ]*")) {
    return false;
  }
  // Every further extension stands on its own line, under the first.
  static const std::regex continuation("            [^ ]*");
  // Tests the line directly instead of through takeMatch, because a line that doesn't match is the
  // normal end of the list and must not record a failure. That line stays untaken for the caller.
  while (transcript.next < transcript.lines.size() &&
         std::regex_match(transcript.lines[transcript.next], continuation)) {
    ++transcript.next;
  }
  return true;
}

}  // namespace

// A final newline closes the last line and adds no empty one: "a\nb\n" and "a\nb" both give the
// lines a and b, and only endsWithNewline tells them apart. Empty text gives no lines and
// endsWithNewline false.
Transcript splitTranscript(const std::string& text) {
  Transcript transcript;
  transcript.text = text;
  transcript.endsWithNewline = !text.empty() && text.back() == '\n';
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      transcript.lines.push_back(text.substr(start));
      break;
    }
    transcript.lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return transcript;
}

// A mismatch leaves next where it was. The failure recorded is non-fatal, so callers must test the
// result to stop.
bool takeLine(Transcript& transcript, const std::string& expected) {
  if (transcript.next >= transcript.lines.size()) {
    ADD_FAILURE() << "expected \"" << expected << "\" after the end, " << where(transcript);
    return false;
  }
  if (transcript.lines[transcript.next] != expected) {
    ADD_FAILURE() << "expected \"" << expected << "\", got \"" << transcript.lines[transcript.next]
                  << "\" " << where(transcript);
    return false;
  }
  ++transcript.next;
  return true;
}

// The groups in match point into the strings of transcript.lines, so read them while the
// transcript is alive and its lines are unchanged; moving next does them no harm.
bool takeMatch(Transcript& transcript, const std::string& pattern, std::smatch* match) {
  std::smatch ignored;
  std::smatch& groups = match != nullptr ? *match : ignored;
  if (transcript.next >= transcript.lines.size()) {
    ADD_FAILURE() << "expected /" << pattern << "/ after the end, " << where(transcript);
    return false;
  }
  if (!std::regex_match(transcript.lines[transcript.next], groups, std::regex(pattern))) {
    ADD_FAILURE() << "expected /" << pattern << "/, got \"" << transcript.lines[transcript.next]
                  << "\" " << where(transcript);
    return false;
  }
  ++transcript.next;
  return true;
}

// Empty output is not at its end by this test: next and the line count are both 0, but
// endsWithNewline is false.
bool atEnd(const Transcript& transcript) {
  return transcript.next == transcript.lines.size() && transcript.endsWithNewline;
}

std::string takeRest(Transcript& transcript) {
  std::string rest;
  for (; transcript.next < transcript.lines.size(); ++transcript.next) {
    // The last line gains a newline even if the output lacked one, so a caller who cares must
    // check endsWithNewline.
    rest += transcript.lines[transcript.next] + "\n";
  }
  return rest;
}

std::string expectedPlatform() {
  const char* name = std::getenv("CLMB_E2E_EXPECT_PLATFORM");
  if (name == nullptr || *name == '\0') {
    // Without it a run on the wrong runtime, or on a simulator registered ahead of the one
    // meant, would pass unnoticed.
    ADD_FAILURE() << "CLMB_E2E_EXPECT_PLATFORM is not set: it names the platform every run must "
                     "use (the test presets set it: \"Portable Computing Language\" for PoCL, "
                     "\"rusticl\" for Rusticl, \"Oclgrind\" for Oclgrind)";
    // takeStartupReport uses this as its default argument and turns the empty name down.
    return "";
  }
  return name;
}

bool takeStartupReport(Transcript& transcript, StartupReport* report,
                       const std::string& usedPlatform) {
  std::smatch match;
  if (!takeMatch(transcript, "([1-9][0-9]*) platforms available\\.", &match)) {
    return false;
  }
  // The pattern rules out zero, so at least one block is read. If the count and the blocks
  // disagree, the next line expected fails to match.
  const unsigned long count = std::stoul(match[1]);
  for (unsigned long p = 0; p < count; ++p) {
    if (!takePlatformBlock(transcript, report)) {
      return false;
    }
  }

  // None of the suite's runtimes is an NVIDIA or AMD platform, so both vendor attempts fail
  // and the last one takes the platform the test expects.
  if (!takeLine(transcript, "Error: Cannot find NVIDIA platform.") ||
      !takeLine(transcript, "Error: Cannot find Advanced Micro Devices platform.") ||
      !takeLine(transcript, "")) {
    return false;
  }
  if (usedPlatform.empty()) {
    ADD_FAILURE() << "no platform named for the run to use, " << where(transcript);
    return false;
  }
  if (!takeLine(transcript, "Using " + usedPlatform + " platform.")) {
    return false;
  }
  report->usedPlatform = usedPlatform;
  if (!takeLine(transcript, "")) {
    return false;
  }

  // The labels put every colon in column 25.
  if (!takeMatch(transcript, "Global memory size      : [0-9]+") ||
      !takeMatch(transcript, "Global memory cache size: [0-9]+") ||
      !takeMatch(transcript, "Local memory size       : [0-9]+") ||
      !takeMatch(transcript, "Maximum compute units   : [1-9][0-9]*") ||
      !takeMatch(transcript, "Maximum work group size : ([1-9][0-9]*)", &match)) {
    return false;
  }
  // Each takeMatch given match overwrites it, so here group 1 is the work group size, no longer
  // the platform count.
  report->maxWorkGroupSize = std::stoull(match[1]);
  return takeLine(transcript, "") &&
         takeMatch(transcript, "Maximum work dimensions supported: [1-9][0-9]*");
}

// kernelLimit is written once the first line matches, even if a later one fails, and is left alone
// otherwise. As the pattern excludes 0, a caller that starts it at 0 can tell the two apart.
bool takeRunUpToLaunch(Transcript& transcript, const std::string& localSizePattern,
                       unsigned long long* kernelLimit) {
  std::smatch match;
  if (!takeMatch(transcript, "Maximum kernel work group size: ([1-9][0-9]*):", &match)) {
    return false;
  }
  if (kernelLimit != nullptr) {
    *kernelLimit = std::stoull(match[1]);
  }
  // The chain stops at the first wrong line, so one failure is recorded and the lines after it
  // stay untaken.
  return takeLine(transcript, "") &&
         takeMatch(transcript, std::string("Clock resolution: ") + kUnsignedNumber + " ns") &&
         takeLine(transcript, "") &&
         takeMatch(transcript, std::string("Serial: ") + kUnsignedNumber + " ms") &&
         takeLine(transcript, "") && takeMatch(transcript, localSizePattern);
}
