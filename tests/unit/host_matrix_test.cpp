// The host matrix routines: the random fill, the serial reference multiply (which stores the
// transpose of the row-major product) and the comparison with its display.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture_stdout.h"
#include "host/matrix.h"
#include "matrix_display.h"

namespace {

using Matrix = std::vector<float>;

// An n x n matrix with every element value.
Matrix filled(int n, float value) {
  // Braces would make a two-element list of the size and the value.
  Matrix matrix(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), value);
  return matrix;
}

// The four matrices of one comparison, as the test owns them.
class HostMatrixTest : public testing::Test {
 protected:
  // The serial product is written through the pointer kept from serial.
  void useMatrices(int n, const Matrix& a, const Matrix& b,
                   // cppcheck-suppress constParameterReference
                   Matrix& serial, const Matrix& device) {
    n_ = n;
    a_ = a.data();
    b_ = b.data();
    serial_ = serial.data();
    device_ = device.data();
  }

  // multiplyTransposed over the matrices in use, into serial.
  void computeSerial() const { multiplyTransposed(n_, a_, b_, serial_); }

  // What compareAndShowMatrices prints for the matrices in use.
  [[nodiscard]] std::string printedComparison() const {
    return captureStdout([this] { compareAndShowMatrices(n_, a_, b_, serial_, device_); });
  }

 private:
  int n_ = 0;
  const float* a_ = nullptr;
  const float* b_ = nullptr;
  float* serial_ = nullptr;
  const float* device_ = nullptr;
};

// Counts the lines of text and checks that it ends with a newline.
int countLines(const std::string& text) {
  EXPECT_TRUE(text.empty() || text.back() == '\n') << text;
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// fillRandomMatrix

using FillRandomTest = HostMatrixTest;

TEST_F(FillRandomTest, DrawsExactlyNTimesNValuesInRowMajorOrder) {
  const int n = 4;
  const unsigned seed = 20240611;
  std::srand(seed);
  std::vector<int> draws;
  for (int k = 0; k <= n * n; ++k) {
    draws.push_back(std::rand());
  }

  Matrix matrix = filled(n, -1.0F);
  std::srand(seed);
  fillRandomMatrix(n, matrix.data());
  const int nextDraw = std::rand();

  for (int index = 0; index < n * n; ++index) {
    EXPECT_EQ(matrix[index], static_cast<float>(draws[index] % 20)) << "index " << index;
  }
  EXPECT_EQ(nextDraw, draws.back()) << "fillRandomMatrix drew more or fewer values than n * n";
}

// multiplyTransposed

struct ProductCase {
  const char* name;
  int n;
  Matrix a;
  Matrix b;
  Matrix transposedProduct;  // element (i, j) = row j of a dot column i of b
};

void PrintTo(const ProductCase& c, std::ostream* os) {
  *os << c.name << ": order " << c.n;
}

// The inputs are not symmetric and do not commute, so the plain product, the product in the
// other order and its transpose all differ from the expected result.
const ProductCase kProductCases[] = {
    {"Order1", 1, {3}, {4}, {12}},
    {"Order2", 2, {1, 2, 3, 4}, {5, 6, 7, 8}, {19, 43, 22, 50}},
    {"Order3",
     3,
     {1, 2, 3, 4, 5, 6, 7, 8, 10},
     {2, 0, 1, 1, 3, 0, 0, 1, 4},
     {4, 13, 22, 9, 21, 34, 13, 28, 47}},
};

class MultiplySerialTest : public HostMatrixTest,
                           public testing::WithParamInterface<ProductCase> {};

TEST_P(MultiplySerialTest, StoresTransposeOfRowMajorProduct) {
  const ProductCase& c = GetParam();
  Matrix a = c.a;
  Matrix b = c.b;
  Matrix serial = filled(c.n, -1.0F);
  Matrix device = filled(c.n, -1.0F);
  useMatrices(c.n, a, b, serial, device);

  computeSerial();

  EXPECT_EQ(serial, c.transposedProduct);
  EXPECT_EQ(a, c.a) << "inputs must not change";
  EXPECT_EQ(b, c.b) << "inputs must not change";
  EXPECT_EQ(device, filled(c.n, -1.0F)) << "only the result is written";
}

// The fake and end-to-end tests check results against this oracle; it must give the same.
TEST_P(MultiplySerialTest, TestOracleGivesTheSameProduct) {
  const ProductCase& c = GetParam();
  EXPECT_EQ(transposedProduct(static_cast<std::size_t>(c.n), c.a, c.b), c.transposedProduct);
}

INSTANTIATE_TEST_SUITE_P(Table, MultiplySerialTest, testing::ValuesIn(kProductCases),
                         [](const testing::TestParamInfo<ProductCase>& info) {
                           return std::string(info.param.name);
                         });

// compareAndShowMatrices

using CompareAndShowTest = HostMatrixTest;

TEST_F(CompareAndShowTest, EqualResultsPrintVerdictAndFourMatricesExactly) {
  Matrix a{4, 13, 0, 18, 13, 6, 1, 18, 1};
  Matrix b{4, 5, 12, 19, 2, 1, 8, 3, 5};
  // %g form: whole numbers without a fraction, a half as 0.5, large values in exponent form.
  Matrix serial{263, 367, 1083, 7, 0, 0.5F, 61, 259, 1234567};
  Matrix device = serial;
  useMatrices(3, a, b, serial, device);

  EXPECT_EQ(printedComparison(),
            " Result matrices are the same :)\n"
            "A:\n"
            "\t4\t13\t0\n"
            "\t18\t13\t6\n"
            "\t1\t18\t1\n"
            "B:\n"
            "\t4\t5\t12\n"
            "\t19\t2\t1\n"
            "\t8\t3\t5\n"
            "Output_Serial:\n"
            "\t263\t367\t1083\n"
            "\t7\t0\t0.5\n"
            "\t61\t259\t1.23457e+06\n"
            "Output_OpenCL:\n"
            "\t263\t367\t1083\n"
            "\t7\t0\t0.5\n"
            "\t61\t259\t1.23457e+06\n");
}

struct VerdictCase {
  const char* name;
  int index;  // element of the n = 3 results that is set to the two values below
  float serialValue;
  float deviceValue;
  bool same;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
  *os << c.name << ": element " << c.index << " serial " << c.serialValue << ", device "
      << c.deviceValue << (c.same ? ", the same" : ", differ");
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

const VerdictCase kVerdictCases[] = {
    {"FirstElementDiffers", 0, 5, 6, false},
    {"LastElementDiffers", 8, 5, 6, false},
    {"DiffersByOneUlp", 4, 1.0F, std::nextafter(1.0F, 2.0F), false},
    {"NaNInBoth", 4, kNaN, kNaN, false},
    {"NaNInDeviceOnly", 4, 5, kNaN, false},
    {"PositiveAndNegativeZero", 4, 0.0F, -0.0F, true},
    {"NegativeAndPositiveZero", 4, -0.0F, 0.0F, true},
};

class CompareVerdictTest : public HostMatrixTest,
                           public testing::WithParamInterface<VerdictCase> {};

TEST_P(CompareVerdictTest, ComparesEveryElementExactlyAndStillShowsMatrices) {
  const VerdictCase& c = GetParam();
  Matrix a = filled(3, 1);
  Matrix b = filled(3, 2);
  Matrix serial = filled(3, 3);
  Matrix device = filled(3, 3);
  serial[c.index] = c.serialValue;
  device[c.index] = c.deviceValue;
  useMatrices(3, a, b, serial, device);

  const std::string out = printedComparison();

  const std::string verdict =
      c.same ? " Result matrices are the same :)\n" : " Result matrices differ!!\n";
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), verdict);
  EXPECT_NE(out.find("\nA:\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nOutput_OpenCL:\n"), std::string::npos) << out;
  EXPECT_EQ(countLines(out), 1 + 4 * (1 + 3)) << out;
}

