// The main loop: the identity of each path on the input, listed or looked up.
#ifndef INOFILTER_PATHS_H_
#define INOFILTER_PATHS_H_

#include "identity_set.h"

enum class PathsEnd { input_ended, out_of_memory, write_failed };

// Reads paths from in, one per line. With no held_back set, writes each
// path's identity line to out; with one, writes each path whose identity it
// does not hold. Every line goes out in a write of its own.
PathsEnd handle_paths(int in, int out, const IdentitySet* held_back);

#endif  // INOFILTER_PATHS_H_
