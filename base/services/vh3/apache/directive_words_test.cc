// Tests of the word readers: directive words as the host splits them, rewrite arguments as its
// rewrite engine does, and the comparisons made on their text.
#include "directive_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string text_of(const word_text &text) { return std::string(text.begin, text.end); }

struct split_case {
  const char *line;
  std::vector<std::string> texts;
};

// Words: white space of every kind separates, a quote of either kind groups up to its match,
// and a backslash before that quote keeps it inside, written as it is.
const split_case word_cases[] = {
    {"", {}},
    {" \t\n", {}},
    {"  Options  All ", {"Options", "All"}},
    {"a\tb\nc\vd\fe\rf", {"a", "b", "c", "d", "e", "f"}},
    {"\"a b\" c", {"a b", "c"}},
    {"'a \"b' c", {"a \"b", "c"}},
    {"'x\\'y' z", {"x\\'y", "z"}},
    {"\"open to the end", {"open to the end"}},
    {"a\"b c\"", {"a\"b", "c\""}},
};

TEST(DirectiveWordsTest, WordsAreSplitAsTheHostSplitsThem) {
  for (const split_case &c : word_cases) {
    std::vector<std::string> texts;
    const char *p = c.line;
    directive_word word;
    while (next_word(&p, &word)) texts.push_back(text_of(word.text));
    EXPECT_EQ(texts, c.texts) << testing::PrintToString(c.line);
    EXPECT_EQ(*p, '\0') << testing::PrintToString(c.line);
  }
}

// Rewrite arguments: only blanks and tabs separate, only double quotes group, and the character
// after a blank inside quotes or after a backslash before a blank never ends an argument.
const split_case argument_cases[] = {
    {"", {}},
    {" \t ", {}},
    {"  a\tb  ", {"a", "b"}},
    {"a\nb\vc", {"a\nb\vc"}},
    {"\"a b\" c", {"a b", "c"}},
    {"\"a \" b\" c", {"a \" b", "c"}},
    {"a\\ b c", {"a\\ b", "c"}},
    {"'a b'", {"'a", "b'"}},
    {"\"unended x", {"unended x"}},
    {"\"a \"", {"a \""}},
    {"a\\", {"a\\"}},
};

TEST(DirectiveWordsTest, RewriteArgumentsAreSplitAsTheRewriteEngineSplitsThem) {
  for (const split_case &c : argument_cases) {
    std::vector<std::string> texts;
    const char *p = c.line;
    word_text argument;
    while (next_rewrite_argument(&p, &argument)) texts.push_back(text_of(argument));
    EXPECT_EQ(texts, c.texts) << testing::PrintToString(c.line);
    EXPECT_EQ(*p, '\0') << testing::PrintToString(c.line);
  }
}

struct equals_case {
  const char *word;
  const char *literal;
  bool equal;
};

const equals_case equals_cases[] = {
    {"options", "options", true}, {"OPTIONS", "options", true},   {"\"Options\"", "options", true},
    {"Option", "options", false}, {"Optionsx", "options", false}, {"", "", true},
    {"\"a\\\"b\"", "a\"b", true}, {"'a\\'b'", "a'b", true},       {"\"a\\'b\"", "a'b", false},
    {"a\\\"b", "a\"b", false},
};

TEST(DirectiveWordsTest, TextEqualsReadsEscapedQuotesInAnyCase) {
  for (const equals_case &c : equals_cases) {
    EXPECT_EQ(text_equals(read_word(c.word).text, c.literal), c.equal)
        << c.word << " against " << c.literal;
  }
}

TEST(DirectiveWordsTest, TrimmedAndCutAtStayInsideTheText) {
  const char line[] = " \t x=y \n=z";
  const word_text whole{line, line + 7, 0};
  EXPECT_EQ(text_of(trimmed(whole)), "x=y");
  EXPECT_EQ(text_of(cut_at(trimmed(whole), '=')), "x");
  EXPECT_EQ(text_of(cut_at(trimmed(whole), ';')), "x=y");
  const word_text blank{line, line + 3, 0};
  EXPECT_EQ(text_of(trimmed(blank)), "");
}

}  // namespace
