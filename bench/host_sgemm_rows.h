// The SGEMM row of one host library. Each library has a file of its own implementing these two
// functions, and a binary of its own (clmb_sgemm_LIBRARY): OpenBLAS and BLIS export the same
// BLAS names, and each library is measured at its best, with no other library's threads or
// PoCL's beside it in the process.
#pragma once

#include <cstdint>
#include <vector>

// Makes the library run the kernel (its name for a CPU or an instruction set) in place of its
// own choice for this CPU, before its first call. False, with the reason on standard error,
// where the library takes no such choice here.
bool forceHostSgemmKernel(const char* kernel);

// Registers the library's row at each order, with a title that names the library and the
// kernel it runs, and records the library, its kernel and its threads in the results' context.
void registerHostSgemmRows(const std::vector<std::int32_t>& orders);
