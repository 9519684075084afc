// Tests of the stand-in's URI splitting and joining against the host's rules for them.
#include <gtest/gtest.h>

#include <string>

#include "standin.h"
#include "util_uri.h"

namespace {

std::string text(const char *part) { return part ? part : "(none)"; }

// Every component, one a field, "(none)" for a missing one.
std::string components(const uri_components &u) {
  return text(u.scheme) + " " + text(u.user) + " " + text(u.password) + " " + text(u.hostname) +
         " " + text(u.port_str) + " " + std::to_string(u.port) + " " + text(u.path) + " " +
         text(u.query) + " " + text(u.fragment);
}

struct ParseCase {
  const char *uri;
  int status;
  const char *components;
};

const ParseCase kParseCases[] = {
    // The last "@" ends the user part, whose first ":" starts the password.
    {"http://u:p:q@a@h.example:8080/p/a?q=1#f", HTTP_OK,
     "http u p:q@a h.example 8080 8080 /p/a q=1 f"},
    // A leading slash starts a path, even a doubled one.
    {"//h.example/p", HTTP_OK, "(none) (none) (none) (none) (none) 0 //h.example/p (none) (none)"},
    {"/p#f?x", HTTP_OK, "(none) (none) (none) (none) (none) 0 /p (none) f?x"},
    // A scheme is whatever comes before "://".
    {"a b+c://h/", HTTP_OK, "a b+c (none) (none) h (none) 0 / (none) (none)"},
    {"mailto:x@h", HTTP_OK, "(none) (none) (none) (none) (none) 0 mailto:x@h (none) (none)"},
    // No path at all is none, not an empty one.
    {"http://h.example?q", HTTP_OK, "http (none) (none) h.example (none) 0 (none) q (none)"},
    // The first colon starts the port; an empty port is the scheme's own.
    {"https://h:/p", HTTP_OK, "https (none) (none) h  443 /p (none) (none)"},
    {"http://[::1]:81/p", HTTP_BAD_REQUEST, "http (none) (none) [ :1]:81 0 (none) (none) (none)"},
    // A port is read as a number and kept to 16 bits; anything after the number refuses it.
    {"http://h:99999/p", HTTP_OK, "http (none) (none) h 99999 34463 /p (none) (none)"},
    {"http://h:80x/p", HTTP_BAD_REQUEST, "http (none) (none) h 80x 80 (none) (none) (none)"},
};

TEST(UriTest, SplitsAsTheHostDoes) {
  pool *p = standin::make_pool(nullptr);
  for (const ParseCase &c : kParseCases) {
    uri_components u;
    EXPECT_EQ(ap_parse_uri_components(p, c.uri, &u), c.status) << c.uri;
    EXPECT_EQ(components(u), c.components) << c.uri;
  }
  standin::destroy_pool(p);
}

struct JoinCase {
  const char *uri;
  unsigned flags;
  const char *joined;
};

const JoinCase kJoinCases[] = {
    {"http://u:p@h:8080/p?q#f", 0, "http://u:XXXXXXXX@h:8080/p?q#f"},
    {"http://u:p@h:8080/p?q#f", UNP_REVEALPASSWORD | UNP_OMITUSER, "http://:p@h:8080/p?q#f"},
    {"http://u:p@h:8080/p?q#f", UNP_OMITSITEPART | UNP_OMITQUERY, "/p"},
    {"http://u:p@h:8080/p?q#f", UNP_OMITPATHINFO | UNP_OMITUSERINFO, "http://@h:8080"},
    // The scheme's own port is left out, another scheme's kept.
    {"http://h:80/p", 0, "http://h/p"},
    {"ftp://h:80/p", 0, "ftp://h:80/p"},
    {"http://h:/p", 0, "http://h/p"},
    {"http://h.example?q", 0, "http://h.example?q"},
    {"//h/p", 0, "//h/p"},
};

TEST(UriTest, JoinsAsTheHostDoes) {
  pool *p = standin::make_pool(nullptr);
  for (const JoinCase &c : kJoinCases) {
    uri_components u;
    ASSERT_EQ(ap_parse_uri_components(p, c.uri, &u), HTTP_OK) << c.uri;
    EXPECT_STREQ(ap_unparse_uri_components(p, &u, c.flags), c.joined) << c.uri << " " << c.flags;
  }
  // A host name without a scheme is an http address, and a relative path goes after a slash.
  uri_components u = {};
  u.hostname = const_cast<char *>("h");
  u.path = const_cast<char *>("p");
  EXPECT_STREQ(ap_unparse_uri_components(p, &u, 0), "http://h/p");
  standin::destroy_pool(p);
}

}  // namespace
