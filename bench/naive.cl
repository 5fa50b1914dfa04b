// Baseline kernel for the benchmark suite: one plain dot product per work-item, no blocking,
// no local memory. Work-item (i, j) writes c[i * n + j], row j of a dot column i of b.
__kernel void Multiply(__global const float* a, __global const float* b, __global float* c,
                       const int n) {
  const int i = (int)get_global_id(0);
  const int j = (int)get_global_id(1);
  float sum = 0.0f;
  for (int k = 0; k < n; ++k) {
    sum += a[j * n + k] * b[k * n + i];
  }
  c[i * n + j] = sum;
}
