// Report stream over a duplicated file descriptor, and the silencing of descriptor 1.
#include "report_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <streambuf>

namespace {

// Buffered output over a POSIX file descriptor, emptied on sync and when full; std::cout writes
// through it so that Google Benchmark's report bypasses descriptor 1.
class DescriptorBuffer : public std::streambuf {
 public:
  void attach(int fd) {
    fd_ = fd;
    setp(buffer_, buffer_ + sizeof buffer_);
  }

 protected:
  int_type overflow(int_type ch) override {
    if (sync() != 0) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }

  int sync() override {
    const char* next = pbase();
    while (next < pptr()) {
      const ssize_t written = ::write(fd_, next, static_cast<std::size_t>(pptr() - next));
      if (written <= 0) {
        return -1;
      }
      next += written;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return 0;
  }

 private:
  int fd_ = -1;
  char buffer_[4096] = {};
};

DescriptorBuffer reportBuffer;
std::streambuf* coutBuffer = nullptr;
int reportFd = -1;

}  // namespace

bool separateReportFromProgramOutput(bool showProgramOutput) {
  std::fflush(stdout);
  reportFd = ::dup(STDOUT_FILENO);
  if (reportFd < 0) {
    return false;
  }
  const int sink = showProgramOutput ? ::dup(STDERR_FILENO) : ::open("/dev/null", O_WRONLY);
  if (sink < 0 || ::dup2(sink, STDOUT_FILENO) < 0) {
    return false;
  }
  ::close(sink);
  reportBuffer.attach(reportFd);
  coutBuffer = std::cout.rdbuf(&reportBuffer);
  return true;
}

void restoreStandardOutput() {
  if (reportFd < 0) {
    return;
  }
  std::cout.flush();
  std::cout.rdbuf(coutBuffer);
  std::fflush(stdout);
  ::dup2(reportFd, STDOUT_FILENO);
  ::close(reportFd);
  reportFd = -1;
}
