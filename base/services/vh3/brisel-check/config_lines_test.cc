// Tests of the configuration line reader: continuations, the line limit, white space, NUL bytes.
#include "config_lines.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

// Feeds file contents held in memory to read_config_line until it returns false, and compares the
// lines it hands over with the expected ones. Each line is written as its number, a colon and its
// text, so one comparison checks the count of reads and the text together.
struct lines_case {
  const char *name;
  std::string content;
  std::vector<std::string> lines;  // "NUMBER:TEXT", as handed over
};

void PrintTo(const lines_case &c, std::ostream *out) { *out << c.name; }

std::vector<std::string> read_all_lines(const std::string &content) {
  std::vector<std::string> lines;
  // fmemopen refuses an empty buffer; one byte more that is never read makes every content one.
  std::string buffer = content + '\n';
  // The size given leaves out the added newline, so the reader sees exactly the content; only for
  // an empty content does it cover that one byte, which is then consumed before reading starts.
  FILE *in = fmemopen(buffer.data(), content.size() == 0 ? 1 : content.size(), "r");
  if (!in) return {"fmemopen failed"};
  if (content.empty()) fgetc(in);
  char line[config_line_size];
  unsigned number = 0;
  while (read_config_line(in, line, &number)) lines.push_back(std::to_string(number) + ":" + line);
  fclose(in);
  return lines;
}

class ConfigLines : public testing::TestWithParam<lines_case> {};

TEST_P(ConfigLines, AreHandedOverAsTheHostReadsThem) {
  EXPECT_EQ(read_all_lines(GetParam().content), GetParam().lines);
}

// Exactly what one buffer holds beside its terminator, config_line_size - 1.
const std::string long_line(8191, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigLines,
    testing::ValuesIn(std::vector<lines_case>{
        {"Empty", "", {}},
        {"Plain", "Options All\nDirectoryIndex a\n", {"1:Options All", "2:DirectoryIndex a"}},
        {"NoFinalNewline", "Options All", {"1:Options All"}},
        {"EmptyAndCommentLinesTooAreHandedOver", "\n# c\n  \n", {"1:", "2:# c", "3:"}},
        {"WhiteSpaceAtBothEndsGoes", " \t Options\tAll \r\v\f\n", {"1:Options\tAll"}},
        {"CarriageReturnBeforeNewline", "Options All\r\n", {"1:Options All"}},
        {"Continuation", "Options \\\nAll\nX\n", {"2:Options All", "3:X"}},
        {"ContinuationAfterCarriageReturn", "Options \\\r\n  All\r\n", {"2:Options   All"}},
        {"ContinuationsInARow", "a\\\nb\\\nc\n", {"3:abc"}},
        {"EscapedBackslashJoinsNothing",
         "# note \\\\\nOptions All\n",
         {"1:# note \\", "2:Options All"}},
        {"ContinuedCommentTakesTheNextLine", "# note \\\nOptions All\n", {"2:# note Options All"}},
        {"BackslashNotAtTheEnd", "a\\ b\n", {"1:a\\ b"}},
        {"JoinedLastLineIsNeverHandedOver", "Options Indexes\n# x \\\n", {"1:Options Indexes"}},
        {"NulByteEndsTheText", std::string("Options All\0junk\nX\n", 19), {"1:Options All", "2:X"}},
        {"LongLineGoesOnAsTheNextLine",
         "#" + long_line + "Options All\n",
         {"1:#" + long_line.substr(1), "2:xOptions All"}},
        {"NewlineAfterAFullLineIsALineOfItsOwn", long_line + "\n", {"1:" + long_line, "2:"}},
        {"JoinedLineCutAtTheLimit",
         long_line.substr(0, 8000) + "\\\n" + long_line.substr(0, 300) + "\n",
         {"2:" + long_line.substr(0, 8191), "3:" + long_line.substr(0, 109)}},
    }),
    [](const testing::TestParamInfo<lines_case> &info) { return std::string(info.param.name); });

}  // namespace
