// Tests of the SSL domain defines: the token reader, publication, reuse and withdrawal.
#include "defines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "module_state.h"
#include "slot_record.h"
#include "test_support.h"

namespace {

using Names = std::vector<std::string>;

// This text and the placeholder below repeat constants that defines.cc keeps in an unnamed
// namespace. A change there has to be made here too.
const char marker[] = "tolvi_start_defines";
const char placeholder[] = "tolvi_alloc_define";
// How list() shows the entry that names the module's record of its slots.
const char record_text[] = "<slot record>";
// The listing tool, under the root this build of the module reads.
void write_tool(const std::string &output, int code) {
  fixture::write_lister(BRISEL_ROOT, output, code);
}

// For a and b this gives "-DSSL.a\n-DSSL.b\n", so white space ends the last word as well.
std::string tokens(const Names &domains) {
  std::string out;
  for (const std::string &d : domains) out += "-DSSL." + d + "\n";
  return out;
}

// Every read of input until the end: a domain, or what the reader passed over.
std::string read_all(const std::string &input, size_t max_length) {
  // A real stream, written by length, lets the input hold NUL bytes and run far past the room for
  // a domain.
  FILE *in = tmpfile();
  fwrite(input.data(), 1, input.size(), in);
  // A stream opened for update needs a repositioning call between writing and reading, and the
  // reader must start at the first byte.
  rewind(in);
  std::vector<char> domain(max_length + 1);  // exactly the room promised, for the sanitizers
  std::string out;
  for (;;) {
    token_read read = read_ssl_token(in, domain.data(), max_length);
    if (read == token_read::end) break;
    if (read == token_read::domain) out += std::string(domain.data()) + "\n";
    if (read == token_read::too_long) out += "<too long>\n";
    if (read == token_read::not_token) out += "<other>\n";
  }
  fclose(in);
  return out;
}

// The input is a std::string, not a C string, because one case has a NUL byte inside; that case
// gives its length of 20 explicitly.
struct read_case {
  const char *name;
  std::string input;
  const char *expected;
};

// The expected texts assume room for 8 characters: 12345678 fits, while the ninth character of
// 123456789 turns the word into too_long. A word that is just "-DSSL" matches 5 of the 6 prefix
// characters and stores nothing, so it counts as another form.
const read_case read_cases[] = {
    {"empty", "", ""},
    {"white_space_only", " \n\t\r\n", ""},
    {"one_per_line", "-DSSL.alpha\n-DSSL.beta\n", "alpha\nbeta\n"},
    {"two_on_a_line", "  -DSSL.a\t-DSSL.b\r\n", "a\nb\n"},
    {"no_final_newline", "-DSSL.a", "a\n"},
    {"percent_kept", "-DSSL.%s%n%%\n", "%s%n%%\n"},
    {"other_words_passed_over_whole", "foo -DSSL -DSSLx.y x-DSSL.y -dssl.z -DSSL.ok",
     "<other>\n<other>\n<other>\n<other>\n<other>\nok\n"},
    {"prefix_without_domain", "-DSSL. -DSSL.x", "<other>\nx\n"},
    {"longest_domain_fits", "-DSSL.12345678\n", "12345678\n"},
    {"one_too_long_passed_over_whole", "-DSSL.123456789 -DSSL.ok\n", "<too long>\nok\n"},
    {"far_too_long", "-DSSL." + std::string(2000, 'x') + "\n-DSSL.ok", "<too long>\nok\n"},
    {"too_long_up_to_the_end", "-DSSL." + std::string(100000, 'x'), "<too long>\n"},
    {"nul_inside_never_cuts_a_name_short", std::string("-DSSL.ab\0cd -DSSL.ok", 20),
     "<other>\nok\n"},
};

class ReadTokenTest : public testing::TestWithParam<read_case> {};

TEST_P(ReadTokenTest, ReadsWholeWords) {
  EXPECT_EQ(read_all(GetParam().input, 8), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Defines, ReadTokenTest, testing::ValuesIn(read_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AddDefineSlotTest, AppendsACopyOfAllTheBytes) {
  standin::reset_defines();
  // The array has the full 276 bytes because add_define_slot copies that many whatever the length
  // of the name; a shorter source would be read past its end.
  char name[276] = "SSL.a.example";
  char *slot = add_define_slot(name);
  ASSERT_EQ(ap_server_config_defines->nelts, 1);
  EXPECT_EQ(reinterpret_cast<char **>(ap_server_config_defines->elts)[0], slot);
  EXPECT_NE(slot, name);
  EXPECT_EQ(memcmp(slot, name, sizeof name), 0);
}

// Runs publication and withdrawal through the module's own hooks. A test chooses what the listing
// tool prints, calls add() or remove(), and compares the whole define list and the logs.
class DefinesTest : public testing::Test {
 protected:
  // The default tool lists nothing and exits with 0. A test that wants names writes another one
  // before it calls add().
  void SetUp() override {
    standin::reset_defines();
    standin::set_error_log_stream(nullptr);
    standin::set_system_log_stream(nullptr);
    unsetenv("ZAZAZIVI_DEFINES_DEBUG");
    write_tool("", 0);
    standin::clear_logs();
  }
  void TearDown() override {
    brisel_test::end_module_cycle();
    unsetenv("ZAZAZIVI_DEFINES_DEBUG");
    std::filesystem::remove_all(BRISEL_ROOT "/usr/lib/dravolin");
  }
  // Does nothing while defines_published is set, so a second publication in one test needs
  // remove() or a cleared flag in between.
  static void add() { brisel_module.add_module(&brisel_module); }
  static void remove() { brisel_module.remove_module(&brisel_module); }
  // Adds entries the way others do, outside the module's slots. The module may blank such an entry
  // but must not write a name or a placeholder into it.
  static void define(const Names &names) {
    for (const std::string &n : names) ap_add_config_define(n.c_str());
  }
  // Fetched anew on each call, because an append can move the array. The strings that the entries
  // point to stay where they are.
  static char **entries() { return reinterpret_cast<char **>(ap_server_config_defines->elts); }
  // The entries' texts; the one naming the module's record of its slots shows as record_text.
  static Names list() {
    // The record is looked up again for each list, so it is also found after cycles in which the
    // module made no new slot.
    const slot_record *record = find_slot_record(0);
    Names names;
    for (int i = 0; i < ap_server_config_defines->nelts; ++i) {
      // Compared by address and not by text, so only the very entry that belongs to the record is
      // replaced.
      names.push_back(record && entries()[i] == record->entry ? record_text : entries()[i]);
    }
    return names;
  }
  // The system log's texts; every line of the publisher is at LOG_ERR with no facility.
  static Names syslog_texts() {
    Names texts;
    for (const auto &line : standin::system_log_lines()) {
      EXPECT_EQ(line.priority, LOG_ERR) << line.text;
      texts.push_back(line.text);
    }
    // Clearing here means that each call returns just the lines logged since the call before.
    standin::clear_logs();
    return texts;
  }
  // The system log's texts, each of which the host's error log has too, for no server at error
  // level: the lines of a tool that failed or was stopped.
  static Names tool_failure_texts() {
    Names logged;
    // The error log is read first, because syslog_texts ends by clearing the logs.
    for (const auto &line : standin::error_log_lines()) {
      EXPECT_EQ(line.server, nullptr) << line.text;
      EXPECT_EQ(line.level, BRISEL_LOG_ERR) << line.text;
      logged.push_back(line.text);
    }
    Names texts = syslog_texts();
    // The two logs must agree line for line. A debug or skipped-domain line goes to the system log
    // alone and would fail this, so the helper suits only runs without such lines.
    EXPECT_EQ(logged, texts);
    return texts;
  }
};

// The list before the first publication, what the tool prints, and the list afterwards.
struct publish_case {
  const char *name;
  Names before;
  std::string output;
  Names after;
};

// The longest domain a slot can hold: 276 bytes less 1 for the NUL and 4 for "SSL." leaves 271. It
// has to be defined above the tables that use it, since they copy it when they are initialized.
const std::string longest(271, 'y');

// The record's entry is expected only where a slot was made, so cases without a published name end
// at the marker. "SSL" and "ssl.beta" survive because the prefix test compares four bytes, case
// included. Entries behind an existing marker stay, as the blanking loop stops there. A domain
// listed twice gets two slots, for nothing looks for duplicates.
const publish_case publish_cases[] = {
    {"empty_list", {}, "-DSSL.alpha\n", {marker, "SSL.alpha", record_text}},
    {"host_defines",
     {"FOO", "SSL.alpha", "SSL", "ssl.beta"},
     "",
     {"FOO", "", "SSL", "ssl.beta", marker}},
    {"bare_prefix_counts", {"SSL."}, "", {"", marker}},
    {"marker_look_alikes",
     {"tolvi_start_definesx", "tolvi_start_define", "SSL.a"},
     "-DSSL.b",
     {"tolvi_start_definesx", "tolvi_start_define", "", marker, "SSL.b", record_text}},
    {"marker_last",
     {"SSL.a", marker},
     "-DSSL.a\n-DSSL.b\n",
     {"", marker, "SSL.a", "SSL.b", record_text}},
    {"behind_marker_untouched",
     {marker, "SSL.other", "TOLVI_ALLOC_DEFINE", "tolvi_alloc_definex", "tolvi_alloc_defin"},
     "-DSSL.a",
     {marker, "SSL.other", "TOLVI_ALLOC_DEFINE", "tolvi_alloc_definex", "tolvi_alloc_defin",
      "SSL.a", record_text}},
    {"two_on_a_line_and_one_twice",
     {},
     "-DSSL.alpha -DSSL.beta\n-DSSL.alpha\n",
     {marker, "SSL.alpha", "SSL.beta", "SSL.alpha", record_text}},
    {"percent_in_new_slot", {}, "-DSSL.%s%n.example\n", {marker, "SSL.%s%n.example", record_text}},
    {"longest_domain", {}, "-DSSL." + longest + "\n", {marker, "SSL." + longest, record_text}},
    {"other_text", {}, "Venquist: no domains\n", {marker}},
};

class PublishTest : public DefinesTest, public testing::WithParamInterface<publish_case> {};

TEST_P(PublishTest, FirstCycle) {
  const publish_case &c = GetParam();
  define(c.before);
  write_tool(c.output, 0);
  add();
  EXPECT_EQ(list(), c.after);
  // Without the debug variable, an ordinary publication writes nothing to the system log.
  EXPECT_EQ(syslog_texts(), Names{});
}

INSTANTIATE_TEST_SUITE_P(Defines, PublishTest, testing::ValuesIn(publish_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Both names pass through one line buffer. After the 200 x's, reading b overwrites only two bytes,
// and the slot is filled from the whole buffer; the memset behind the domain is what keeps the
// remaining x's out of the second slot.
TEST_F(DefinesTest, NewSlotHoldsNameAndZerosToItsEnd) {
  write_tool("-DSSL." + std::string(200, 'x') + "\n-DSSL.b\n", 0);
  add();
  ASSERT_EQ(list().size(), 4u);
  // Entry 0 is the marker and entry 1 the long name, so the short one is entry 2.
  const char *slot = entries()[2];
  EXPECT_STREQ(slot, "SSL.b");
  // "SSL.b" takes 5 of the 276 bytes, which leaves 271 that must be zero.
  EXPECT_EQ(std::string(slot + 5, 271), std::string(271, '\0'));
}

TEST_F(DefinesTest, OverLongDomainIsSkippedWholeWithOneLine) {
  // One character more than the 271 that fit. The 600-character domain below is even longer than
  // the line buffer, of which the reader still fills no more than the room it was given.
  std::string too_long(272, 'z');
  write_tool("-DSSL." + too_long + " -DSSL.ok\n-DSSL." + std::string(600, 'w') + "\n", 0);
  add();
  EXPECT_EQ(list(), (Names{marker, "SSL.ok", record_text}));
  // This line is logged whether or not debugging is on, and shows only the first 32 characters of
  // the domain.
  std::string text = "brisel: skipped a domain longer than 271 characters: ";
  EXPECT_EQ(syslog_texts(),
            (Names{text + std::string(32, 'z') + "...", text + std::string(32, 'w') + "..."}));
}

// The first cycle makes as many slots as the case has placeholders; the second publishes the
// domains into them.
struct reuse_case {
  const char *name;
  int placeholders;
  Names domains;
  Names behind_marker;
};

const std::string P = placeholder;

// The record's entry keeps the place it got after the first run's slots. With 2 slots and 4
// domains, a and b fill entries 2 and 3, the record stays at 4, and c and d are appended as 5 and
// 6.
const reuse_case reuse_cases[] = {
    {"fewer_domains", 3, {"a", "b"}, {"SSL.a", "SSL.b", P, record_text}},
    {"as_many", 2, {"a", "b"}, {"SSL.a", "SSL.b", record_text}},
    {"more_domains", 2, {"a", "b", "c", "d"}, {"SSL.a", "SSL.b", record_text, "SSL.c", "SSL.d"}},
    {"no_output", 2, {}, {P, P, record_text}},
    {"percent_in_placeholder", 1, {"%s%d%n"}, {"SSL.%s%d%n", record_text}},
    {"longest_into_placeholder", 1, {longest}, {"SSL." + longest, record_text}},
};

class ReuseTest : public DefinesTest, public testing::WithParamInterface<reuse_case> {};

TEST_P(ReuseTest, PlaceholdersAreReusedInOrderBeforeSlotsAreAdded) {
  const reuse_case &c = GetParam();
  define({"FOO"});
  Names old;
  // Only the number of these names matters, since remove() turns each of their slots into a
  // placeholder.
  for (int i = 0; i < c.placeholders; ++i) old.push_back("old" + std::to_string(i));
  write_tool(tokens(old), 0);
  add();
  remove();
  // Skips FOO and the marker, and keeps the addresses of the slots and of the record's entry as
  // the first cycle left them.
  std::vector<char *> slots(entries() + 2, entries() + ap_server_config_defines->nelts);
  write_tool(tokens(c.domains), 0);
  add();
  Names expected{"FOO", marker};
  expected.insert(expected.end(), c.behind_marker.begin(), c.behind_marker.end());
  EXPECT_EQ(list(), expected);
  // Equal texts would not prove reuse; equal addresses show that the second cycle wrote into the
  // same memory and added nothing in between.
  for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(entries()[2 + i], slots[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Defines, ReuseTest, testing::ValuesIn(reuse_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct retract_case {
  const char *name;
  Names before;
  Names after;
};

// Withdrawal starts behind the first marker. Without a marker, the search ends at the list's
// length and the loop has nothing to visit, so even "SSL.a" stays.
const retract_case retract_cases[] = {
    {"without_marker", {"SSL.a", "FOO"}, {"SSL.a", "FOO"}},
    {"foreign_entries_around_marker",
     {"SSL.front", marker, "SSL.x", "FOO", "ssl.y"},
     {"SSL.front", marker, "", "FOO", "ssl.y"}},
    {"only_the_first_marker_counts", {marker, "SSL.x", marker, "SSL"}, {marker, "", marker, "SSL"}},
};

class RetractTest : public DefinesTest, public testing::WithParamInterface<retract_case> {};

// Entries the module did not place are never renamed: a short one would be overrun.
TEST_P(RetractTest, BlanksForeignEntriesBehindTheMarker) {
  define(GetParam().before);
  // Called directly, with no publication before it, so none of the entries is a slot of the module
  // and those that match are blanked.
  retract_ssl_defines();
  EXPECT_EQ(list(), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Defines, RetractTest, testing::ValuesIn(retract_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A placeholder takes 19 bytes with its NUL, while a copy of "SSL.x" needs only 6, so writing one
// there would run past its end. Foreign entries are therefore blanked, and the blanks are not
// reused.
TEST_F(DefinesTest, ShortForeignEntriesAmongSlotsAreNeverOverrun) {
  write_tool(tokens({"a"}), 0);
  add();
  define({"SSL.x", "BAR"});
  remove();
  EXPECT_EQ(list(), (Names{marker, P, record_text, "", "BAR"}));
  write_tool(tokens({"b", "c"}), 0);
  add();
  define({"SSL.y"});
  // Name b takes the slot at entry 1. No other slot is free behind it, so c is appended as entry
  // 5, after BAR.
  EXPECT_EQ(list(), (Names{marker, "SSL.b", record_text, "", "BAR", "SSL.c", "SSL.y"}));
  remove();
  EXPECT_EQ(list(), (Names{marker, P, record_text, "", "BAR", P, ""}));
  write_tool(tokens({"d", "e", std::string(271, 'f')}), 0);
  add();
  // Names d and e go to the module's slots at 1 and 5. The third finds no slot left and is
  // appended as entry 7, past the blank that was SSL.y.
  EXPECT_EQ(list(), (Names{marker, "SSL.d", record_text, "", "BAR", "SSL.e", "",
                           "SSL." + std::string(271, 'f')}));
}

struct foreign_case {
  const char *name;
  Names before;  // defined before the module's first publication
  Names after;   // after publishing foreign_domains
};

// Longer than a placeholder, so that a name written into another's copy would overrun it.
const Names foreign_domains{"first.long-domain.example", "second.long-domain.example"};
const std::string first_name = "SSL.first.long-domain.example";
const std::string second_name = "SSL.second.long-domain.example";

// In each case the foreign placeholders reappear unchanged in the expected list, with both names
// and the record's entry behind all that was there before.
const foreign_case foreign_cases[] = {
    {"marker_and_placeholders_from_elsewhere",
     {marker, P, P},
     {marker, P, P, first_name, second_name, record_text}},
    {"placeholders_among_other_defines",
     {"FOO", marker, P, "BAR", P},
     {"FOO", marker, P, "BAR", P, first_name, second_name, record_text}},
    {"placeholder_in_front_of_the_marker",
     {P, marker},
     {P, marker, first_name, second_name, record_text}},
};

class ForeignTest : public DefinesTest, public testing::WithParamInterface<foreign_case> {};

// Placeholders the module did not allocate are never written: names go to slots of its own,
// which later cycles reuse while the others' entries stay as they were.
TEST_P(ForeignTest, PlaceholdersOfOthersAreNeverWritten) {
  const foreign_case &c = GetParam();
  define(c.before);
  write_tool(tokens(foreign_domains), 0);
  add();
  EXPECT_EQ(list(), c.after);
  remove();
  // The expected list after withdrawal is derived from the published one: only the module's two
  // names become placeholders, and the rest must match as it was.
  Names retracted = c.after;
  for (std::string &name : retracted) {
    if (name == first_name || name == second_name) name = P;
  }
  EXPECT_EQ(list(), retracted);
  // The same list each time shows that later cycles find the module's slots among the foreign
  // placeholders and add no entries.
  for (int cycle = 0; cycle < 3; ++cycle) {
    add();
    EXPECT_EQ(list(), c.after) << cycle;
    remove();
  }
}

INSTANTIATE_TEST_SUITE_P(Defines, ForeignTest, testing::ValuesIn(foreign_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Follows the debug lines through four publications: into a new slot, into a reused one and a new
// one together, and with nothing listed.
TEST_F(DefinesTest, DebugLinesTellEveryChange) {
  setenv("ZAZAZIVI_DEFINES_DEBUG", "", 1);
  define({"SSL.old"});
  write_tool(tokens({"a"}), 0);
  add();
  // Filling a new slot has no line of its own; only the reuse of a placeholder is reported as an
  // overwrite.
  EXPECT_EQ(syslog_texts(), (Names{"Removing define \"SSL.old\"", "Publishing variable SSL.a"}));
  define({"SSL.x"});
  remove();
  EXPECT_EQ(syslog_texts(), (Names{"Removing define \"SSL.a\"", "Removing define \"SSL.x\""}));
  write_tool(tokens({"b", "c"}), 0);
  add();
  // The publishing line comes before the overwriting line because it is logged before a place is
  // sought. The slot is entry 2, behind the blanked SSL.old and the marker.
  EXPECT_EQ(syslog_texts(),
            (Names{"Publishing variable SSL.b", "Overwriting define 2: \"tolvi_alloc_define\"",
                   "Publishing variable SSL.c"}));
  remove();
  // Drops the lines of this removal, so that the next check sees only what the empty publication
  // logs.
  syslog_texts();
  write_tool("", 0);
  add();
  // The slots already hold placeholders and the old entries are blank, so there is nothing to
  // withdraw and nothing to report.
  EXPECT_EQ(syslog_texts(), Names{});
  EXPECT_EQ(list(), (Names{"", marker, P, record_text, "", P}));
}

struct exit_case {
  const char *name;
  bool tool_present;
  int code;
  Names logged;
};

// The number logged is the raw wait status, which holds the exit code in its second byte. Code 1
// gives 1 * 256 = 256; 127, the shell's code for a command it cannot find, gives 127 * 256 =
// 32512.
const exit_case exit_cases[] = {
    {"success", true, 0, {}},
    {"exit_1_is_the_wait_status_256", true, 1, {"brisel: Venquist exited with code 256"}},
    {"tool_missing", false, 0, {"brisel: Venquist exited with code 32512"}},
};

class ExitTest : public DefinesTest, public testing::WithParamInterface<exit_case> {};

// Names are placed while the output is read, before the tool's status is known, so a failing
// status adds a log line but takes no name back.
TEST_P(ExitTest, NamesStayPublishedWhateverTheStatus) {
  const exit_case &c = GetParam();
  write_tool(tokens({"a", "b"}), c.code);
  // The command still starts, as it is the shell that fails to find the tool. The log therefore
  // speaks of an exit code and not of a command that could not be executed.
  if (!c.tool_present) std::filesystem::remove(fixture::lister_path(BRISEL_ROOT));
  add();
  EXPECT_EQ(list(),
            (c.tool_present ? Names{marker, "SSL.a", "SSL.b", record_text} : Names{marker}));
  EXPECT_EQ(tool_failure_texts(), c.logged);
}

INSTANTIATE_TEST_SUITE_P(Defines, ExitTest, testing::ValuesIn(exit_cases),
                         [](const auto &info) { return std::string(info.param.name); });

struct stop_case {
  const char *name;
  const char *script;  // the tool's body; a process it leaves running writes its number to $0.pid
  Names published;
  bool shell_exited;  // the shell ended, but what it left running held its output
};

// With exec, sleep replaces the shell, so the tool itself is still running when its time ends. In
// output_closed_early the output ends at once, yet the run must still be waited for and stopped.
const stop_case stop_cases[] = {
    {"still_running_after_its_output",
     "echo -DSSL.a; echo -DSSL.b; exec sleep 30\n",
     {"SSL.a", "SSL.b"},
     false},
    {"last_word_cut_short", "printf '%s\\n%s' -DSSL.a -DSSL.b; exec sleep 30\n", {"SSL.a"}, false},
    {"output_closed_early", "echo -DSSL.a; exec >&-; exec sleep 30\n", {"SSL.a"}, false},
    {"child_left_behind_holds_the_output",
     "echo -DSSL.a; sleep 30 & echo $! >\"$0.pid\"\n",
     {"SSL.a"},
     true},
    {"child_waited_for", "echo -DSSL.a; sleep 30 & echo $! >\"$0.pid\"; wait\n", {"SSL.a"}, false},
};

// Whether process pid has ended: gone, or a zombie no one has reaped yet.
bool has_ended(pid_t pid) {
  // For a process that is gone the file cannot be opened, and the text stays empty.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name stands in parentheses and may itself contain a parenthesis or a space, so the
  // last ") " is sought. The state letter follows it, as the S in "12 (sleep) S 1".
  const size_t state = text.rfind(") ");
  return text.empty() || (state != std::string::npos && text[state + 2] == 'Z');
}

class StopTest : public DefinesTest, public testing::WithParamInterface<stop_case> {};

// A tool that does not end in time is stopped with what it started; what it printed by then is
// published, but for a word that no white space has ended yet.
TEST_P(StopTest, ToolStillRunningAtTheEndOfItsTimeIsStopped) {
  const stop_case &c = GetParam();
  const std::string tool = fixture::lister_path(BRISEL_ROOT);
  brisel_test::write_file(tool, std::string("#!/bin/sh\n") + c.script);
  // The script was written as a plain file and needs the execute permission before the lister
  // command can run it.
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  const auto started = std::chrono::steady_clock::now();
  add();
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_LT(took, std::chrono::seconds(BRISEL_TOOL_TIMEOUT_SECONDS + 5));
  // The lower bound shows that a tool gets its full time, even when its output has ended early;
  // the 50 milliseconds allow for small differences in timing.
  EXPECT_GE(took,
            std::chrono::seconds(BRISEL_TOOL_TIMEOUT_SECONDS) - std::chrono::milliseconds(50));
  Names expected{marker};
  expected.insert(expected.end(), c.published.begin(), c.published.end());
  expected.push_back(record_text);
  EXPECT_EQ(list(), expected);
  const std::string seconds = std::to_string(BRISEL_TOOL_TIMEOUT_SECONDS);
  EXPECT_EQ(tool_failure_texts(),
            Names{c.shell_exited ? "brisel: Venquist exited, but its output did not end in " +
                                       seconds + " seconds: what it left running was stopped"
                                 : "brisel: Venquist did not finish in " + seconds +
                                       " seconds and was stopped"});
  std::ifstream pid_file(tool + ".pid");
  pid_t left_running = 0;
  // Only scripts that leave a child behind write this file. For the others the read fails and the
  // check is skipped.
  if (pid_file >> left_running) {
    bool ended = false;
    // A stopped process can take a moment to disappear, so this polls up to 200 times at 10
    // milliseconds, about 2 seconds in all.
    for (int i = 0; i < 200 && !(ended = has_ended(left_running)); ++i) usleep(10000);
    EXPECT_TRUE(ended) << "process " << left_running << " was left running";
  }
}

INSTANTIATE_TEST_SUITE_P(Defines, StopTest, testing::ValuesIn(stop_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A listing past the bound on names stops at the bound: the names before it stand. Other words
// do not count, and a listing of exactly the bound is whole.
TEST_F(DefinesTest, NamesPastTheirBoundAreNotRead) {
  const struct {
    std::string listing;
    bool cut;
    Names published;
  } cases[] = {
      {tokens({"a", "b"}) + "other words\n", false, {"SSL.a", "SSL.b"}},
      {tokens({"a", "b", "c"}), true, {"SSL.a", "SSL.b"}},
  };
  for (const auto &c : cases) {
    // Each case needs an empty list, or the second would reuse the slots of the first.
    standin::reset_defines();
    std::string text = c.listing;
    // The stream reads straight from text, which must therefore outlive it.
    FILE *listing = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(listing, nullptr);
    // With a bound of 2, the third domain is what makes the result true. In the first case "other"
    // and "words" follow two names, but they are no tokens, so the end is reached and the result
    // is false.
    EXPECT_EQ(publish_listed_domains(listing, 2), c.cut) << c.listing;
    fclose(listing);
    Names expected{marker};
    expected.insert(expected.end(), c.published.begin(), c.published.end());
    expected.push_back(record_text);
    EXPECT_EQ(list(), expected) << c.listing;
  }
}

// A tool that writes without end is stopped at the bound on its output, long before its time,
// and says so once; the names read stand.
TEST_F(DefinesTest, EndlessOutputIsStoppedAtItsBound) {
  const std::string tool = fixture::lister_path(BRISEL_ROOT);
  // The double dash keeps yes from taking -DSSL.a as an option of its own.
  brisel_test::write_file(tool, "#!/bin/sh\nexec yes -- -DSSL.a\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  add();
  // A line of output is 8 bytes, so 500,000 names take 4,000,000 bytes and the bound on names is
  // reached before the one on bytes. The message is the same for both.
  EXPECT_EQ(tool_failure_texts(),
            Names{"brisel: Venquist wrote more than 16777216 bytes or 500000 names and was "
                  "stopped"});
  // The marker, the 500,000 names and the record's entry; the last name is thus at index 500000.
  EXPECT_EQ(ap_server_config_defines->nelts, 1 + 500000 + 1);
  EXPECT_STREQ(entries()[500000], "SSL.a");
}

// With every descriptor taken the pipe cannot be made, as on a host out of descriptors.
TEST_F(DefinesTest, PipeThatCannotBeOpened) {
  define({"SSL.front"});
  write_tool(tokens({"a"}), 0);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Only the soft limit is lowered, which lets the process raise it again below without
  // privileges. It also keeps the loop that uses up the descriptors short.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
  add();
  // The descriptors are given back before the checks, so that logging a failure or a later add()
  // can open files again.
  for (int fd : taken) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(tool_failure_texts(), Names{"brisel: could not execute Venquist"});
  // The flag is set before the tool is started, so the removal hook still withdraws after a failed
  // run.
  EXPECT_EQ(defines_published, 1);
  // The list is made ready even without a listing: the entry in front is blanked and the marker is
  // added. No slot was made, so there is no record's entry.
  EXPECT_EQ(list(), (Names{"", marker}));
  define({"SSL.x"});
  remove();
  EXPECT_EQ(list(), (Names{"", marker, ""}));
  add();
  // The blank left by SSL.x is not a slot of the module, so the first name goes to a new slot
  // behind it.
  EXPECT_EQ(list(), (Names{"", marker, "", "SSL.a", record_text}));
}

// A cycle whose removal hook never ran leaves its names in the module's slots; a fresh copy of
// the module, its flags clear, withdraws them before it publishes, into the same slots.
TEST_F(DefinesTest, NamesOfACycleNeverWithdrawnAreTakenBackFirst) {
  const struct {
    Names domains;
    Names after;
  } cycles[] = {
      {{"a", "b"}, {marker, "SSL.a", "SSL.b", record_text}},
      {{"b"}, {marker, "SSL.b", P, record_text}},
      {{"b"}, {marker, "SSL.b", P, record_text}},
      {{"c", "d", "e"}, {marker, "SSL.c", "SSL.d", record_text, "SSL.e"}},
      {{}, {marker, P, P, record_text, P}},
      {{"a", "b", "c"}, {marker, "SSL.a", "SSL.b", record_text, "SSL.c"}},
  };
  for (const auto &c : cycles) {
    write_tool(tokens(c.domains), 0);
    add();
    EXPECT_EQ(list(), c.after) << c.domains.size();
    // Clearing the flag without calling remove() leaves the names in their slots and still lets
    // the next add() publish.
    defines_published = 0;
  }
  setenv("ZAZAZIVI_DEFINES_DEBUG", "", 1);
  // Discards what the earlier cycles may have logged, so that only the last publication is
  // compared.
  syslog_texts();
  write_tool(tokens({"f"}), 0);
  add();
  // All three old names are withdrawn in slot order before the first new one is read; f then finds
  // a placeholder at entry 1.
  EXPECT_EQ(syslog_texts(), (Names{"Removing define \"SSL.a\"", "Removing define \"SSL.b\"",
                                   "Removing define \"SSL.c\"", "Publishing variable SSL.f",
                                   "Overwriting define 1: \"tolvi_alloc_define\""}));
  EXPECT_EQ(list(), (Names{marker, "SSL.f", P, record_text, P}));
}

// Restarts publish the same names into the same slots: the list keeps its length.
TEST_F(DefinesTest, RestartsKeepTheListLengthAndIfDefineSeesTheNames) {
  write_tool(tokens({"alpha.example", "beta.example"}), 0);
  brisel_test::module_host host;
  std::string error;
  ASSERT_TRUE(
      host.start("<IfDefine SSL.alpha.example>\nAdminPreview Off\n</IfDefine>\n"
                 "<IfDefine SSL.x>\nServerName x\n</IfDefine>\n",
                 &error))
      << error;
  // Added behind the marker after the first start, so the withdrawal at the restart blanks it
  // before the configuration is read again.
  define({"SSL.x"});
  ASSERT_TRUE(host.host().restart(&error)) << error;
  Names first = list();
  EXPECT_EQ(first, (Names{marker, "SSL.alpha.example", "SSL.beta.example", record_text, ""}));
  // Another 999 restarts. Each must leave the same five entries, for a single entry added per
  // restart would show in the comparison below.
  for (int i = 1; i < 1000; ++i) ASSERT_TRUE(host.host().restart(&error)) << error;
  EXPECT_EQ(list(), first);
  // The section for SSL.alpha.example was applied, which shows that the names are published before
  // the host evaluates it.
  EXPECT_EQ(brisel_config_of(host.host().main_server()->rec)->admin_preview, 0);
  // Had SSL.x still been defined at the last restart, its section would have set the name to x.
  EXPECT_EQ(host.host().main_server()->setting("ServerName"), "");
}

}  // namespace
