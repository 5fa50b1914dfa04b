// CLBlast's SGEMM on the program's device and queue, computing the program's product.
#pragma once

#include <cstdint>
#include <vector>

void registerClblastRows(const std::vector<std::int32_t>& orders);
