// The text handling of the platform report: which vendor a prefix selects, and how the
// space-separated extension list is laid out under its label.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "capture_stdout.h"
#include "host/platform_text.h"

namespace {

// Each table row becomes one named test: its strings go to vendorMatches or printExtensionList,
// and the returned flag or the captured standard output must equal the row's expectation. The rows
// hold C strings, so a vendor row can also carry a null pointer, which a std::string cannot.
// GoogleTest calls the PrintTo overloads to describe a row in readable form when it reports a
// failure.
struct VendorCase {
  const char* name;
  const char* vendorText;
  const char* prefix;
  bool matches;
};

// Null is tested first because building a std::string from a null pointer is undefined. The quotes
// keep an empty text distinguishable from null.
std::string quotedOrNull(const char* text) {
  return text == nullptr ? "null" : "\"" + std::string(text) + "\"";
}

void PrintTo(const VendorCase& c, std::ostream* os) {
  *os << c.name << ": vendor " << quotedOrNull(c.vendorText) << ", prefix "
      << quotedOrNull(c.prefix) << (c.matches ? ", matches" : ", does not match");
}

// Null on either side never matches, not even null with null, whereas an empty prefix matches even
// an empty vendor.
const VendorCase kVendorCases[] = {
    {"ExactText", "NVIDIA", "NVIDIA", true},
    {"NvidiaWithCompanySuffix", "NVIDIA Corporation", "NVIDIA", true},
    {"AmdWithCompanySuffix", "Advanced Micro Devices, Inc.", "Advanced Micro Devices", true},
    {"LowerCaseVendor", "nvidia corporation", "NVIDIA", false},
    {"LowerCaseAmd", "advanced micro devices, inc.", "Advanced Micro Devices", false},
    {"PrefixInsideNotAtStart", "The NVIDIA project", "NVIDIA", false},
    {"OtherVendor", "The pocl project", "NVIDIA", false},
    {"EmptyPrefixMatchesAny", "The pocl project", "", true},
    {"EmptyVendorEmptyPrefix", "", "", true},
    {"EmptyVendor", "", "NVIDIA", false},
    {"PrefixLongerThanVendor", "NVIDIA", "NVIDIA Corporation", false},
    {"DiffersInLastPrefixByte", "NVIDIb Corporation", "NVIDIA", false},
    {"NullVendor", nullptr, "NVIDIA", false},
    {"NullPrefix", "NVIDIA Corporation", nullptr, false},
    {"BothNull", nullptr, nullptr, false},
};

class VendorMatchesTest : public testing::TestWithParam<VendorCase> {};

TEST_P(VendorMatchesTest, ComparesPrefixBytewiseAndCaseSensitively) {
  const VendorCase& c = GetParam();
  EXPECT_EQ(vendorMatches(c.vendorText, c.prefix), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Table, VendorMatchesTest, testing::ValuesIn(kVendorCases),
                         [](const testing::TestParamInfo<VendorCase>& info) {
                           // The name becomes part of the test's name, so it must be unique within
                           // the table and use only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

struct ExtensionCase {
  const char* name;
  const char* extensions;
  // Exact output, with no newline after the last extension. Each space becomes a newline plus
  // twelve spaces, so the two spaces in "a  b" leave a line of indent alone between a and b.
  const char* printed;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) {
  *os << c.name << ": \"" << c.extensions << "\"";
}

// Each following extension starts on a new line, indented by the width of "Extensions: ".
const ExtensionCase kExtensionCases[] = {
    {"Empty", "", ""},
    {"Single", "cl_khr_icd", "cl_khr_icd"},
    {"Three", "cl_khr_icd cl_khr_fp64 cl_pocl_content_size",
     "cl_khr_icd\n            cl_khr_fp64\n            cl_pocl_content_size"},
    {"TrailingSpace", "cl_khr_icd cl_khr_fp64 ",
     "cl_khr_icd\n            cl_khr_fp64\n            "},
    {"DoubleSpace", "a  b", "a\n            \n            b"},
};

class PrintExtensionListTest : public testing::TestWithParam<ExtensionCase> {};

TEST_P(PrintExtensionListTest, PutsEachExtensionOnItsOwnAlignedLine) {
  const ExtensionCase& c = GetParam();
  EXPECT_EQ(captureStdout([&] { printExtensionList(c.extensions); }), c.printed);
}

INSTANTIATE_TEST_SUITE_P(Table, PrintExtensionListTest, testing::ValuesIn(kExtensionCases),
                         [](const testing::TestParamInfo<ExtensionCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
