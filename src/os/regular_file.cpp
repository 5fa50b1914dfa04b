// The regular-file open, once per system. Checking the path's type first and opening it after
// would be two look-ups of the path: a path swapped for a named pipe between them would make
// the open wait for a writer. So the file is opened in a way that cannot wait, and its kind is
// asked of the open descriptor or handle.
#include "os/regular_file.h"

#include "os/standard_output.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

enum class OpenOutcome { Opened, CannotOpen, NotRegular };

#if defined(_WIN32)

// Folders are opened too (backup semantics), so that they are refused as a kind of file, as
// on POSIX, rather than as a path that cannot be opened.
OpenOutcome openRegular(const char* path, std::FILE** stream) {
  const HANDLE handle =
      CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return OpenOutcome::CannotOpen;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(handle, &information) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(handle);
    return OpenOutcome::NotRegular;
  }
  // The descriptor owns the handle from here on, and the stream owns the descriptor.
  const int descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor == -1) {
    CloseHandle(handle);
    return OpenOutcome::CannotOpen;
  }
  *stream = _fdopen(descriptor, "rb");
  if (*stream == nullptr) {
    _close(descriptor);
    return OpenOutcome::CannotOpen;
  }
  return OpenOutcome::Opened;
}

#else

// Without O_NONBLOCK, opening a named pipe waits for a writer. The flag is cleared once the
// descriptor is known to be a regular file, where it has no meaning anyway.
OpenOutcome openRegular(const char* path, std::FILE** stream) {
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor == -1) {
    // What refuses to be opened this way is a socket or a device with nothing behind it.
    return errno == ENXIO ? OpenOutcome::NotRegular : OpenOutcome::CannotOpen;
  }
  struct stat status = {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return OpenOutcome::NotRegular;
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags == -1 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    close(descriptor);
    return OpenOutcome::CannotOpen;
  }
  *stream = fdopen(descriptor, "rb");
  if (*stream == nullptr) {
    close(descriptor);
    return OpenOutcome::CannotOpen;
  }
  return OpenOutcome::Opened;
}

#endif

}  // namespace

std::FILE* openRegularFile(const char* path) {
  std::FILE* stream = nullptr;
  switch (openRegular(path, &stream)) {
    case OpenOutcome::Opened:
      return stream;
    case OpenOutcome::CannotOpen:
      printOutput("Error: Cannot open file: %s\n", path);
      return nullptr;
    case OpenOutcome::NotRegular:
      printOutput("Error: Cannot read file: %s\n", path);
      return nullptr;
  }
  return nullptr;
}
