// The whole-file read: files that end inside the first block, on its edge and many blocks on,
// the empty file, a pipe whose bytes come in pieces and have no size, and reads that fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "capture_stdout.h"
#include "os/whole_file.h"

#if !defined(_WIN32)
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace {

struct StreamCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// A temporary file holding contents, positioned at its start.
Stream fileHolding(const std::string& contents) {
  Stream file(std::tmpfile());
  if (file != nullptr) {
    std::fwrite(contents.data(), 1, contents.size(), file.get());
    std::rewind(file.get());
  }
  return file;
}

// Text of length bytes that repeats no block: a misplaced block shows as a difference.
std::string numberedText(std::size_t length) {
  std::string text;
  for (int line = 0; text.size() < length; ++line) {
    text += "line " + std::to_string(line) + "\n";
  }
  text.resize(length);
  return text;
}

struct FileCase {
  const char* name;
  std::string contents;
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name << ": " << c.contents.size() << " bytes";
}

class WholeFileTest : public testing::TestWithParam<FileCase> {};

TEST_P(WholeFileTest, ReadsEveryByteAndTerminatesThem) {
  const Stream file = fileHolding(GetParam().contents);
  ASSERT_NE(file, nullptr);
  WholeFileText text;

  const std::string output = captureStdout([&] { text = readWholeFile(file.get(), "a file"); });

  EXPECT_EQ(output, "");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text.get()), GetParam().contents);
}

// The first block holds 4095 bytes and the terminating zero.
INSTANTIATE_TEST_SUITE_P(Lengths, WholeFileTest,
                         testing::Values(FileCase{"Empty", ""},
                                         FileCase{"ShortOfTheFirstBlock", "__kernel void k() {}"},
                                         FileCase{"FillsTheFirstBlock", numberedText(4095)},
                                         FileCase{"OneByteBeyondTheFirstBlock", numberedText(4096)},
                                         FileCase{"ManyBlocks", numberedText(100000)}),
                         [](const testing::TestParamInfo<FileCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(WholeFileFromPositionTest, ReadsOnlyWhatFollowsThePosition) {
  const Stream file = fileHolding("skipped|kept");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fseek(file.get(), 8, SEEK_SET), 0);
  WholeFileText text;

  captureStdout([&] { text = readWholeFile(file.get(), "a file"); });

  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text.get()), "kept");
}

#if !defined(_WIN32)

// A pipe has no length to ask for, and its bytes arrive in pieces: the reads come back short
// until the writer closes its end.
TEST(WholeFilePipeTest, ReadsEveryPieceUntilTheWriterCloses) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  const Stream reader(fdopen(ends[0], "rb"));
  ASSERT_NE(reader, nullptr);
  const std::string first = "first piece\n";
  const std::string second = numberedText(10000);
  std::thread writer([&] {
    EXPECT_EQ(write(ends[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(ends[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
    close(ends[1]);
  });
  WholeFileText text;

  const std::string output = captureStdout([&] { text = readWholeFile(reader.get(), "a pipe"); });
  writer.join();

  EXPECT_EQ(output, "");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text.get()), first + second);
}

#endif

#if defined(__linux__)

// Opened, but the first read fails: /proc/self/mem at offset 0 is an unmapped address (EIO), a
// folder has no bytes to read (EISDIR).
struct ReadErrorCase {
  const char* name;
  const char* path;
};

void PrintTo(const ReadErrorCase& c, std::ostream* os) {
  *os << c.path;
}

class WholeFileReadErrorTest : public testing::TestWithParam<ReadErrorCase> {};

TEST_P(WholeFileReadErrorTest, PrintsTheReadErrorAndReturnsNull) {
  const char* path = GetParam().path;
  const Stream file(std::fopen(path, "rb"));
  ASSERT_NE(file, nullptr) << path;
  WholeFileText text;

  const std::string output = captureStdout([&] { text = readWholeFile(file.get(), path); });

  EXPECT_EQ(output, std::string("Error: Cannot read file: ") + path + "\n");
  EXPECT_EQ(text, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Paths, WholeFileReadErrorTest,
                         testing::Values(ReadErrorCase{"ProcessMemory", "/proc/self/mem"},
                                         ReadErrorCase{"Folder", "/"}),
                         [](const testing::TestParamInfo<ReadErrorCase>& info) {
                           return std::string(info.param.name);
                         });

#endif

}  // namespace
