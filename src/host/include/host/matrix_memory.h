// Where the host matrices' blocks come from: calloc and free, unless a test installs an
// allocator of its own, as std::pmr::set_default_resource lets a program replace its memory
// resource. It is the one way a test can make the allocation of a host matrix fail.
#pragma once

#include <cstddef>
#include <cstdint>

// A pair of plain functions: allocate returns a zeroed block of count elements of size bytes,
// or null when it refuses; release frees what allocate returned, and is never given null.
struct MatrixAllocator {
  void* (*allocate)(std::size_t count, std::size_t size);
  void (*release)(void* block);
};

// Installs allocator for every later allocateMatrix and freeMatrix and returns the one it
// replaces, so that whoever installs one can put the previous one back.
MatrixAllocator setMatrixAllocator(MatrixAllocator allocator);

// A zeroed n x n matrix of floats, or null when its block cannot be had.
float* allocateMatrix(std::int32_t n);

// Frees a matrix from allocateMatrix; null is skipped.
void freeMatrix(float* matrix);
