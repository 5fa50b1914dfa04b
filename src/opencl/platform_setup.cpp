// Platform selection, the platform and device report, context and queue creation, and the
// teardown of every OpenCL object the program holds.
#include <cstdlib>

#include "host/platform_text.h"
#include "opencl/compute.h"
#include "os/standard_output.h"

namespace {

// Fetches a platform attribute into buffer, which always ends up holding a terminated text:
// the attribute when the query worked and fitted, else the empty text.
const char* fetchPlatformAttribute(cl_platform_id platform, cl_platform_info name, char* buffer) {
  std::size_t returnedSize = 0;
  const cl_int result =
      clGetPlatformInfo(platform, name, kPlatformAttributeBufferSize, buffer, &returnedSize);
  if (result != CL_SUCCESS || returnedSize == 0 || returnedSize > kPlatformAttributeBufferSize) {
    buffer[0] = '\0';
  } else {
    buffer[returnedSize - 1] = '\0';
  }
  return buffer;
}

// Prints the empty line that opens a platform's block and its name and vendor lines. Returns
// the vendor text, which stays in attribute until the next fetch into it.
const char* printPlatformIdentity(cl_platform_id platform, char* attribute) {
  printOutput("\n");
  printOutput("Name      : %s\n", fetchPlatformAttribute(platform, CL_PLATFORM_NAME, attribute));
  printOutput("Vendor    : %s\n", fetchPlatformAttribute(platform, CL_PLATFORM_VENDOR, attribute));
  return attribute;
}

// Prints the rest of a platform's block: version, profile and the extension list.
void printPlatformCapabilities(cl_platform_id platform, char* attribute) {
  printOutput("Version   : %s\n", fetchPlatformAttribute(platform, CL_PLATFORM_VERSION, attribute));
  printOutput("Profile   : %s\n", fetchPlatformAttribute(platform, CL_PLATFORM_PROFILE, attribute));
  printOutput("Extensions: ");
  printExtensionList(fetchPlatformAttribute(platform, CL_PLATFORM_EXTENSIONS, attribute));
  printOutput("\n");
}

// True when the platform offers at least one device of any type.
bool hasDevice(cl_platform_id platform) {
  cl_uint devices = 0;
  return clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &devices) == CL_SUCCESS &&
         devices >= 1;
}

// With no vendor asked for, the first platform that has a device: a runtime registered without
// its hardware (Clover without a supported GPU, Rusticl without RUSTICL_ENABLE) must not hide a
// working one listed after it. When none has a device the first platform stays, and bringing
// up its device then reports why.
cl_uint firstPlatformWithDevice(const cl_platform_id* platforms, cl_uint count) {
  for (cl_uint p = 0; p < count; ++p) {
    if (hasDevice(platforms[p])) {
      return p;
    }
  }
  return 0;
}

// Device facts are printed whatever their query returns; a failed query shows 0.
template <typename Value>
Value queryDeviceFact(cl_device_id device, cl_device_info name) {
  Value value{};
  clGetDeviceInfo(device, name, sizeof value, &value, nullptr);
  return value;
}

void printDeviceFacts(cl_device_id device) {
  printOutput("Global memory size      : %llu\n",
              static_cast<unsigned long long>(
                  queryDeviceFact<cl_ulong>(device, CL_DEVICE_GLOBAL_MEM_SIZE)));
  printOutput("Global memory cache size: %llu\n",
              static_cast<unsigned long long>(
                  queryDeviceFact<cl_ulong>(device, CL_DEVICE_GLOBAL_MEM_CACHE_SIZE)));
  printOutput("Local memory size       : %llu\n",
              static_cast<unsigned long long>(
                  queryDeviceFact<cl_ulong>(device, CL_DEVICE_LOCAL_MEM_SIZE)));
  printOutput("Maximum compute units   : %u\n",
              static_cast<unsigned>(queryDeviceFact<cl_uint>(device, CL_DEVICE_MAX_COMPUTE_UNITS)));
  printOutput("Maximum work group size : %zu\n",
              queryDeviceFact<std::size_t>(device, CL_DEVICE_MAX_WORK_GROUP_SIZE));
  printOutput("\n");
}

