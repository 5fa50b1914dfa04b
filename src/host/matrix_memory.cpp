// The host matrices' allocator: calloc and free until another is installed.
#include "host/matrix_memory.h"

#include <cstdlib>

#include "host/matrix.h"

namespace {

void* callocBlock(std::size_t count, std::size_t size) {
  return std::calloc(count, size);
}

void freeBlock(void* block) {
  std::free(block);
}

MatrixAllocator matrixAllocator = {callocBlock, freeBlock};

}  // namespace

// Swap only while no matrix is outstanding: freeMatrix uses the pair installed at that moment, not
// the one that allocated the block.
MatrixAllocator setMatrixAllocator(MatrixAllocator allocator) {
  const MatrixAllocator previous = matrixAllocator;
  matrixAllocator = allocator;
  return previous;
}

float* allocateMatrix(std::int32_t n) {
  // Order 3 gives 36 bytes, hence 9 floats; order 0 or below requests 0 elements, for which calloc
  // may return null.
  return static_cast<float*>(
      matrixAllocator.allocate(matrixBytes(n) / sizeof(float), sizeof(float)));
}

void freeMatrix(float* matrix) {
  // After a partial allocation failure, freeHostMatrices passes nulls here.
  if (matrix != nullptr) {
    matrixAllocator.release(matrix);
  }
}
