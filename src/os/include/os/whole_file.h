// Reading what is left of an open file into one zero-terminated heap block.
#pragma once

#include <cstdio>
#include <memory>

// Frees a block that readWholeFile handed out.
struct WholeFileFreer {
  void operator()(char* block) const;
};
using WholeFileText = std::unique_ptr<char, WholeFileFreer>;

// Reads file from its position to its end into a new block, the bytes followed by a zero byte.
// Null after printing "Error: Cannot
// allocate memory for source buffer." when the block cannot grow, or "Error: Cannot read
// file: <path>" when the read fails. The caller keeps and closes file.
WholeFileText readWholeFile(std::FILE* file, const char* path);