// Finds the platforms, lists them on the first call, and picks the one to use. Returns false
// after printing the reason when there is none.
bool selectPlatform(const char* vendorPrefix, cl_platform_id* selected) {
  cl_uint count = 0;
  const cl_int countResult = clGetPlatformIDs(0, nullptr, &count);
  if (countResult == CL_PLATFORM_NOT_FOUND_KHR) {
    printOutput("Error: Vendor ICD problem - cannot find platforms.\n");
    return false;
  }
  if (countResult != CL_SUCCESS) {
    printOutput("Error: Cannot find platforms.\n");
    return false;
  }
  if (count == 0) {
    printOutput("Error: No platforms available.\n");
    return false;
  }
  if (!computeState.platformsListed) {
    printOutput("%u platforms available.\n", static_cast<unsigned>(count));
  }

  auto* platforms = static_cast<cl_platform_id*>(std::calloc(count, sizeof(cl_platform_id)));
  auto* attribute = static_cast<char*>(std::malloc(kPlatformAttributeBufferSize));
  if (platforms == nullptr || attribute == nullptr) {
    printOutput("Error: Cannot allocate memory for the platform list.\n");
    std::free(attribute);
    std::free(platforms);
    return false;
  }
  if (clGetPlatformIDs(count, platforms, nullptr) != CL_SUCCESS) {
    printOutput("Error: Cannot list platforms.\n");
    std::free(attribute);
    std::free(platforms);
    return false;
  }

  // A vendor prefix selects the last platform whose vendor matches, even one without a device.
  bool found = false;
  cl_uint selectedIndex = 0;
  const bool listing = !computeState.platformsListed;
  for (cl_uint p = 0; p < count; ++p) {
    const char* vendor = listing
                             ? printPlatformIdentity(platforms[p], attribute)
                             : fetchPlatformAttribute(platforms[p], CL_PLATFORM_VENDOR, attribute);
    if (vendorMatches(vendor, vendorPrefix)) {
      found = true;
      selectedIndex = p;
    }
    if (listing) {
      printPlatformCapabilities(platforms[p], attribute);
    }
  }
  computeState.platformsListed = true;
  // The device counts are asked only once the list has been printed, so the listing reads as
  // it always has; a vendor attempt never asks them.
  if (vendorPrefix == nullptr) {
    found = true;
    selectedIndex = firstPlatformWithDevice(platforms, count);
  }

  if (!found) {
    printOutput("Error: Cannot find %s platform.\n", vendorPrefix);
  } else {
    *selected = platforms[selectedIndex];
    printOutput("\nUsing %s platform.\n\n",
                fetchPlatformAttribute(*selected, CL_PLATFORM_NAME, attribute));
  }
  std::free(attribute);
  std::free(platforms);
  return found;
}

}  // namespace

bool initOpenCL(const char* vendorPrefix) {
  cl_platform_id platform = nullptr;
  if (!selectPlatform(vendorPrefix, &platform)) {
    return false;
  }

  // A GPU is preferred; any device of the platform will do.
  if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &computeState.device, nullptr) !=
          CL_SUCCESS &&
      clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &computeState.device, nullptr) !=
          CL_SUCCESS) {
    printOutput("Error: Cannot get device ID.\n");
    return false;
  }
  printDeviceFacts(computeState.device);

  cl_int error = CL_SUCCESS;
  computeState.context =
      clCreateContext(nullptr, 1, &computeState.device, nullptr, nullptr, &error);
  if (computeState.context == nullptr || error != CL_SUCCESS) {
    printOutput("Error: Failed to create a compute context.\n");
    if (computeState.context != nullptr) {
      clReleaseContext(computeState.context);
    }
    computeState.context = nullptr;
    return false;
  }

  computeState.queue = clCreateCommandQueue(computeState.context, computeState.device, 0, &error);
  if (computeState.queue == nullptr || error != CL_SUCCESS) {
    printOutput("Error: Failed to create a command queue.\n");
    if (computeState.queue != nullptr) {
      clReleaseCommandQueue(computeState.queue);
    }
    computeState.queue = nullptr;
    clReleaseContext(computeState.context);
    computeState.context = nullptr;
    return false;
  }

  // Printed as the field then holds it, whatever the query returns.
  clGetDeviceInfo(computeState.device, CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS,
                  sizeof computeState.maxWorkItemDimensions, &computeState.maxWorkItemDimensions,
                  nullptr);
  printOutput("Maximum work dimensions supported: %u\n",
              static_cast<unsigned>(computeState.maxWorkItemDimensions));
  return true;
}

void releaseOpenCL() {
  if (computeState.queue != nullptr) {
    clReleaseCommandQueue(computeState.queue);
    computeState.queue = nullptr;
  }
  if (computeState.context != nullptr) {
    clReleaseContext(computeState.context);
    computeState.context = nullptr;
  }
  if (computeState.program != nullptr) {
    clReleaseProgram(computeState.program);
    computeState.program = nullptr;
  }
  if (computeState.kernel != nullptr) {
    clReleaseKernel(computeState.kernel);
    computeState.kernel = nullptr;
  }
}
