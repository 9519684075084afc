// The Options rebuild: token by token, as the host will read the tokens, cut at a fixed size.
#include "options.h"

#include <string.h>

#include "directive_words.h"

namespace {

// Appends to a fixed buffer; what does not fit is dropped, so the result is a prefix.
class line_builder {
 public:
  line_builder(char *out, size_t out_size) : out_(out), room_(out_size - 1) {}
  void append(const char *text, size_t n) {
    if (full_) return;
    if (n > room_ - length_) n = room_ - length_;
    memcpy(out_ + length_, text, n);
    length_ += n;
  }
  void append(const char *text) { append(text, strlen(text)); }
  // A token of the site's own is never cut: "Allow" cut short would read as All. One that does
  // not fit ends the line there.
  void append_whole(char sign, const char *text, size_t n) {
    if (full_ || 2 + n > room_ - length_) {
      full_ = true;
      return;
    }
    out_[length_++] = ' ';
    out_[length_++] = sign ? sign : ' ';
    memcpy(out_ + length_, text, n);
    length_ += n;
  }
  size_t finish() {
    out_[length_] = '\0';
    return length_;
  }

 private:
  char *out_;
  size_t room_;
  size_t length_ = 0;
  bool full_ = false;
};

// The host groups a quote only at the start of its word, and a sign is part of the word, so a
// signed token runs to the next white space and its quotes are plain characters: +"All" names
// no option the host knows, and +' All ' is the words +', All and '.
directive_word signed_token(const char *p) {
  const char *end = p;
  while (*end && !is_white_space(*end)) ++end;
  return {p, end, {p, end, 0}};
}

}  // namespace

size_t rebuild_options_line(const char *args, char *out, size_t out_size) {
  line_builder line(out, out_size);
  line.append("Options");
  const char *p = args;
  for (;;) {
    while (is_white_space(*p)) ++p;
    if (!*p) break;
    char sign = 0;
    if (*p == '+' || *p == '-') sign = *p++;
    const directive_word token = sign ? signed_token(p) : read_word(p);
    p = token.end;
    // Inside quotes the sign may come first: the host reads "+All" as +All.
    word_text name = token.text;
    char effective_sign = sign;
    if (name.quote && !sign && name.begin < name.end && (*name.begin == '+' || *name.begin == '-')) {
      effective_sign = *name.begin++;
    }
    if (effective_sign != '-' && text_equals(name, "All")) {
      line.append(effective_sign ? " +ExecCGI +Includes +Indexes +SymLinksIfOwnerMatch"
                                 : " " JAILED_OPTIONS);
      continue;
    }
    if (effective_sign != '-' && text_equals(name, "FollowSymlinks")) continue;
    line.append_whole(sign, token.begin, static_cast<size_t>(token.end - token.begin));
  }
  return line.finish();
}
