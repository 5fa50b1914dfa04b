// The four matrices that close a run's transcript, read back into numbers, and the product the
// program and its kernel must compute, as the one oracle the unit, fake and end-to-end tests
// share.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The matrices of a display, row-major.
struct Displayed {
  std::vector<long> a;
  std::vector<long> b;
  std::vector<long> serial;
  std::vector<long> device;
};

namespace display_detail {

// Reads "<label>\n" and then n rows of n "\t<whole number>" and "\n" at *position, which it
// advances. A number is what "%g" prints for a whole number: digits without a leading zero,
// after an optional minus sign.
inline bool parseBlock(const std::string& text, std::size_t* position, const char* label,
                       std::size_t n, std::vector<long>* values) {
  const std::string head = std::string(label) + "\n";
  if (text.compare(*position, head.size(), head) != 0) {
    return false;
  }
  std::size_t at = *position + head.size();
  for (std::size_t row = 0; row < n; ++row) {
    for (std::size_t column = 0; column < n; ++column) {
      if (at >= text.size() || text[at] != '\t') {
        return false;
      }
      ++at;
      const std::size_t start = at;
      if (at < text.size() && text[at] == '-') {
        ++at;
      }
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        ++at;
      }
      const std::string digits = text.substr(start, at - start);
      if (digits.empty() || digits == "-" || (digits.size() > 1 && digits[0] == '0')) {
        return false;
      }
      values->push_back(std::stol(digits));
    }
    if (at >= text.size() || text[at] != '\n') {
      return false;
    }
    ++at;
  }
  *position = at;
  return true;
}

}  // namespace display_detail

// Where the display that closes text begins: its last "A:" line; npos when there is none.
inline std::size_t displayStart(const std::string& text) {
  if (text.compare(0, 3, "A:\n") == 0 && text.find("\nA:\n") == std::string::npos) {
    return 0;
  }
  const std::size_t found = text.rfind("\nA:\n");
  return found == std::string::npos ? std::string::npos : found + 1;
}

// The display of four matrices of order n that closes text, if from its "A:" line to the end
// the text has exactly the shape the program prints, with whole numbers.
inline std::optional<Displayed> parseDisplay(const std::string& text, std::size_t n) {
  std::size_t at = displayStart(text);
  if (at == std::string::npos) {
    return std::nullopt;
  }
  Displayed shown;
  if (!display_detail::parseBlock(text, &at, "A:", n, &shown.a) ||
      !display_detail::parseBlock(text, &at, "B:", n, &shown.b) ||
      !display_detail::parseBlock(text, &at, "Output_Serial:", n, &shown.serial) ||
      !display_detail::parseBlock(text, &at, "Output_OpenCL:", n, &shown.device) ||
      at != text.size()) {
    return std::nullopt;
  }
  return shown;
}

// The transpose of the row-major product a b, which the program and its kernel must compute:
// element (i, j) is row j of a times column i of b. Made from that definition, the product
// first and its transpose after it, rather than in one loop as the program makes it, so that
// the two are not one piece of code twice; tests/unit checks it against its hand-computed table.
template <typename Number>
std::vector<Number> transposedProduct(std::size_t n, const std::vector<Number>& a,
                                      const std::vector<Number>& b) {
  std::vector<Number> product(n * n, Number{0});
  for (std::size_t row = 0; row < n; ++row) {
    for (std::size_t k = 0; k < n; ++k) {
      for (std::size_t column = 0; column < n; ++column) {
        product[row * n + column] += a[row * n + k] * b[k * n + column];
      }
    }
  }
  std::vector<Number> transposed(n * n, Number{0});
  for (std::size_t row = 0; row < n; ++row) {
    for (std::size_t column = 0; column < n; ++column) {
      transposed[column * n + row] = product[row * n + column];
    }
  }
  return transposed;
}
