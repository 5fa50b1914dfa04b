// The scratch-directory fixture, the captured program run and the transcript normalisation
// shared by the scenario tests against the OpenCL test double.
#include "program_harness.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "driver/benchmark_run.h"
#include "driver/benchmark_state.h"
#include "driver/program.h"
#include "host/timer.h"
#include "opencl/compute_state.h"

namespace {

// The display has the program's own order.
constexpr std::size_t kElements = std::size_t{kMatrixOrder} * std::size_t{kMatrixOrder};

// Replaces the number in every "<label><number><unit>\n" line with placeholder. Only the
// characters "%lg" prints for a finite value count as the number.
std::string replaceMeasured(std::string text, const std::string& label, const std::string& unit,
                            const std::string& placeholder) {
  std::size_t at = 0;
  while ((at = text.find(label, at)) != std::string::npos) {
    const bool lineStart = at == 0 || text[at - 1] == '\n';
    const std::size_t start = at + label.size();
    std::size_t end = start;
    while (end < text.size() && text[end] != '\0' &&
           std::strchr("0123456789.e+-", text[end]) != nullptr) {
      ++end;
    }
    if (lineStart && end > start && text.compare(end, unit.size(), unit) == 0) {
      text.replace(start, end - start, placeholder);
      at = start + placeholder.size();
    } else {
      at = start;
    }
  }
  return text;
}

std::string deviceVerdict(const Displayed& shown) {
  const std::vector<long> product = transposedProduct(kMatrixOrder, shown.a, shown.b);
  if (shown.device == product) {
    return "product";
  }
  if (shown.device == std::vector<long>(kElements, 0)) {
    return "zeros";
  }
  std::size_t differing = 0;
  std::size_t where = 0;
  for (std::size_t e = 0; e < kElements; ++e) {
    if (shown.device[e] != product[e]) {
      ++differing;
      where = e;
    }
  }
  if (differing == 1 && shown.device[where] == product[where] + 1) {
    return "product with element " + std::to_string(where) + " increased by 1";
  }
  return "";
}

// A new empty folder under the temporary folder, or the empty path. Names are drawn until one
// is free, as mkdtemp does; Windows has no mkdtemp.
std::filesystem::path makeScratchFolder() {
  std::random_device random;
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  for (int attempt = 0; attempt < 100 && !error; ++attempt) {
    std::filesystem::path candidate = base / ("clmb-fake-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate, error)) {
      return candidate;
    }
  }
  return {};
}

}  // namespace

void FakeProgramTest::SetUp() {
  fakecl::reset();
  previousDirectory_ = std::filesystem::current_path().string();
  scratch_ = makeScratchFolder().string();
  ASSERT_FALSE(scratch_.empty()) << "no scratch folder under the temporary folder";
  std::filesystem::create_directory(std::filesystem::path(scratch_) / "OpenCL");
  std::filesystem::current_path(scratch_);
  // The double does not compile it; any text will do.
  writeKernelFile("__kernel void Multiply(__global const float* a) {}\n");
}

void FakeProgramTest::TearDown() {
  // Whatever a scenario asserts, the program never misuses the API on the way.
  EXPECT_EQ(fakecl::joinLines(fakecl::misuse()), "");
  if (!previousDirectory_.empty()) {
    std::filesystem::current_path(previousDirectory_);
  }
  if (!scratch_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
}

void FakeProgramTest::writeKernelFile(const std::string& text) {
  std::ofstream file(std::filesystem::path(scratch_) / kKernelPath, std::ios::binary);
  file << text;
  ASSERT_TRUE(file.good());
}

void FakeProgramTest::removeKernelFile() {
  std::filesystem::remove(std::filesystem::path(scratch_) / kKernelPath);
}

void resetProgramRecords() {
  computeState = ComputeState{};
  benchmarkState = BenchmarkState{};
  intervalTimer = IntervalTimer{};
}

CapturedRun runProgramCaptured() {
  resetProgramRecords();
  CapturedRun run;
  run.transcript = captureStdout([&run] { run.status = runProgram(); });
  return run;
}

void printFaults(const std::vector<fakecl::Fault>& faults, std::ostream* os) {
  *os << "faults {";
  const char* separator = "";
  for (const fakecl::Fault& fault : faults) {
    *os << separator << fakecl::describe(fault);
    separator = ", ";
  }
  *os << "}";
}

void PrintTo(const StartupCase& c, std::ostream* os) {
  *os << c.name << ": " << c.platforms.size() << " platforms, ";
  printFaults(c.faults, os);
  *os << ", exit status " << c.status;
}

void expectStartupCase(const StartupCase& scenario, const std::vector<fakecl::Api>& calls) {
  fakecl::scenario.platforms = scenario.platforms;
  fakecl::scenario.faults = scenario.faults;

  const CapturedRun run = runProgramCaptured();

  EXPECT_EQ(normalised(run.transcript), scenario.transcript);
  EXPECT_EQ(run.status, scenario.status);
  EXPECT_EQ(fakecl::callLogText(calls), fakecl::joinLines(scenario.calls));
  // A failed attempt leaves nothing alive, and a run releases what it created, once.
  EXPECT_EQ(fakecl::joinLines(fakecl::liveObjects()), "");
}

std::string normalised(const std::string& transcript) {
  std::string text = replaceMeasured(transcript, "Serial: ", " ms\n", "<ms>");
  text = replaceMeasured(text, "OpenCL: ", " ms\n", "<ms>");
  text = replaceMeasured(text, "Clock resolution: ", " ns\n", "<ns>");

  const std::optional<Displayed> shown = parseDisplay(text, kMatrixOrder);
  if (!shown) {
    return text;
  }
  for (std::size_t e = 0; e < kElements; ++e) {
    if (shown->a[e] < 0 || shown->a[e] > 19 || shown->b[e] < 0 || shown->b[e] > 19) {
      return text;
    }
  }
  const std::string verdict = deviceVerdict(*shown);
  if (shown->serial != transposedProduct(kMatrixOrder, shown->a, shown->b) || verdict.empty()) {
    return text;
  }
  return text.substr(0, displayStart(text)) + "<matrices; Output_OpenCL: " + verdict + ">\n";
}

std::vector<long> wholeNumbers(const std::vector<unsigned char>& bytes) {
  std::vector<long> values;
  for (std::size_t at = 0; at + sizeof(float) <= bytes.size(); at += sizeof(float)) {
    float value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    values.push_back(static_cast<long>(value));
  }
  return values;
}
