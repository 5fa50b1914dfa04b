// The device's multiply-add rate: every work-item runs CLMB_PEAK_CHAINS chains of
// multiply-adds that depend on nothing but themselves, enough to cover the latency of the
// device's FMA units, on vectors of one of five widths (one kernel each; the host picks the
// width the device reports). a * x + y is left for the compiler to fuse where the device fuses
// fastest (FP_CONTRACT is on by default); fma() would force one rounding, which llvmpipe
// emulates at a hundredth of the speed. Rounds, x and y are arguments, so the loop cannot be
// folded; each work-item reads its own rounds from a buffer (all hold the same count), so that
// the loop's count is not one that the runtime can prove the same for the whole group: PoCL
// 7.1 turns such a loop into one round for every work-item of the group at a time, keeping the
// chains of all of them in memory between rounds, and ran this kernel at a hundredth of the
// rate it gets with the count read per work-item (10 against 1190 GFLOP/s here). The lanes
// start apart, so they cannot be merged; odd work-items start one above even
// ones, so the work cannot be hoisted out of PoCL's work-item loop. The host passes x = y = 1:
// every value stays a whole number below 2^24, and the sums written at the end, which keep
// every chain alive, are exact in any order and show a launch that skipped work.
#define CLMB_PEAK_CHAINS 16

#define CLMB_PEAK_KERNEL(name, type, lanes)                                           \
  __kernel void name(__global type* out, __global const int* roundsOf, const float x, \
                     const float y) {                                                 \
    const int rounds = roundsOf[get_global_id(0)];                                    \
    const type start = lanes + (float)(get_global_id(0) & 1);                         \
    type chain[CLMB_PEAK_CHAINS];                                                     \
    _Pragma("unroll") for (int c = 0; c < CLMB_PEAK_CHAINS; ++c) {                    \
      chain[c] = start + (float)c;                                                    \
    }                                                                                 \
    for (int round = 0; round < rounds; ++round) {                                    \
      _Pragma("unroll") for (int c = 0; c < CLMB_PEAK_CHAINS; ++c) {                  \
        chain[c] = chain[c] * x + y;                                                  \
      }                                                                               \
    }                                                                                 \
    type sum = chain[0];                                                              \
    _Pragma("unroll") for (int c = 1; c < CLMB_PEAK_CHAINS; ++c) {                    \
      sum += chain[c];                                                                \
    }                                                                                 \
    out[get_global_id(0)] = sum;                                                      \
  }

CLMB_PEAK_KERNEL(PeakMultiplyAdd1, float, 0.0f)
CLMB_PEAK_KERNEL(PeakMultiplyAdd2, float2, (float2)(0, 1))
CLMB_PEAK_KERNEL(PeakMultiplyAdd4, float4, (float4)(0, 1, 2, 3))
CLMB_PEAK_KERNEL(PeakMultiplyAdd8, float8, (float8)(0, 1, 2, 3, 4, 5, 6, 7))
CLMB_PEAK_KERNEL(PeakMultiplyAdd16, float16,
                 (float16)(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15))
