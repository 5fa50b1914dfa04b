// The platform choice of a start-up attempt.
#include "host/platform_choice.h"

#include "host/platform_text.h"

std::optional<std::size_t> choosePlatform(const std::vector<std::string>& vendors,
                                          const std::vector<bool>& hasDevice,
                                          const char* vendorPrefix) {
  if (vendors.empty()) {
    return std::nullopt;
  }
  if (vendorPrefix == nullptr) {
    for (std::size_t p = 0; p < hasDevice.size() && p < vendors.size(); ++p) {
      if (hasDevice[p]) {
        return p;
      }
    }
    // With no device anywhere, bringing up the first platform's device reports why.
    return 0;
  }
  // The last match is taken, not the first: the transcript's own choice, and meant. Keep the
  // loop going to the end.
  std::optional<std::size_t> chosen;
  for (std::size_t p = 0; p < vendors.size(); ++p) {
    if (vendorMatches(vendors[p].c_str(), vendorPrefix)) {
      chosen = p;
    }
  }
  return chosen;
}
