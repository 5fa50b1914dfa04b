// OpenBLAS's SGEMM on the host, on all its threads, computing the program's product.
#pragma once

#include <cstdint>
#include <vector>

void registerOpenblasRows(const std::vector<std::int32_t>& orders);
