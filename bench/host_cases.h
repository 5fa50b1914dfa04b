// The inputs of each matrix order and their product as the program defines it, shared by every
// row that checks a result: built once per order and process.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

// Inputs of order n filled by fillRandomMatrix from a seed of n, and their product as the
// program defines it (multiplyTransposed's), computed on every core.
struct HostCase {
  std::int32_t n = 0;
  std::vector<float> a;
  std::vector<float> b;
  std::vector<float> reference;
};

const HostCase& hostCase(std::int32_t n);

// True when result equals the reference element by element.
bool sameAsReference(const HostCase& host, const std::vector<float>& result);

// Ends a throughput row of whoever computed result ("CLBlast", "the device"): fails it with
// callFailure when a call failed, or when result differs from the serial product; else reports
// its GFLOP/s. True when the row passed.
bool finishThroughputRow(benchmark::State& state, bool callsSucceeded, const char* callFailure,
                         const HostCase& host, const std::vector<float>& result,
                         const char* computedBy);
