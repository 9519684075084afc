// The SSL domain defines: the lister's tokens read, published as "SSL." defines and withdrawn.
#ifndef BRISEL_DEFINES_H
#define BRISEL_DEFINES_H

#include <stddef.h>
#include <stdio.h>

// What one read of the lister's output found.
enum class token_read {
  domain,     // a "-DSSL." word: its domain is stored
  too_long,   // a "-DSSL." word whose domain exceeds the room given; passed over whole
  not_token,  // a word of another form; passed over whole
  end,        // the end of the output, before any word
};

// Reads the next white-space separated word of in. For a "-DSSL.<domain>" word whose domain has
// at most max_length characters (and no NUL byte), the domain is stored in domain, which has
// room for max_length + 1 bytes; a longer one leaves its first max_length characters there.
// domain always ends with a NUL within that room, and nothing past it is ever written.
token_read read_ssl_token(FILE *in, char *domain, size_t max_length);

// Appends a define slot to the host's define list holding the 276 bytes at name; gives the slot.
char *add_define_slot(const char *name);

// Publishes one "SSL." define per domain that the tokens of listing name (none when it is
// null), at most max_names of them, once the list has been made ready: "SSL." defines in front
// of the marker blanked, the marker added when there is none, names left in the module's slots
// withdrawn. True when listing names more than max_names domains: reading stopped there.
bool publish_listed_domains(FILE *listing, size_t max_names);

// Runs the lister for at most BRISEL_TOOL_TIMEOUT_SECONDS, reading at most 16 MiB of its output,
// and publishes one "SSL." define per domain it lists, 500,000 at most; gives 0.
int publish_ssl_defines();

// Withdraws the published defines, leaving the module's slots as placeholders; gives 0.
int retract_ssl_defines();

#endif
