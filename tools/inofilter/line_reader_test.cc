// Tests of splitting a stream, handed over in blocks, into lines.
#include "line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct SplitCase {
  const char* name;
  std::vector<std::string> blocks;
  std::vector<std::string> lines;
  char separator = '\n';
};

// Feeds the blocks as reads would deliver them, each at most as large as
// the room offered, and collects every line.
std::vector<std::string> split(const std::vector<std::string>& blocks, size_t read_size,
                               char separator) {
  LineReader reader(read_size, separator);
  std::vector<std::string> lines;
  auto take = [&] {
    Line line;
    while (reader.next(&line)) {
      EXPECT_EQ(line.data[line.size], separator);
      EXPECT_EQ(line.holds_nul, std::memchr(line.data, '\0', line.size) != nullptr);
      lines.emplace_back(line.data, line.size);
    }
  };
  for (const std::string& block : blocks) {
    for (size_t done = 0; done < block.size();) {
      size_t size;
      char* room = reader.room(&size);
      EXPECT_NE(room, nullptr);
      EXPECT_GE(size, read_size);
      size_t n = std::min(size, block.size() - done);
      std::memcpy(room, block.data() + done, n);
      reader.fill(n);
      done += n;
      take();
    }
  }
  take();
  return lines;
}

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

class LineReaderSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(LineReaderSplit, GivesTheLinesUpToEachNewline) {
  const SplitCase& c = GetParam();
  for (size_t read_size : {1, 3, 64 * 1024}) {
    EXPECT_EQ(split(c.blocks, read_size, c.separator), c.lines) << "read size " << read_size;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineReaderSplit,
    testing::ValuesIn(std::vector<SplitCase>{
        {"Nothing", {}, {}},
        {"OneLine", {"a\n"}, {"a"}},
        {"NoFinalNewline", {"a\nb"}, {"a"}},
        {"OnlyUnfinished", {"abc"}, {}},
        {"EmptyLines", {"\n\na\n\n"}, {"", "", "a", ""}},
        {"KeepsBlanksAndReturns", {" a \r\n\rb\t\n"}, {" a \r", "\rb\t"}},
        {"KeepsNul", {"a\0b\n\0\n"s}, {"a\0b"s, "\0"s}},
        {"NulsAmongLines", {"a\nb\0"s, "c\nd\n\0\0\ne\n"s}, {"a", "b\0c"s, "d", "\0\0"s, "e"}},
        {"LineAcrossBlocks", {"ab", "c\nd", "e\n"}, {"abc", "de"}},
        {"NewlineAlone", {"ab", "\n", "\n"}, {"ab", ""}},
        {"LongLine", {std::string(200000, 'x') + "\ny\n"}, {std::string(200000, 'x'), "y"}},
        {"LongLineInPieces",
         {std::string(70000, 'x'), std::string(70000, 'y'), "\nz"},
         {std::string(70000, 'x') + std::string(70000, 'y')}},
        {"NulEnds", {"a\0b\nc\0\0d"s}, {"a", "b\nc", ""}, '\0'},
        {"NulEndsAcrossBlocks", {"a\n", "b\0c"s, "\0"s}, {"a\nb", "c"}, '\0'},
    }),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
