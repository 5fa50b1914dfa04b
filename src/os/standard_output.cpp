// The checks of the standard output at start and end, and its line-by-line delivery. The C++
// standard library cannot tell a closed descriptor from an open one, nor line-buffer a stream
// on every system; the first is written here once per system, the second once for all.
#include "os/standard_output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__unix__) || defined(__APPLE__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

void reportOutputFailure(int error) {
  if (error != 0) {
    std::fprintf(stderr, "Error: Cannot write the output: %s\n", std::strerror(error));
  } else {
    std::fprintf(stderr, "Error: Cannot write the output.\n");
  }
}

// 0 when the standard output's descriptor is open, else the error that says it is not.
int descriptorError() {
#if defined(_WIN32)
  const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  return handle == nullptr || handle == INVALID_HANDLE_VALUE ? EBADF : 0;
#elif defined(__unix__) || defined(__APPLE__)
  return fcntl(STDOUT_FILENO, F_GETFD) == -1 ? errno : 0;
#else
  // Nothing to ask here; a closed output shows as a failed write at the end.
  return 0;
#endif
}

// 0 when the descriptor closes without an error, else that error. Some file systems (NFS, for
// one) report a failed write only when a descriptor of the file is closed; a copy is closed so
// that the standard output stays open for whatever the runtime prints while the process ends.
int closingError() {
#if defined(__unix__) || defined(__APPLE__)
  const int copy = dup(STDOUT_FILENO);
  if (copy == -1) {
    return 0;
  }
  return close(copy) == 0 ? 0 : errno;
#else
  return 0;
#endif
}

}  // namespace

bool standardOutputOpen() {
  const int error = descriptorError();
  // A checker that knows no system sees only the fallback, which always answers 0.
  // cppcheck-suppress knownConditionTrueFalse
  if (error != 0) {
    reportOutputFailure(error);
    return false;
  }
  return true;
}

void deliverEveryLine() {
  // Fully buffered, with printOutput flushing at each line end: line buffering where no
  // system offers it. Unbuffered, the Microsoft runtime writes each character on its own.
  constexpr std::size_t kBufferSize = 16384;
  std::setvbuf(stdout, nullptr, _IOFBF, kBufferSize);
}

void printOutput(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::vprintf(format, arguments);
  va_end(arguments);
  // A failed write is not lost: it leaves the stream's error flag, which standardOutputWritten
  // reports at the end.
  if (std::strchr(format, '\n') != nullptr) {
    std::fflush(stdout);
  }
}

bool standardOutputWritten() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  int error = errno;
  if (flushed && std::ferror(stdout) == 0) {
    error = closingError();
    // cppcheck-suppress knownConditionTrueFalse
    if (error == 0) {
      return true;
    }
  } else if (flushed) {
    // An earlier line failed to be written, and the reason it set went with the runtime's
    // calls since. One more newline asks again; the transcript is broken already, so one that
    // does get through costs nothing.
    std::clearerr(stdout);
    errno = 0;
    const bool probeWritten = std::fputc('\n', stdout) != EOF && std::fflush(stdout) == 0;
    error = probeWritten ? 0 : errno;
  }
  reportOutputFailure(error);
  return false;
}
