// Which platform a start-up attempt uses, decided from what the platform list showed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// With a vendor prefix: the last platform whose vendor text starts with it (vendorMatches),
// whether or not it has a device; none when no vendor matches. Without one: the first platform
// whose hasDevice flag is set, else the first platform, so that a runtime registered without its
// hardware does not hide a working one listed after it. hasDevice holds the flags in list order
// as far as they were asked, which lets the caller stop asking at the first platform with a
// device. None for an empty list.
std::optional<std::size_t> choosePlatform(const std::vector<std::string>& vendors,
                                          const std::vector<bool>& hasDevice,
                                          const char* vendorPrefix);
