// Rows that run on the host: OpenBLAS's SGEMM on all threads, and the program's serial loop.
#pragma once

#include <cstdint>
#include <vector>

// cblas_sgemm with OpenBLAS's full thread count, computing the program's product.
void registerOpenblasRows(const std::vector<std::int32_t>& orders);
// multiplyTransposed, the program's serial reference loop, at the orders given.
void registerSerialRows(const std::vector<std::int32_t>& orders);
