// The main loop: the identity of each path on the input, listed or looked up.
#ifndef INOFILTER_PATHS_H_
#define INOFILTER_PATHS_H_

#include "identity_set.h"

enum class PathsEnd { input_ended, out_of_memory, write_failed };

// Reads paths from in, each ended by separator: a newline, or a NUL for
// names that may hold newlines. With no held_back set, writes each path's
// identity line to out; with one, writes each path whose identity it does
// not hold, with its separator. Every line goes out in a write of its own.
PathsEnd handle_paths(int in, int out, char separator,
                      const IdentitySet* held_back);

#endif  // INOFILTER_PATHS_H_
