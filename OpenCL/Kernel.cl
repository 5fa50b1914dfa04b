// Matrix multiply for cl-matmul-bench. Work-item (i, j) of the n x n range writes
// c[i * n + j], the dot product of row j of a with column i of b (all row-major).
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
