// Fuzz target: options_re against its quadratic first form, each gate against its pattern, and
// the rewriter's line against the one the patterns alone give.
#include <string.h>

#include "directive_words.h"
#include "fuzz_host.h"
#include "module_state.h"
#include "options.h"
#include "pattern_gates.h"
#include "patterns.h"
#include "rewrite.h"

namespace {

// options_re as first written: the same matches and groups, at a cost quadratic in white space,
// so it only judges lines short enough to keep the run fast.
const char kQuadraticOptions[] = "^Options(\\s+.*(All|FollowSymlinks).*)?\\s*$";
constexpr size_t kQuadraticLengthLimit = 512;
constexpr int kVectorSize = 30;

// What input bytes stand for in the lines made of them: names, option words and parts of them,
// every kind of white space, quotes and signs.
const char *const kTokens[] = {"Options",
                               "options",
                               "OPTIONS",
                               "AddType",
                               "AddHandler",
                               "SetHandler",
                               "ForceType",
                               "RewriteRule",
                               "DefaultType",
                               "<",
                               "/",
                               "Perl",
                               " ",
                               "\t",
                               "\n",
                               "\r",
                               "\v",
                               "\f",
                               "All",
                               "aLL",
                               "A",
                               "ll",
                               "FollowSymlinks",
                               "followsymlinks",
                               "Follow",
                               "Symlinks",
                               "Indexes",
                               "x",
                               "+",
                               "-",
                               "\"",
                               "'",
                               "\\",
                               "perl-script",
                               "PERL-SCRIPT",
                               "perl-scrip",
                               ";",
                               "[T=perl-script]",
                               "=",
                               ",",
                               "[",
                               "]"};

const pcre *quadratic_options() {
  static const pcre *compiled = [] {
    fuzz::quiet_logs();
    compile_pattern_set(nullptr);
    for (const pattern_slot &slot : pattern_set) {
      fuzz::require(*slot.handle != nullptr, "every pattern compiles", slot.name);
    }
    return compile_pattern(kQuadraticOptions, 0);
  }();
  return compiled;
}

std::string shown(const std::string &line) {
  std::string text;
  for (const char c : line) {
    if (c >= ' ' && c <= '~') {
      text += c;
    } else {
      char code[8];
      snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
      text += code;
    }
  }
  return text;
}

// The same answer and, on a match, the same offsets of the whole match and of every group.
bool same_match(int count, const int *got, int count_wanted, const int *wanted) {
  if (count != count_wanted) return false;
  for (int i = 0; i < 2 * count; ++i) {
    if (got[i] != wanted[i]) return false;
  }
  return true;
}

// What a jailed site's line becomes when every pattern is asked through the library in the set's
// order and the Options line is rebuilt in full-size room: "kept", or the line handed back.
std::string policed_by_patterns(const char *line) {
  static char rebuilt[options_line_size];
  const auto rebuilt_from = [](const char *args) {
    return rebuild_options_line(args, rebuilt, sizeof rebuilt) == strlen("Options")
               ? std::string()
               : std::string(rebuilt);
  };
  int ovector[kVectorSize];
  int r = match_pattern(options_re, line, 0, ovector, kVectorSize);
  if (r < 0) {
    const directive_word name = read_word(line);
    if (text_equals(name.text, "Options")) {
      const char *args = name.end;
      while (is_white_space(*args)) ++args;
      return *args ? rebuilt_from(args) : "Options " JAILED_OPTIONS;
    }
    r = 0;
  }
  if (r == 0) {
    for (int i = addtype_pattern; i < pattern_count; ++i) {
      if (match_pattern(*pattern_set[i].handle, line, 0, ovector, kVectorSize) != 0) return "";
    }
    return hands_files_to_perl_script(line) ? "" : "kept";
  }
  return r == 1 ? "Options " JAILED_OPTIONS : rebuilt_from(line + ovector[2]);
}

void check_line(const std::string &line) {
  const char *text = line.c_str();
  int got[kVectorSize];
  int wanted[kVectorSize];
  // The first form may give up on its match limit; then it has no answer to compare.
  if (line.size() <= kQuadraticLengthLimit) {
    const int want = match_pattern(quadratic_options(), text, 0, wanted, kVectorSize);
    if (want >= 0 &&
        !same_match(match_pattern(options_re, text, 0, got, kVectorSize), got, want, wanted)) {
      fuzz::fail("Options_re matches as its first form", shown(line));
    }
  }
  // The rewriter reaches each pattern and the word scan through the gates only, so a gated call
  // that answers as the ungated one leaves every line's result as it was.
  const line_gates gates = gates_of(text);
  for (int i = 0; i < pattern_count; ++i) {
    const int count = match_gated(i, gates, text, got, kVectorSize);
    const int want = match_pattern(*pattern_set[i].handle, text, 0, wanted, kVectorSize);
    if (!same_match(count, got, want, wanted)) {
      fuzz::fail("a gated pattern answers as the ungated one",
                 std::string(pattern_set[i].name) + " on " + shown(line));
    }
  }
  if (!could_hand_files_to_perl_script(text, gates) && hands_files_to_perl_script(text)) {
    fuzz::fail("a line without perl-script hands no file to it", shown(line));
  }
  // A line whose name is quoted is read with the name bare first, which the patterns alone do
  // not repeat.
  if (*text == '"' || *text == '\'') return;
  pool *p = standin::make_pool(nullptr);
  const char *policed = police_jailed_line(p, text);
  const std::string rewritten = policed ? policed : "kept";
  const std::string by_patterns = policed_by_patterns(text);
  standin::destroy_pool(p);
  if (rewritten != by_patterns) {
    fuzz::fail(
        "the rewriter polices a line as the patterns alone do",
        shown(line) + "\n  rewriter: " + shown(rewritten) + "\n  patterns: " + shown(by_patterns));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  quadratic_options();
  fuzz::quiet_logs();
  // The input as it stands, up to a NUL, as any caller of the hook may hand it over.
  const std::string raw = fuzz::bytes(data, size);
  check_line(raw.substr(0, raw.find('\0')));
  // The input read as a line of tokens, one byte each.
  std::string tokens;
  for (size_t i = 0; i < size; ++i) tokens += kTokens[data[i] % std::size(kTokens)];
  check_line(tokens);
  return 0;
}
