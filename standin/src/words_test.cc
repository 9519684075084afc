// Tests of the stand-in's configuration line reader: continuations, numbers and the host's line
// buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standin.h"

namespace {

using standin::config_line_size;
using standin::SourceLine;

// One byte of the buffer goes to the terminating NUL, so a read, or a line joined from several,
// holds at most this many characters.
const size_t kMaxLine = config_line_size - 1;

struct ReadCase {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char *name;
  // A std::string, not a C string, since a case may hold a NUL byte before its end.
  std::string content;
  // A line's number is the count of reads made up to its end: in LongestLine the x's fill read 1,
  // the newline left over is read 2 and gives an empty line, and "b" is 3.
  std::vector<SourceLine> lines;
};

const std::vector<ReadCase> &read_cases() {
  static const std::vector<ReadCase> table = {
      {"ContinuationBeforeNewline",
       "Options Indexes \\\n  FollowSymLinks\nx\n",
       {{2, "Options Indexes   FollowSymLinks"}, {3, "x"}}},
      {"ContinuationBeforeCrLf",
       "Options Indexes \\\r\n  FollowSymLinks\r\nx\r\n",
       {{2, "Options Indexes   FollowSymLinks"}, {3, "x"}}},
      {"EscapedBackslashLosesItsEscape",
       "a \\\\\nb\r\nc \\\\\r\nd\n",
       {{1, "a \\"}, {2, "b"}, {3, "c \\"}, {4, "d"}}},
      {"BlankAndCommentLinesAreHandedOn",
       "\n  # note\n\t\nx\n",
       {{1, ""}, {2, "# note"}, {3, ""}, {4, "x"}}},
      {"ContinuedLastLineIsLost", "a\nb \\\n", {{1, "a"}}},
      {"TextEndsAtANulByte", std::string("a\0b\nc\n", 6), {{1, "a"}, {2, "c"}}},
      {"LongestLine",
       std::string(kMaxLine, 'x') + "\nb\n",
       {{1, std::string(kMaxLine, 'x')}, {2, ""}, {3, "b"}}},
      {"LongerLineInPieces",
       std::string(2 * kMaxLine + 5, 'x') + "\nb",
       {{1, std::string(kMaxLine, 'x')}, {2, std::string(kMaxLine, 'x')}, {3, "xxxxx"}, {4, "b"}}},
      {"PieceReadAsALineOfItsOwn",
       "DirectoryIndex " + std::string(kMaxLine - 15, 'a') + " #x\n",
       {{1, "DirectoryIndex " + std::string(kMaxLine - 15, 'a')}, {2, "#x"}}},
      {"JoinedLineBoundedByTheBuffer",
       std::string(5000, 'a') + "\\\n" + std::string(5000, 'b') + "\\\r\nc\n",
       {{2, std::string(5000, 'a') + std::string(kMaxLine - 5000, 'b')},
        {4, std::string(10000 - kMaxLine, 'b') + "c"}}},
  };
  return table;
}

class ReadLinesTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadLinesTest, LinesAsTheHostHandsThemOn) {
  const ReadCase &c = GetParam();
  const std::vector<SourceLine> lines = standin::read_lines(c.content);
  // Stops the test on a mismatch, as the loop indexes both lists by the same i.
  ASSERT_EQ(lines.size(), c.lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].number, c.lines[i].number) << "line " << i;
    EXPECT_EQ(lines[i].text, c.lines[i].text) << "line " << i;
    EXPECT_LE(lines[i].text.size(), kMaxLine);
  }
}

INSTANTIATE_TEST_SUITE_P(Reader, ReadLinesTest, testing::ValuesIn(read_cases()),
                         [](const testing::TestParamInfo<ReadCase> &info) {
                           return info.param.name;
                         });

}  // namespace
