// The record of the OpenCL objects in use, which every operation of this library works on.
#pragma once

#include "opencl/cl_api.h"

// The OpenCL objects of the run. The device, context and queue come from initOpenCL, the
// program and kernel from loadKernel; releaseOpenCL releases them all.
struct ComputeState {
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  cl_program program = nullptr;
  cl_kernel kernel = nullptr;
  cl_uint maxWorkItemDimensions = 0;
  // Whether the platform list has been printed: the first attempt of initOpenCL that gets that
  // far prints it, the later attempts do not. Only platform_setup.cpp reads or sets it; it is
  // kept in this record so that the tests that run the program again in one process
  // (tests/fake's resetProgramRecords) reset it with the rest of the record.
  bool platformsListed = false;
};

inline ComputeState computeState;
