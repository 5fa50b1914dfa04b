// The chunked read of a whole file. No length is asked for first: the block grows as the bytes
// come, so a file of any size, one whose size changes while it is read, or one that has no
// size (a pipe) is read exactly as far as it goes.
#include "os/whole_file.h"

#include <cstdint>
#include <cstdlib>

#include "os/standard_output.h"

void WholeFileFreer::operator()(char* block) const {
  std::free(block);
}

WholeFileText readWholeFile(std::FILE* file, const char* path) {
  constexpr std::size_t kFirstCapacity = 4096;
  WholeFileText text;
  std::size_t capacity = 0;
  std::size_t length = 0;
  do {
    std::size_t wanted = 0;
    if (capacity == 0) {
      wanted = kFirstCapacity;
    } else if (capacity <= SIZE_MAX / 2) {
      wanted = capacity * 2;
    }
    // A successful realloc has released the old block or kept it as the new one; a failed one
    // has left it as it was, to be freed here.
    char* const old = text.release();
    text.reset(static_cast<char*>(wanted != 0 ? std::realloc(old, wanted) : nullptr));
    if (text == nullptr) {
      std::free(old);
      printOutput("Error: Cannot allocate memory for source buffer.\n");
      return nullptr;
    }
    capacity = wanted;
    // One byte of the block is kept for the terminating zero.
    length += std::fread(text.get() + length, 1, capacity - 1 - length, file);
    if (std::ferror(file) != 0) {
      printOutput("Error: Cannot read file: %s\n", path);
      return nullptr;
    }
  } while (std::feof(file) == 0);
  text.get()[length] = '\0';
  return text;
}
