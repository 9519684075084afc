// End-to-end tests: the built program over small trees, exact output, messages and status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "test_support/run_program.h"
#include "test_support/test_tree.h"

namespace {

using namespace std::string_literals;

// The path follows exactly as it was read, blanks, carriage returns and NUL bytes kept, then a
// newline. A path that fails this way is left out of the output and the run goes on, so rows
// expecting this message still expect status 0.
const std::string kFailed = "Failed getting file information for ";
// getopt's own diagnostic, then the usage line.
const std::string kListNameMissing =
    "inofilter: option requires an argument -- 'f'\n"
    "usage: inofilter [-0q] [-f FILE]\n";

// Rows fill these members by position, so a row that names an output must also spell out
// one_stream before it. Only the contents in files and the text in out have their {NAME} parts
// expanded; args, input and err are taken literally.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;  // made first
  std::string input;
  std::string out;  // with {NAME} for identities
  std::string err;
  int status;
  bool one_stream = false;  // err is then empty, out holds both
  Output output = Output::kPipe;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row by its name instead
// of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class EndToEnd : public testing::TestWithParam<Case> {};

TEST_P(EndToEnd, GivesExactOutputMessagesAndStatus) {
  const Case& c = GetParam();
  Tree tree;
  // Pairs are made in the order given, each content expanded just before its own write. A list
  // that names an odd file must therefore come after that file in the row, as {"nl\nname", ""}
  // stands before {"list", "{nl\nname}\n"}.
  for (const auto& [name, content] : c.files) tree.write(name, tree.expand(content));
  RunOptions options;
  options.args = c.args;
  options.directory = tree.root();
  options.input = c.input;
  options.one_stream = c.one_stream;
  options.output = c.output;
  RunResult result = run_program(options);
  EXPECT_EQ(result.out, tree.expand(c.out));
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
}

// The name becomes part of the test's name, so it must be unique within its suite and hold no
// blanks or punctuation. The same name may recur in another suite, as EmptyInput does.
std::string case_name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Holds the identity of a alone. Since a_link is a hard link to a, rows using this list hold back
// both names, while sym, a link with an inode of its own, passes.
const std::vector<std::pair<std::string, std::string>> kListA = {{"list", "{a}\n"}};

// Without -f each path gives one identity line. A last line without its separator is dropped
// silently: "a\nb" lists only a, and "a" alone lists nothing. An unknown option is reported and
// the run goes on, but -f without a name ends it with status 2 and no output. The s suffix keeps
// the bytes after a NUL, which a plain literal would lose on conversion to std::string.
INSTANTIATE_TEST_SUITE_P(
    ListMode, EndToEnd,
    testing::ValuesIn(std::vector<Case>{
        {"EmptyInput", {}, {}, "", "", "", 0},
        {"Files", {}, {}, "a\nb\ndir/c\n", "{a}\n{b}\n{dir/c}\n", "", 0},
        {"HardLinkSharesIdentity", {}, {}, "a\na_link\n", "{a}\n{a}\n", "", 0},
        {"SymlinksNotFollowed", {}, {}, "sym\ndangling\n", "{sym}\n{dangling}\n", "", 0},
        {"FailingPathBetweenGood",
         {},
         {},
         "a\nmissing\nb\n",
         "{a}\n{b}\n",
         kFailed + "missing\n",
         0},
        {"FileAsDirectory", {}, {}, "a/x\nb\n", "{b}\n", kFailed + "a/x\n", 0},
        {"EmptyLine", {}, {}, "a\n\nb\n", "{a}\n{b}\n", kFailed + "\n", 0},
        {"NoFinalNewline", {}, {}, "a\nb", "{a}\n", "", 0},
        {"SinglePathNoNewline", {}, {}, "a", "", "", 0},
        {"CarriageReturnInName", {}, {}, "cr\r\n", "{cr\r}\n", "", 0},
        {"CarriageReturnKept", {}, {}, "a\r\n", "", kFailed + "a\r\n", 0},
        {"BlanksKept", {}, {}, " a\na \n", "", kFailed + " a\n" + kFailed + "a \n", 0},
        {"PathTwice", {}, {}, "a\na\n", "{a}\n{a}\n", "", 0},
        {"NulInPath", {}, {}, "a\0b\na\0\n"s, "", kFailed + "a\0b\n"s + kFailed + "a\0\n"s, 0},
        {"QuietWithoutList", {"-q"}, {}, "a\n", "{a}\n", "", 0},
        {"ArgumentsIgnored", {"a", "b"}, {}, "a\n", "{a}\n", "", 0},
        {"UnknownOption", {"-x"}, {}, "a\n", "{a}\n", "inofilter: invalid option -- 'x'\n", 0},
        {"ListNameMissing", {"-f"}, {}, "a\n", "", kListNameMissing, 2},
        {"ListNameMissingAfterQuiet", {"-q", "-f"}, {}, "a\n", "", kListNameMissing, 2},
        {"ListNameMissingAfterUnknown",
         {"-x", "-f"},
         {},
         "a\n",
         "",
         "inofilter: invalid option -- 'x'\n" + kListNameMissing,
         2},
    }),
    case_name);

// Paths whose identity is in the list are held back, the others written as read. An unfinished
// last line is dropped from the list too: "{b}\n{a}" holds back b but lets a through.
// ListLinesSkipped counts five: junk, the empty line, "5" without an inode, "5 x", and
// 18446744073709551616, which is 2^64 and one too large for 64 bits. Of several -f options the
// last counts, and -q, before or after it, turns a list that cannot be opened into an empty one.
INSTANTIATE_TEST_SUITE_P(
    FilterMode, EndToEnd,
    testing::ValuesIn(std::vector<Case>{
        {"EmptyInput", {"-f", "list"}, kListA, "", "", "", 0},
        {"HardLinksHeldBack",
         {"-f", "list"},
         kListA,
         "a\nb\na_link\nsym\ndangling\n",
         "b\nsym\ndangling\n",
         "",
         0},
        {"PathWrittenAsRead", {"-f", "list"}, kListA, "./b\ncr\r\n./a\n", "./b\ncr\r\n", "", 0},
        {"FailingPath", {"-f", "list"}, kListA, "missing\nb\n", "b\n", kFailed + "missing\n", 0},
        {"EmptyList", {"-f", "list"}, {{"list", ""}}, "a\nb\n", "a\nb\n", "", 0},
        {"ListWithoutFinalNewline", {"-f", "list"}, {{"list", "{b}\n{a}"}}, "a\nb\n", "a\n", "", 0},
        {"ListLineFurtherText",
         {"-f", "list"},
         {{"list", "{a} further text\n{a}\n"}},
         "a\nb\n",
         "b\n",
         "",
         0},
        {"ListLinesSkipped",
         {"-f", "list"},
         {{"list", "junk\n{a}\n\n5\n5 x\n18446744073709551616 1\n"}},
         "a\nb\n",
         "b\n",
         "Skipped 5 lines of the identity list\n",
         0},
        {"ListLineSkipped",
         {"-f", "list"},
         {{"list", "junk\n"}},
         "a\n",
         "a\n",
         "Skipped 1 line of the identity list\n",
         0},
        {"ListMissing", {"-f", "missing"}, {}, "a\n", "", "Could not open missing\n", 1},
        {"ListMissingQuiet",
         {"-q", "-f", "missing"},
         {},
         "a\nmissing\n",
         "a\n",
         kFailed + "missing\n",
         0},
        {"QuietAfterList", {"-f", "missing", "-q"}, {}, "a\n", "a\n", "", 0},
        {"LastListCounts", {"-f", "missing", "-f", "list"}, kListA, "a\nb\n", "b\n", "", 0},
        {"LastListMissing",
         {"-f", "list", "-f", "other"},
         kListA,
         "a\n",
         "",
         "Could not open other\n",
         1},
        {"ListNameMissingAfterList",
         {"-f", "list", "-f"},
         kListA,
         "a\nb\n",
         "",
         kListNameMissing,
         2},
        {"EmptyListName", {"-f", ""}, {}, "a\n", "", "Could not open \n", 1},
        {"EmptyListNameQuiet", {"-q", "-f", ""}, {}, "a\n", "a\n", "", 0},
        {"HyphenNamesAFile", {"-f", "-"}, {{"-", "{a}\n"}}, "a\nb\n", "b\n", "", 0},
        // A directory opens, and its first read fails: the list ends there,
        // empty, and the run goes on as with an empty list.
        {"ListUnreadable", {"-f", "dir"}, {}, "a\ndir/c\n", "a\ndir/c\n", "", 0},
        {"ListUnreadableQuiet", {"-q", "-f", "dir"}, {}, "a\n", "a\n", "", 0},
        {"PlusSignRead", {"-f", "list"}, {{"list", "+{a}\n"}}, "a\nb\n", "b\n", "", 0},
    }),
    case_name);

// Names that the line form cannot carry, or that are no text at all.
const std::vector<std::pair<std::string, std::string>> kOddNames = {
    {"nl\nname", ""}, {" blank ", ""}, {"\xff\xfe", ""}, {"list", "{a}\n"}};

// With -0 the NUL separates input paths, and in filter mode output paths as well; identity lines,
// messages and the list itself still end in newlines. LineFormUnchanged gives a similar name
// without -0, where "nl\nname" falls into two paths that both fail. In these literals a digit
// right after \0 would be read as part of the octal escape, so keep a letter or blank there.
INSTANTIATE_TEST_SUITE_P(
    NulSeparated, EndToEnd,
    testing::ValuesIn(std::vector<Case>{
        {"ListOddNames",
         {"-0"},
         kOddNames,
         "nl\nname\0 blank \0\xff\xfe\0"s,
         "{nl\nname}\n{ blank }\n{\xff\xfe}\n",
         "",
         0},
        {"ListNewlineInsideName", {"-0"}, {}, "a\nb\0a\0"s, "{a}\n", kFailed + "a\nb\n", 0},
        {"ListEmptyName", {"-0"}, {}, "\0a\0"s, "{a}\n", kFailed + "\n", 0},
        {"ListNoFinalNul", {"-0"}, {}, "a\0b"s, "{a}\n", "", 0},
        {"FilterOddNames",
         {"-0", "-f", "list"},
         kOddNames,
         "nl\nname\0a\0 blank \0\xff\xfe\0a_link\0"s,
         "nl\nname\0 blank \0\xff\xfe\0"s,
         "",
         0},
        {"FilterHoldsBackOddName",
         {"-0", "-f", "list"},
         {{"nl\nname", ""}, {"list", "{nl\nname}\n"}},
         "nl\nname\0b\0"s,
         "b\0"s,
         "",
         0},
        {"FilterNoFinalNul", {"-f", "list", "-0"}, kListA, "b\0a\0b"s, "b\0"s, "", 0},
        {"LineFormUnchanged",
         {"-f", "list"},
         kOddNames,
         "nl\nname\n b \n",
         "",
         kFailed + "nl\n" + kFailed + "name\n" + kFailed + " b \n",
         0},
    }),
    case_name);

// Both streams share one pipe here, so any output the program still holds must go out before a
// message is written. For a, missing, b and an empty line, the expected order is line, message,
// line, message. Messages about options and skipped list lines come before the first path's
// result.
INSTANTIATE_TEST_SUITE_P(OneStream, EndToEnd,
                         testing::ValuesIn(std::vector<Case>{
                             {"ListMessagesInInputOrder",
                              {},
                              {},
                              "a\nmissing\nb\n\n",
                              "{a}\n" + kFailed + "missing\n{b}\n" + kFailed + "\n",
                              "",
                              0,
                              true},
                             {"FilterMessagesInInputOrder",
                              {"-f", "list"},
                              {{"list", "x\n{a}\n"}},
                              "missing\nb\na\ncr\r\n",
                              "Skipped 1 line of the identity list\n" + kFailed +
                                  "missing\nb\ncr\r\n",
                              "",
                              0,
                              true},
                             {"OptionMessageFirst",
                              {"-x"},
                              {},
                              "missing\na\n",
                              "inofilter: invalid option -- 'x'\n" + kFailed + "missing\n{a}\n",
                              "",
                              0,
                              true},
                         }),
                         case_name);

// Expected once a run, however many lines could not be written, and together with status 1.
const std::string kWriteFailed = "Could not write standard output\n";

// NothingWrittenNoError holds back a and reports missing on the error stream, so no byte is due on
// standard output and a full device is no failure. ClosedPipe expects a message and status 1,
// which means the broken pipe must arrive as a write error and not end the process by SIGPIPE.
INSTANTIATE_TEST_SUITE_P(
    WriteErrors, EndToEnd,
    testing::ValuesIn(std::vector<Case>{
        {"ListToFullDisk", {}, {}, "a\nb\n", "", kWriteFailed, 1, false, Output::kFullDevice},
        {"FilterToFullDisk",
         {"-f", "list"},
         kListA,
         "b\na\n",
         "",
         kWriteFailed,
         1,
         false,
         Output::kFullDevice},
        {"NothingWrittenNoError",
         {"-f", "list"},
         kListA,
         "a\nmissing\n",
         "",
         kFailed + "missing\n",
         0,
         false,
         Output::kFullDevice},
        {"ClosedPipe", {}, {}, "a\nb\n", "", kWriteFailed, 1, false, Output::kClosedPipe},
    }),
    case_name);

// A standard input or output set not to block, as a shared terminal or
// socket may be, loses no line: the program waits until it can go on.
struct NonBlockingCase {
  const char* name;
  bool input;
  Output output;
};

// An overload of its own is needed, as the one for Case does not take this type.
void PrintTo(const NonBlockingCase& c, std::ostream* out) { *out << c.name; }

class NonBlocking : public testing::TestWithParam<NonBlockingCase> {};

TEST_P(NonBlocking, LosesNoLine) {
  // At two bytes a line the input is 200000 bytes, and the output at least twice that, as an
  // identity line has four bytes or more. Both exceed the 64 KiB that a Linux pipe holds by
  // default, so neither can pass in one go.
  constexpr int kLines = 100000;
  Tree tree;
  std::string input;
  std::string expected;
  // Every input line names the same file, so its text is expanded once and repeated.
  const std::string line = tree.expand("{a}\n");
  for (int i = 0; i < kLines; ++i) {
    input += "a\n";
    expected += line;
  }
  RunOptions options;
  options.directory = tree.root();
  options.input = input;
  options.nonblocking_input = GetParam().input;
  options.output = GetParam().output;
  RunResult result = run_program(options);
  // The sizes are compared first for a readable failure; the contents go through EXPECT_TRUE so
  // that a mismatch does not print two strings of several hundred kilobytes.
  EXPECT_EQ(result.out.size(), expected.size());
  EXPECT_TRUE(result.out == expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// Each row makes one side nonblocking and leaves the other as usual, so a failure tells whether
// waiting to read or waiting to write went wrong.
INSTANTIATE_TEST_SUITE_P(Streams, NonBlocking,
                         testing::ValuesIn(std::vector<NonBlockingCase>{
                             {"Input", true, Output::kPipe},
                             {"OutputReadSlowly", false, Output::kNonblockingPipe},
                         }),
                         [](const testing::TestParamInfo<NonBlockingCase>& info) {
                           return std::string(info.param.name);
                         });

// A list made by list mode holds back every path it was made from, under
// every name, and nothing else.
TEST(RoundTrip, ListThenFilterWritesNothing) {
  Tree tree;
  // Covers links, a dangling link, directories and a name ending in a carriage return. The two
  // links are recorded as entries themselves, not as what they point to.
  const std::string paths = "a\nb\nsym\ndangling\ndir/c\ncr\r\ndir\n.\n";
  RunOptions options;
  options.directory = tree.root();
  options.input = paths;
  RunResult listed = run_program(options);
  // The listing becomes the list of the next run, so nothing after a failed one would mean
  // anything.
  ASSERT_EQ(listed.status, 0);
  ASSERT_EQ(listed.err, "");
  tree.write("list", listed.out);

  // The input stays as it was, so the same paths now meet the identities just taken from them.
  options.args = {"-f", "list"};
  RunResult filtered = run_program(options);
  EXPECT_EQ(filtered.out, "");
  EXPECT_EQ(filtered.err, "");
  EXPECT_EQ(filtered.status, 0);

  // The first two are other names for listed files: a hard link and another spelling. The file
  // list was made only after the listing, so its identity is not among those listed and it must
  // come through.
  options.input = "a_link\n./dir/c\nlist\n";
  filtered = run_program(options);
  EXPECT_EQ(filtered.out, "list\n");
  EXPECT_EQ(filtered.status, 0);
}

// List mode writes the numbers that lstat gives, for entries of every kind
// and on every file system at hand, whose device numbers differ; and an
// entry whose times lie beyond 2038 is listed like any other.
TEST(ListMode, WritesWhatLstatGives) {
  Tree tree;
  tree.write("dir/sub/", "");
  tree.write("future", "");
  // 2208988800 lies past 2147483647, the last second a signed 32-bit time can hold. A call that
  // had to fit the times into such a field could fail although only the device and inode are
  // wanted.
  const timespec times[2] = {{2208988800, 0}, {2208988800, 0}};  // 2040
  ASSERT_EQ(utimensat(AT_FDCWD, tree.path("future").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  // /proc/self is a symbolic link that leads each process to its own directory. Following it would
  // give the program another entry than the one this test looks at.
  const std::vector<std::string> entries = {tree.path("a"),
                                            tree.path("sym"),
                                            tree.path("dangling"),
                                            tree.path("dir"),
                                            tree.path("dir/sub"),
                                            tree.path("future"),
                                            tree.root() + "/.",
                                            "/",
                                            "/proc",
                                            "/proc/self",
                                            "/dev/null",
                                            "/dev/shm",
                                            "/sys"};
  std::string input;
  std::string expected;
  for (const std::string& entry : entries) {
    struct stat info;
    // An entry this system lacks is left out of both the input and the expected text, so the test
    // also runs where, say, /dev/shm does not exist.
    if (lstat(entry.c_str(), &info) != 0) continue;
    input += entry + "\n";
    // The casts pick the unsigned 64-bit form of to_string whatever width the system gives these
    // fields.
    expected += std::to_string(static_cast<unsigned long long>(info.st_dev)) + " " +
                std::to_string(static_cast<unsigned long long>(info.st_ino)) + "\n";
  }
  RunOptions options;
  options.directory = tree.root();
  options.input = input;
  RunResult result = run_program(options);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// Each line comes out as soon as its path has come in, while the input
// stays open, in list mode and in filter mode.
TEST(FollowsSlowProducer, WritesEachLineAtOnce) {
  // A bound for the failing case only. The input stays open until the last line is checked, so a
  // program that held lines back until the input ended would never deliver them in time.
  constexpr int kTimeoutMs = 10000;
  for (bool filter : {false, true}) {
    SCOPED_TRACE(filter ? "filter mode" : "list mode");
    Tree tree;
    tree.write("list", tree.expand("{a}\n"));
    RunOptions options;
    options.directory = tree.root();
    if (filter) options.args = {"-f", "list"};
    Child child(options);
    ASSERT_TRUE(child.started());
    // A failed ASSERT inside the lambda leaves only the lambda; the test body goes on after it.
    auto send = [&](const std::string& text) {
      ASSERT_EQ(write(child.input(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    send("b\n");
    EXPECT_EQ(read_line(child.out(), kTimeoutMs), filter ? "b\n" : tree.expand("{b}\n"));
    // One path sent in two writes: the program must keep the unfinished "mis" until the separator
    // comes, and report a single path.
    send("mis");
    send("sing\n");
    EXPECT_EQ(read_line(child.err(), kTimeoutMs), kFailed + "missing\n");
    // Two paths in one write. Filter mode holds back a, so the next line out is dir/c; list mode
    // gives a's line first, and the line for dir/c is left unread.
    send("a\ndir/c\n");
    EXPECT_EQ(read_line(child.out(), kTimeoutMs), filter ? "dir/c\n" : tree.expand("{a}\n"));
    // The program ends when its input does, so the input must be closed before the wait.
    child.close_input();
    EXPECT_EQ(child.wait(), 0);
  }
}

// 16777216 bytes. It serves both as the limit and as the measure for lines too long to fit under
// it, so changing it moves both; it must stay below the 18 MB that the large set needs.
constexpr size_t kMemoryLimit = 16 << 20;

TEST(OutOfMemory, IdentityListTooLargeToHold) {
  Tree tree;
  // 1.5 million distinct keys take 18 MB in the set alone.
  std::string list;
  // Each key is distinct, so none can be merged away: 1500000 keys of 12 bytes, a 32-bit device
  // and a 64-bit inode, make 18000000 bytes against a limit of 16777216.
  for (int i = 0; i < 1500000; ++i) list += "7 " + std::to_string(i) + "\n";
  tree.write("list", list);
  RunOptions options;
  options.directory = tree.root();
  options.args = {"-f", "list"};
  options.input = "a\n";
  options.memory_limit = kMemoryLimit;
  RunResult result = run_program(options);
  // Not even the path a comes out: the whole list must be held before any path can be judged.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "out of memory\n");
  EXPECT_EQ(result.status, 1);

  // Zero lifts the limit. The same list and input now succeed, which shows that the memory alone
  // caused the failure.
  options.memory_limit = 0;
  result = run_program(options);
  EXPECT_EQ(result.out, "a\n");
  EXPECT_EQ(result.status, 0);
}

// A list line is read from its two numbers, whatever follows them or
// leads them, so a line longer than the memory allowed is read like any.
TEST(OutOfMemory, ListLineLongerThanMemoryIsRead) {
  Tree tree;
  // 32 MiB, twice the limit, so neither the blanks after a's numbers nor those before b's can be
  // held whole.
  const std::string blanks(2 * kMemoryLimit, ' ');
  tree.write("list",
             tree.expand("{a}") + blanks + "further text\n" + blanks + tree.expand("{b}") + "\n");
  RunOptions options;
  options.directory = tree.root();
  options.args = {"-f", "list"};
  // Only dir/c is missing from the list. If b came out as well, the numbers behind the leading
  // blanks would have been lost; the empty error text shows that no line was counted as skipped.
  options.input = "a\nb\ndir/c\n";
  options.memory_limit = kMemoryLimit;
  RunResult result = run_program(options);
  EXPECT_EQ(result.out, "dir/c\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

TEST(OutOfMemory, LineTooLongToHold) {
  Tree tree;
  RunOptions options;
  options.directory = tree.root();
  // The second line never ends and is as long as the whole limit, so the buffer that gathers it
  // cannot grow far enough.
  options.input = "a\n" + std::string(kMemoryLimit, 'x');
  options.memory_limit = kMemoryLimit;
  RunResult result = run_program(options);
  // The line for a was complete before memory ran out, so it must still be written and not be lost
  // with the failure.
  EXPECT_EQ(result.out, tree.expand("{a}\n"));
  EXPECT_EQ(result.err, "out of memory\n");
  EXPECT_EQ(result.status, 1);

  // With room enough the long line is read to the end of the input and then dropped, as any last
  // line without a separator is: no message, and status 0.
  options.memory_limit = 0;
  result = run_program(options);
  EXPECT_EQ(result.out, tree.expand("{a}\n"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
