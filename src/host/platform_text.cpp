// The vendor prefix match and the extension list layout.
#include "host/platform_text.h"

#include <cstring>

#include "os/standard_output.h"

bool vendorMatches(const char* vendorText, const char* prefix) {
  if (vendorText == nullptr || prefix == nullptr) {
    return false;
  }
  // Only the prefix's length is compared, so "NVIDIA Corporation" matches "NVIDIA", while a
  // shorter vendor text fails at its terminating zero.
  return std::strncmp(vendorText, prefix, std::strlen(prefix)) == 0;
}

void printExtensionList(const char* extensions) {
  for (const char* c = extensions; *c != '\0'; ++c) {
    if (*c == ' ') {
      // Two spaces in a row leave a line blank but for the indent.
      printOutput("\n            ");
    } else {
      printOutput("%c", *c);
    }
  }
}
