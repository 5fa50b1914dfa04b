// Matching the transcript line by line, with the whole output shown when a line is wrong.
#include "transcript.h"

#include <gtest/gtest.h>

namespace {

std::string where(const Transcript& transcript) {
  return "at line " + std::to_string(transcript.next + 1) + " of:\n" + transcript.text;
}

// The last platform whose vendor starts with prefix, or -1.
int lastWithVendorPrefix(const StartupReport& report, const std::string& prefix) {
  int found = -1;
  for (std::size_t p = 0; p < report.platformVendors.size(); ++p) {
    if (report.platformVendors[p].compare(0, prefix.size(), prefix) == 0) {
      found = static_cast<int>(p);
    }
  }
  return found;
}

bool takePlatformBlock(Transcript& transcript, StartupReport* report) {
  std::smatch match;
  if (!takeLine(transcript, "") || !takeMatch(transcript, "Name      : (.*)", &match)) {
    return false;
  }
  report->platformNames.push_back(match[1]);
  if (!takeMatch(transcript, "Vendor    : (.*)", &match)) {
    return false;
  }
  report->platformVendors.push_back(match[1]);
  if (!takeMatch(transcript, "Version   : .*") || !takeMatch(transcript, "Profile   : .*") ||
      !takeMatch(transcript, "Extensions: [^ ]*")) {
    return false;
  }
  // Every further extension stands on its own line, under the first.
  static const std::regex continuation("            [^ ]*");
  while (transcript.next < transcript.lines.size() &&
         std::regex_match(transcript.lines[transcript.next], continuation)) {
    ++transcript.next;
  }
  return true;
}

}  // namespace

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

bool atEnd(const Transcript& transcript) {
  return transcript.next == transcript.lines.size() && transcript.endsWithNewline;
}

bool takeStartupReport(Transcript& transcript, StartupReport* report, std::size_t lastAttemptUses) {
  std::smatch match;
  if (!takeMatch(transcript, "([1-9][0-9]*) platforms available\\.", &match)) {
    return false;
  }
  const unsigned long count = std::stoul(match[1]);
  for (unsigned long p = 0; p < count; ++p) {
    if (!takePlatformBlock(transcript, report)) {
      return false;
    }
  }

  // NVIDIA first, then AMD, else the platform the caller knows to be the first with a device;
  // the last match of a vendor wins.
  int selected = lastWithVendorPrefix(*report, "NVIDIA");
  if (selected < 0) {
    if (!takeLine(transcript, "Error: Cannot find NVIDIA platform.")) {
      return false;
    }
    selected = lastWithVendorPrefix(*report, "Advanced Micro Devices");
  }
  if (selected < 0) {
    if (!takeLine(transcript, "Error: Cannot find Advanced Micro Devices platform.")) {
      return false;
    }
    if (lastAttemptUses >= count) {
      return false;
    }
    selected = static_cast<int>(lastAttemptUses);
  }
  report->usedPlatform = report->platformNames[static_cast<std::size_t>(selected)];
  if (!takeLine(transcript, "") ||
      !takeLine(transcript, "Using " + report->usedPlatform + " platform.") ||
      !takeLine(transcript, "")) {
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
  report->maxWorkGroupSize = std::stoull(match[1]);
  return takeLine(transcript, "") &&
         takeMatch(transcript, "Maximum work dimensions supported: [1-9][0-9]*");
}