INSTANTIATE_TEST_SUITE_P(Table, CompareVerdictTest, testing::ValuesIn(kVerdictCases),
                         [](const testing::TestParamInfo<VerdictCase>& info) {
                           return std::string(info.param.name);
                         });

// The display as printed for a matrix of whole numbers: the label, then each row as tabs and
// numbers.
std::string printedBlock(const char* label, int n, const Matrix& matrix) {
  std::string text = std::string(label) + "\n";
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      text += "\t" + std::to_string(static_cast<int>(matrix[r * n + c]));
    }
    text += "\n";
  }
  return text;
}

struct DisplayLimitCase {
  const char* name;
  int n;
  bool shown;  // the four matrices are printed, else one line says they are too big
};

void PrintTo(const DisplayLimitCase& c, std::ostream* os) {
  *os << c.name << ": order " << c.n << (c.shown ? ", shown" : ", too big to show");
}

// On both sides of the limit, every element is compared, the last one too.
const DisplayLimitCase kDisplayLimitCases[] = {
    {"OrderTenIsShown", 10, true},
    {"OrderElevenIsTooBig", 11, false},
};

class DisplayLimitTest : public HostMatrixTest,
                         public testing::WithParamInterface<DisplayLimitCase> {};

TEST_P(DisplayLimitTest, ComparesWholeMatricesAndShowsThemUpToTheLimit) {
  const DisplayLimitCase& c = GetParam();
  Matrix a = filled(c.n, 1);
  Matrix b = filled(c.n, 2);
  Matrix serial = filled(c.n, 3);
  Matrix device = filled(c.n, 3);
  useMatrices(c.n, a, b, serial, device);

  for (const bool same : {true, false}) {
    device.back() = same ? 3 : 4;
    const std::string matrices = c.shown ? printedBlock("A:", c.n, a) + printedBlock("B:", c.n, b) +
                                               printedBlock("Output_Serial:", c.n, serial) +
                                               printedBlock("Output_OpenCL:", c.n, device)
                                         : " Matrices too big to display\n";
    EXPECT_EQ(printedComparison(),
              (same ? " Result matrices are the same :)\n" : " Result matrices differ!!\n") +
                  matrices);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DisplayLimitTest, testing::ValuesIn(kDisplayLimitCases),
                         [](const testing::TestParamInfo<DisplayLimitCase>& info) {
                           return std::string(info.param.name);
                         });

// A negative order squared would count elements that are not there.
TEST_F(CompareAndShowTest, NegativeOrderCountsAsSameAndPrintsOnlyLabels) {
  Matrix none;  // no matrices at all: nothing may be read
  useMatrices(-2, none, none, none, none);
  EXPECT_EQ(printedComparison(),
            " Result matrices are the same :)\nA:\nB:\nOutput_Serial:\nOutput_OpenCL:\n");
}

}  // namespace
