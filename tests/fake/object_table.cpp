// The test double's handles and object table: the handles it gives out, the objects created
// and released through them, and the misuse of handles it has seen.
#include <sstream>
#include <utility>

#include "double_internals.h"

namespace fakecl {
namespace {

using internal::Kind;
using internal::Object;

constexpr unsigned kKindShift = 12;
constexpr std::uintptr_t kSerialMask = (std::uintptr_t{1} << kKindShift) - 1;
// A device's serial holds its platform and its own position, four bits each: the scenarios
// stay far below 15 of either.
constexpr unsigned kDeviceShift = 4;
constexpr std::uintptr_t kDeviceMask = (std::uintptr_t{1} << kDeviceShift) - 1;

struct ObjectTable {
  std::map<std::uintptr_t, Object> objects;  // created objects, by handle value
  std::map<Kind, unsigned> serials;
  std::vector<std::string> misuse;
};

ObjectTable table;

// Handles are integers by design (see double_internals.h); these two casts are the only places
// that turn one into the other.
std::uintptr_t valueOf(const void* handle) {
  return reinterpret_cast<std::uintptr_t>(handle);  // NOLINT(*-pro-type-reinterpret-cast)
}

Kind kindOf(std::uintptr_t value) {
  return static_cast<Kind>(value >> kKindShift);
}

void* makeHandle(Kind kind, std::uintptr_t serial) {
  // The program treats handles as opaque; these are never dereferenced.
  return reinterpret_cast<void*>(  // NOLINT(performance-no-int-to-ptr,*-pro-type-reinterpret-cast)
      (static_cast<std::uintptr_t>(kind) << kKindShift) | serial);
}

}  // namespace

namespace internal {

void* createObject(Kind kind, Object object) {
  const auto serial = static_cast<std::uintptr_t>(++table.serials[kind]);
  void* handle = makeHandle(kind, serial);
  object.kind = kind;
  table.objects[valueOf(handle)] = std::move(object);
  return handle;
}

Object* findObject(const void* handle, Kind kind, Api api) {
  if (handle == nullptr) {
    return nullptr;
  }
  const auto found = table.objects.find(valueOf(handle));
  if (found == table.objects.end() || found->second.kind != kind) {
    noteMisuse(api, "unknown handle " + handleName(handle));
    return nullptr;
  }
  if (!found->second.alive) {
    noteMisuse(api, handleName(handle) + " used after release");
    return nullptr;
  }
  return &found->second;
}

const Platform* findPlatform(const void* handle) {
  const std::uintptr_t value = valueOf(handle);
  const std::uintptr_t serial = value & kSerialMask;
  if (handle == nullptr || kindOf(value) != Kind::Platform || serial == 0 ||
      serial > scenario.platforms.size()) {
    return nullptr;
  }
  return &scenario.platforms[serial - 1];
}

std::size_t platformIndex(const void* handle) {
  return (valueOf(handle) & kSerialMask) - 1;
}

const Device* findDevice(const void* handle) {
  const std::uintptr_t value = valueOf(handle);
  const std::uintptr_t platformSerial = (value & kSerialMask) >> kDeviceShift;
  const std::uintptr_t deviceSerial = value & kDeviceMask;
  if (handle == nullptr || kindOf(value) != Kind::Device || platformSerial == 0 ||
      platformSerial > scenario.platforms.size() || deviceSerial == 0 ||
      deviceSerial > scenario.platforms[platformSerial - 1].devices.size()) {
    return nullptr;
  }
  return &scenario.platforms[platformSerial - 1].devices[deviceSerial - 1];
}

void noteMisuse(Api api, const std::string& what) {
  table.misuse.push_back(std::string(apiName(api)) + ": " + what);
}

void clearObjects() {
  table = ObjectTable{};
}

}  // namespace internal

std::vector<std::string> liveObjects() {
  std::vector<std::string> live;
  for (const auto& [value, object] : table.objects) {
    if (object.alive) {
      live.push_back(handleName(makeHandle(kindOf(value), value & kSerialMask)));
    }
  }
  return live;
}

std::vector<std::string> misuse() {
  return table.misuse;
}

std::string handleName(const void* handle) {
  if (handle == nullptr) {
    return "null";
  }
  const std::uintptr_t value = valueOf(handle);
  const std::string serial = std::to_string(value & kSerialMask);
  switch (kindOf(value)) {
    case Kind::Platform:
      return "platform " + serial;
    case Kind::Device:
      return "device " + std::to_string((value & kSerialMask) >> kDeviceShift) + "." +
             std::to_string(value & kDeviceMask);
    case Kind::Context:
      return "context " + serial;
    case Kind::Queue:
      return "queue " + serial;
    case Kind::Program:
      return "program " + serial;
    case Kind::Kernel:
      return "kernel " + serial;
    case Kind::Mem:
      return "mem " + serial;
  }
  std::ostringstream text;
  text << "0x" << std::hex << value;
  return text.str();
}

cl_platform_id platformHandle(std::size_t p) {
  return static_cast<cl_platform_id>(makeHandle(Kind::Platform, p + 1));
}

cl_device_id deviceHandle(std::size_t p, std::size_t d) {
  return static_cast<cl_device_id>(makeHandle(Kind::Device, ((p + 1) << kDeviceShift) | (d + 1)));
}

}  // namespace fakecl
