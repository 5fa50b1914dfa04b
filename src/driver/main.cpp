// Entry point of cl-matmul-bench. Arguments and the environment are not read.
#include "driver/program.h"
#include "os/standard_output.h"

int main() {
  if (!standardOutputOpen()) {
    return 1;
  }
  deliverEveryLine();
  const int status = runProgram();
  // A transcript that was not written is a failed run, whatever the run found.
  return standardOutputWritten() ? status : 1;
}
