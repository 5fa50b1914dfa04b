// Device buffers bound to kernel arguments, integer arguments, and blocking transfers, on the
// compute state's kernel and queue (buffers.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "opencl/cl_api.h"

// Creates a buffer of size bytes and binds it to kernel argument argIndex; null on failure.
cl_mem createKernelBuffer(cl_uint argIndex, cl_mem_flags flags, std::size_t size);
// Releases buffer; a null buffer is skipped.
void releaseBuffer(cl_mem buffer);
// Binds the 32-bit value itself to kernel argument argIndex.
bool setIntArgument(cl_uint argIndex, std::int32_t value);
// Blocking copy of size bytes from host memory to buffer.
bool writeBuffer(cl_mem buffer, std::size_t size, const void* source);
// Blocking copy of size bytes from buffer to host memory.
bool readBuffer(cl_mem buffer, std::size_t size, void* destination);
