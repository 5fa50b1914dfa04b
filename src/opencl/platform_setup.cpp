// Platform selection, the platform and device report, context and queue creation, and the
// teardown of every OpenCL object the program holds (the kernel loader releases its own).
#include "opencl/platform_setup.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/platform_choice.h"
#include "host/platform_text.h"
#include "opencl/compute_state.h"
#include "opencl/kernel_loader.h"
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

// The device flags of the platforms in list order, up to the first platform that has a
// device: the choice needs no more, and no platform after it is asked.
std::vector<bool> devicesUpToFirst(const cl_platform_id* platforms, cl_uint count) {
  std::vector<bool> flags;
  while (flags.size() < count && (flags.empty() || !flags.back())) {
    flags.push_back(hasDevice(platforms[flags.size()]));
  }
  return flags;
}

// A heap block from malloc or calloc, freed when its owner goes out of scope.
struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};
template <typename Element>
using HeapBlock = std::unique_ptr<Element, FreeBlock>;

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
    // "1 platforms" too: the transcript's own wording, not a slip; keep it.
    printOutput("%u platforms available.\n", static_cast<unsigned>(count));
  }

  const HeapBlock<cl_platform_id> platformBlock(
      static_cast<cl_platform_id*>(std::calloc(count, sizeof(cl_platform_id))));
  const HeapBlock<char> attributeBlock(
      static_cast<char*>(std::malloc(kPlatformAttributeBufferSize)));
  cl_platform_id* platforms = platformBlock.get();
  char* attribute = attributeBlock.get();
  if (platforms == nullptr || attribute == nullptr) {
    printOutput("Error: Cannot allocate memory for the platform list.\n");
    return false;
  }
  if (clGetPlatformIDs(count, platforms, nullptr) != CL_SUCCESS) {
    printOutput("Error: Cannot list platforms.\n");
    return false;
  }

  const bool listing = !computeState.platformsListed;
  std::vector<std::string> vendors;
  for (cl_uint p = 0; p < count; ++p) {
    vendors.emplace_back(listing
                             ? printPlatformIdentity(platforms[p], attribute)
                             : fetchPlatformAttribute(platforms[p], CL_PLATFORM_VENDOR, attribute));
    if (listing) {
      printPlatformCapabilities(platforms[p], attribute);
    }
  }
  computeState.platformsListed = true;
  // The device counts are asked only once the list has been printed, so the listing reads as
  // it always has; a vendor attempt never asks them.
  const std::vector<bool> withDevice =
      vendorPrefix == nullptr ? devicesUpToFirst(platforms, count) : std::vector<bool>{};

  const std::optional<std::size_t> chosen = choosePlatform(vendors, withDevice, vendorPrefix);
  if (!chosen) {
    printOutput("Error: Cannot find %s platform.\n", vendorPrefix);
    return false;
  }
  *selected = platforms[*chosen];
  printOutput("\nUsing %s platform.\n\n",
              fetchPlatformAttribute(*selected, CL_PLATFORM_NAME, attribute));
  return true;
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

// The order, queue, context, program and then kernel (a kernel after its program), is the
// program's own and is meant: OpenCL counts references, so no object goes before the last
// release of what uses it. Keep it call for call; the fake tests pin it (expected::kTeardown).
void releaseOpenCL() {
  if (computeState.queue != nullptr) {
    clReleaseCommandQueue(computeState.queue);
    computeState.queue = nullptr;
  }
  if (computeState.context != nullptr) {
    clReleaseContext(computeState.context);
    computeState.context = nullptr;
  }
  unloadKernel();
}
