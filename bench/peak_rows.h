// The device's own multiply-add rate, the yardstick every throughput row is set against.
#pragma once

// The peak row: bench/peak.cl's kernel of independent multiply-adds, at forcedWidth floats per
// vector when it is 1, 2, 4, 8 or 16, else at the wider of the device's preferred and native
// float widths. Its launch covers every compute unit several times over with groups of the
// size the device allows for that kernel.
void registerPeakRow(int forcedWidth);
