// The Multiply kernel's argument slots, as OpenCL/Kernel.cl declares them: the two inputs, the
// result and the order n.
#pragma once

#include "opencl/cl_api.h"

enum KernelArgument : cl_uint {
  kArgumentMatrixA = 0,
  kArgumentMatrixB = 1,
  kArgumentResult = 2,
  kArgumentOrder = 3,
};
