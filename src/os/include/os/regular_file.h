// Opening a file for reading only when it is a regular file, judged on what was opened.
#pragma once

#include <cstdio>

// Opens path for reading in binary mode if it names a regular file (or a link to one). Else
// prints "Error: Cannot open file: <path>" when it cannot be opened, or "Error: Cannot read
// file: <path>" when it is something else (a folder, a named pipe, a device, a socket), and
// returns null. Never waits: a named pipe without a writer is refused at once. The caller
// closes the stream.
std::FILE* openRegularFile(const char* path);
