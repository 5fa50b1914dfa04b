// Entry point of cl-matmul-bench. Arguments and the environment are not read.
#include "benchmark/program.h"

int main() {
  return runProgram();
}
