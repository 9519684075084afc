// End-to-end tests: the built program over small trees, exact output, messages and status.
#include <errno.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace {

using namespace std::string_literals;

// A fresh tree in a temporary directory:
//   a, b        files
//   a_link      a hard link to a
//   sym         a symbolic link to a
//   dangling    a symbolic link to nothing
//   "cr\r"      a file whose name ends in a carriage return
//   dir/c       a file in a directory
class Tree {
 public:
  Tree() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") +
                          "/inofilter-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << errno;
      return;
    }
    root_ = pattern;
    write("a", "a");
    write("b", "b");
    write("cr\r", "cr");
    make(mkdir(path("dir").c_str(), 0755), "dir");
    write("dir/c", "c");
    make(link(path("a").c_str(), path("a_link").c_str()), "a_link");
    make(symlink("a", path("sym").c_str()), "sym");
    make(symlink("nowhere", path("dangling").c_str()), "dangling");
  }

  ~Tree() {
    if (!root_.empty()) {
      nftw(root_.c_str(),
           [](const char* name, const struct stat*, int, FTW*) {
             return remove(name);
           },
           16, FTW_DEPTH | FTW_PHYS);
    }
  }

  const std::string& root() const { return root_; }
  std::string path(const std::string& name) const { return root_ + "/" + name; }

  void write(const std::string& name, const std::string& content) const {
    std::ofstream file(path(name), std::ios::binary);
    file << content;
    if (!file.flush()) ADD_FAILURE() << "cannot write " << name;
  }

  // The identity line of an entry, "DEVICE INODE", taken independently.
  std::string identity(const std::string& name) const {
    struct stat info;
    if (lstat(path(name).c_str(), &info) != 0) {
      ADD_FAILURE() << "no entry " << name;
      return "?";
    }
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + " " +
           std::to_string(static_cast<unsigned long long>(info.st_ino));
  }

  // Replaces each {NAME} with the identity of entry NAME.
  std::string expand(const std::string& text) const {
    std::string result;
    size_t at = 0;
    for (;;) {
      size_t open = text.find('{', at);
      if (open == std::string::npos) break;
      size_t close = text.find('}', open);
      result.append(text, at, open - at);
      result += identity(text.substr(open + 1, close - open - 1));
      at = close + 1;
    }
    result.append(text, at);
    return result;
  }

 private:
  void make(int result, const char* name) {
    if (result != 0) ADD_FAILURE() << "cannot make " << name;
  }

  std::string root_;
};

const std::string kFailed = "Failed getting file information for ";

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;  // made first
  std::string input;
  std::string out;  // with {NAME} for identities
  std::string err;
  int status;
  bool one_stream = false;  // err is then empty, out holds both
  Output output = Output::pipe;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class EndToEnd : public testing::TestWithParam<Case> {};

