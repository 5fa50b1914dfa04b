// The platform choice of each start-up attempt, from the vendor texts real runtimes report and
// the device flags the last attempt asks: a vendor prefix takes the last platform whose vendor
// starts with it, device or not; no prefix takes the first platform with a device, else the
// first platform.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/platform_choice.h"

namespace {

constexpr const char* kNvidia = "NVIDIA";
constexpr const char* kAmd = "Advanced Micro Devices";

// Platform vendor texts as the runtimes report them.
const std::string kNvidiaVendor = "NVIDIA Corporation";
const std::string kAmdVendor = "Advanced Micro Devices, Inc.";
const std::string kIntelVendor = "Intel(R) Corporation";
const std::string kPoclVendor = "The pocl project";
const std::string kRusticlVendor = "Mesa/X.org";
const std::string kCloverVendor = "Mesa";
const std::string kOclgrindVendor = "Oclgrind";

struct ChoiceCase {
  const char* name;
  std::vector<std::string> vendors;
  std::vector<bool> hasDevice;  // as far as the caller asked
  const char* prefix;
  std::optional<std::size_t> chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << c.name << ": prefix " << (c.prefix == nullptr ? "none" : c.prefix) << ", vendors";
  for (const std::string& vendor : c.vendors) {
    *os << " \"" << vendor << "\"";
  }
  *os << ", devices";
  for (const bool flag : c.hasDevice) {
    *os << (flag ? " yes" : " no");
  }
}

const ChoiceCase kChoiceCases[] = {
    {"NvidiaAlone", {kNvidiaVendor}, {}, kNvidia, 0},
    {"NvidiaAfterPocl", {kPoclVendor, kNvidiaVendor}, {}, kNvidia, 1},
    {"AmdBesideIntel", {kIntelVendor, kAmdVendor}, {}, kAmd, 1},
    // The later of two matches wins, whichever comes first in the list.
    {"LaterOfTwoNvidia", {kNvidiaVendor, kPoclVendor, kNvidiaVendor}, {}, kNvidia, 2},
    {"LaterOfTwoAmd", {kAmdVendor, kAmdVendor, kRusticlVendor}, {}, kAmd, 1},
    // A vendor attempt ignores the device flags: it fails later, when it asks for the device.
    {"VendorMatchWithoutDevice", {kNvidiaVendor, kPoclVendor}, {false, true}, kNvidia, 0},
    {"NoNvidiaAmongOthers",
     {kPoclVendor, kRusticlVendor, kOclgrindVendor},
     {},
     kNvidia,
     std::nullopt},
    {"NoAmdBesideNvidia", {kNvidiaVendor, kIntelVendor}, {}, kAmd, std::nullopt},
    // Prefix, not substring, and byte for byte.
    {"NvidiaInsideTheText", {"The NVIDIA-compatible project"}, {}, kNvidia, std::nullopt},
    {"LowerCaseNvidia", {"nvidia corporation"}, {}, kNvidia, std::nullopt},
    {"AmdWithoutItsSuffix", {"Advanced Micro"}, {}, kAmd, std::nullopt},
    // No prefix: the first platform with a device, wherever the vendors' own platforms are.
    {"FirstHasDevice", {kPoclVendor}, {true}, nullptr, 0},
    {"DevicelessCloverBeforePocl", {kCloverVendor, kPoclVendor}, {false, true}, nullptr, 1},
    {"NvidiaIsNotPreferredWithoutPrefix",
     {kCloverVendor, kRusticlVendor, kNvidiaVendor},
     {false, true},
     nullptr,
     1},
    {"NoPlatformHasDevice", {kCloverVendor, kRusticlVendor}, {false, false}, nullptr, 0},
    // The flags stop at the first platform with a device; the platforms after it do not count.
    {"FlagsAskedUpToFirstDevice",
     {kIntelVendor, kPoclVendor, kOclgrindVendor},
     {false, true},
     nullptr,
     1},
    // Flags set past the first one, which the contract allows, leave the first its place.
    {"FirstOfTwoWithDevice", {kPoclVendor, kOclgrindVendor}, {true, true}, nullptr, 0},
    {"FirstOfTwoWithDeviceAfterOneWithout",
     {kCloverVendor, kPoclVendor, kRusticlVendor, kOclgrindVendor},
     {false, true, false, true},
     nullptr,
     1},
    {"EmptyListWithPrefix", {}, {}, kNvidia, std::nullopt},
    {"EmptyListWithoutPrefix", {}, {}, nullptr, std::nullopt},
};

class ChoosePlatformTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoosePlatformTest, ChoosesTheExpectedIndex) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(choosePlatform(c.vendors, c.hasDevice, c.prefix), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(Table, ChoosePlatformTest, testing::ValuesIn(kChoiceCases),
                         [](const testing::TestParamInfo<ChoiceCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
