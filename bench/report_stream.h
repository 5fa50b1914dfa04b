// Keeps the program's own console output out of the benchmark report. The operations the suite
// drives print with printf to file descriptor 1; the report goes to the original standard output
// through std::cout, which is rebound to a duplicate of it.
#pragma once

// Duplicates standard output for the report, points std::cout at the duplicate and file
// descriptor 1 at /dev/null (or at standard error when showProgramOutput is set, to see the
// runtime's and the program's messages). False if a descriptor could not be set up.
bool separateReportFromProgramOutput(bool showProgramOutput);

// Flushes the report, gives std::cout its own buffer back and restores file descriptor 1.
void restoreStandardOutput();