TEST_P(EndToEnd, GivesExactOutputMessagesAndStatus) {
  const Case& c = GetParam();
  Tree tree;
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

std::string case_name(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

const std::vector<std::pair<std::string, std::string>> kListA = {
    {"list", "{a}\n"}};

INSTANTIATE_TEST_SUITE_P(
    ListMode, EndToEnd,
    testing::ValuesIn(std::vector<Case>{
        {"EmptyInput", {}, {}, "", "", "", 0},
        {"Files", {}, {}, "a\nb\ndir/c\n", "{a}\n{b}\n{dir/c}\n", "", 0},
        {"HardLinkSharesIdentity", {}, {}, "a\na_link\n", "{a}\n{a}\n", "", 0},
        {"SymlinksNotFollowed", {}, {}, "sym\ndangling\n",
         "{sym}\n{dangling}\n", "", 0},
        {"FailingPathBetweenGood", {}, {}, "a\nmissing\nb\n", "{a}\n{b}\n",
         kFailed + "missing\n", 0},
        {"FileAsDirectory", {}, {}, "a/x\nb\n", "{b}\n", kFailed + "a/x\n", 0},
        {"EmptyLine", {}, {}, "a\n\nb\n", "{a}\n{b}\n", kFailed + "\n", 0},
        {"NoFinalNewline", {}, {}, "a\nb", "{a}\n", "", 0},
        {"SinglePathNoNewline", {}, {}, "a", "", "", 0},
        {"CarriageReturnInName", {}, {}, "cr\r\n", "{cr\r}\n", "", 0},
        {"CarriageReturnKept", {}, {}, "a\r\n", "", kFailed + "a\r\n", 0},
        {"BlanksKept", {}, {}, " a\na \n", "", kFailed + " a\n" + kFailed + "a \n",
         0},
        {"PathTwice", {}, {}, "a\na\n", "{a}\n{a}\n", "", 0},
        {"NulInPath", {}, {}, "a\0b\na\0\n"s, "",
         kFailed + "a\0b\n"s + kFailed + "a\0\n"s, 0},
        {"QuietWithoutList", {"-q"}, {}, "a\n", "{a}\n", "", 0},
        {"ArgumentsIgnored", {"a", "b"}, {}, "a\n", "{a}\n", "", 0},
        {"UnknownOption", {"-x"}, {}, "a\n", "{a}\n",
         "inofilter: invalid option -- 'x'\n", 0},
        {"ListNameMissing", {"-f"}, {}, "a\n", "{a}\n",
         "inofilter: option requires an argument -- 'f'\n", 0},
    }),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    FilterMode, EndToEnd,
    testing::ValuesIn(std::vector<Case>{
        {"EmptyInput", {"-f", "list"}, kListA, "", "", "", 0},
        {"HardLinksHeldBack", {"-f", "list"}, kListA,
         "a\nb\na_link\nsym\ndangling\n", "b\nsym\ndangling\n", "", 0},
        {"PathWrittenAsRead", {"-f", "list"}, kListA, "./b\ncr\r\n./a\n",
         "./b\ncr\r\n", "", 0},
        {"FailingPath", {"-f", "list"}, kListA, "missing\nb\n", "b\n",
         kFailed + "missing\n", 0},
        {"EmptyList", {"-f", "list"}, {{"list", ""}}, "a\nb\n", "a\nb\n", "",
         0},
        {"ListWithoutFinalNewline", {"-f", "list"}, {{"list", "{b}\n{a}"}},
         "a\nb\n", "a\n", "", 0},
        {"ListLineFurtherText", {"-f", "list"},
         {{"list", "{a} further text\n{a}\n"}}, "a\nb\n", "b\n", "", 0},
        {"ListLinesSkipped", {"-f", "list"},
         {{"list", "junk\n{a}\n\n5\n5 x\n18446744073709551616 1\n"}}, "a\nb\n",
         "b\n", "Skipped 5 lines of the identity list\n", 0},
        {"ListLineSkipped", {"-f", "list"}, {{"list", "junk\n"}}, "a\n", "a\n",
         "Skipped 1 line of the identity list\n", 0},
        {"ListMissing", {"-f", "missing"}, {}, "a\n", "",
         "Could not open missing\n", 1},
        {"ListMissingQuiet", {"-q", "-f", "missing"}, {}, "a\nmissing\n", "a\n",
         kFailed + "missing\n", 0},
        {"QuietAfterList", {"-f", "missing", "-q"}, {}, "a\n", "a\n", "", 0},
        {"LastListCounts", {"-f", "missing", "-f", "list"}, kListA, "a\nb\n",
         "b\n", "", 0},
        {"LastListMissing", {"-f", "list", "-f", "other"}, kListA, "a\n", "",
         "Could not open other\n", 1},
        {"ListNameMissingKeepsList", {"-f", "list", "-f"}, kListA, "a\nb\n",
         "b\n", "inofilter: option requires an argument -- 'f'\n", 0},
        {"EmptyListName", {"-f", ""}, {}, "a\n", "", "Could not open \n", 1},
        {"EmptyListNameQuiet", {"-q", "-f", ""}, {}, "a\n", "a\n", "", 0},
        {"HyphenNamesAFile", {"-f", "-"}, {{"-", "{a}\n"}}, "a\nb\n", "b\n",
         "", 0},
        {"UnreadableListEndsEmpty", {"-f", "dir"}, {}, "a\n", "a\n", "", 0},
        {"PlusSignRead", {"-f", "list"}, {{"list", "+{a}\n"}}, "a\nb\n",
         "b\n", "", 0},
    }),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    OneStream, EndToEnd,
    testing::ValuesIn(std::vector<Case>{
        {"ListMessagesInInputOrder", {}, {}, "a\nmissing\nb\n\n",
         "{a}\n" + kFailed + "missing\n{b}\n" + kFailed + "\n", "", 0, true},
        {"FilterMessagesInInputOrder", {"-f", "list"}, {{"list", "x\n{a}\n"}},
         "missing\nb\na\ncr\r\n",
         "Skipped 1 line of the identity list\n" + kFailed +
             "missing\nb\ncr\r\n",
         "", 0, true},
        {"OptionMessageFirst", {"-x"}, {}, "missing\na\n",
         "inofilter: invalid option -- 'x'\n" + kFailed + "missing\n{a}\n", "",
         0, true},
    }),
    case_name);

const std::string kWriteFailed = "Could not write standard output\n";

INSTANTIATE_TEST_SUITE_P(
    WriteErrors, EndToEnd,
    testing::ValuesIn(std::vector<Case>{
        {"ListToFullDisk", {}, {}, "a\nb\n", "", kWriteFailed, 1, false,
         Output::full_device},
        {"FilterToFullDisk", {"-f", "list"}, kListA, "b\na\n", "",
         kWriteFailed, 1, false, Output::full_device},
        {"NothingWrittenNoError", {"-f", "list"}, kListA, "a\nmissing\n", "",
         kFailed + "missing\n", 0, false, Output::full_device},
        {"ClosedPipe", {}, {}, "a\nb\n", "", kWriteFailed, 1, false,
         Output::closed_pipe},
    }),
    case_name);

// A list made by list mode holds back every path it was made from, under
// every name, and nothing else.
TEST(RoundTrip, ListThenFilterWritesNothing) {
  Tree tree;
  const std::string paths = "a\nb\nsym\ndangling\ndir/c\ncr\r\ndir\n.\n";
  RunOptions options;
  options.directory = tree.root();
  options.input = paths;
  RunResult listed = run_program(options);
  ASSERT_EQ(listed.status, 0);
  ASSERT_EQ(listed.err, "");
  tree.write("list", listed.out);

  options.args = {"-f", "list"};
  RunResult filtered = run_program(options);
  EXPECT_EQ(filtered.out, "");
  EXPECT_EQ(filtered.err, "");
  EXPECT_EQ(filtered.status, 0);

  options.input = "a_link\n./dir/c\nlist\n";
  filtered = run_program(options);
  EXPECT_EQ(filtered.out, "list\n");
  EXPECT_EQ(filtered.status, 0);
}

// Each line comes out as soon as its path has come in, while the input
// stays open, in list mode and in filter mode.
TEST(FollowsSlowProducer, WritesEachLineAtOnce) {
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
    auto send = [&](const std::string& text) {
      ASSERT_EQ(write(child.input(), text.data(), text.size()),
                static_cast<ssize_t>(text.size()));
    };
    send("b\n");
    EXPECT_EQ(read_line(child.out(), kTimeoutMs),
              filter ? "b\n" : tree.expand("{b}\n"));
    send("mis");
    send("sing\n");
    EXPECT_EQ(read_line(child.err(), kTimeoutMs), kFailed + "missing\n");
    send("a\ndir/c\n");
    EXPECT_EQ(read_line(child.out(), kTimeoutMs),
              filter ? "dir/c\n" : tree.expand("{a}\n"));
    child.close_input();
    EXPECT_EQ(child.wait(), 0);
  }
}

constexpr size_t kMemoryLimit = 16 << 20;

TEST(OutOfMemory, IdentityListTooLargeToHold) {
  Tree tree;
  // 1.5 million distinct keys take 18 MB in the set alone.
  std::string list;
  for (int i = 0; i < 1500000; ++i) list += "7 " + std::to_string(i) + "\n";
  tree.write("list", list);
  RunOptions options;
  options.directory = tree.root();
  options.args = {"-f", "list"};
  options.input = "a\n";
  options.memory_limit = kMemoryLimit;
  RunResult result = run_program(options);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "out of memory\n");
  EXPECT_EQ(result.status, 1);

  options.memory_limit = 0;
  result = run_program(options);
  EXPECT_EQ(result.out, "a\n");
  EXPECT_EQ(result.status, 0);
}

TEST(OutOfMemory, LineTooLongToHold) {
  Tree tree;
  RunOptions options;
  options.directory = tree.root();
  options.input = "a\n" + std::string(kMemoryLimit, 'x');
  options.memory_limit = kMemoryLimit;
  RunResult result = run_program(options);
  EXPECT_EQ(result.out, tree.expand("{a}\n"));
  EXPECT_EQ(result.err, "out of memory\n");
  EXPECT_EQ(result.status, 1);

  options.memory_limit = 0;
  result = run_program(options);
  EXPECT_EQ(result.out, tree.expand("{a}\n"));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

}  // namespace
