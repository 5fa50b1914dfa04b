// How the program reads and lays out platform attributes: the vendor prefix match that selects
// a platform, and the one-extension-per-line layout of the extension list.
#pragma once

// True when prefix is a byte-wise, case-sensitive prefix of vendorText; false if either is null.
bool vendorMatches(const char* vendorText, const char* prefix);

// Prints the space-separated extension list one extension per line, aligned under the
// twelve-character "Extensions: " label that precedes it.
void printExtensionList(const char* extensions);
