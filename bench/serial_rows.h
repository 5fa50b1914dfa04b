// The program's serial reference loop on the host.
#pragma once

#include <cstdint>
#include <vector>

// multiplyTransposed at the orders given.
void registerSerialRows(const std::vector<std::int32_t>& orders);
