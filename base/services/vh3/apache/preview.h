// The admin preview guard: preview prefixes, the request hook and the 301 fix-up.
#ifndef BRISEL_PREVIEW_H
#define BRISEL_PREVIEW_H

#include "httpd.h"

// The rest of path behind its preview prefix ("/~admin<n>" or "/admin<n>" ended by the end,
// '/', '?' or '#'), or null when it has none. The first character is skipped unexamined.
const char *skip_preview_prefix(const char *path);

// Writes raw as the host will serve it: percent-decoded once, dot segments resolved, runs of
// slashes collapsed. out has room for strlen(raw) + 1 characters; the result is never longer.
// An escape that is malformed or stands for NUL is copied as it is: the host refuses such paths.
void normalize_request_path(const char *raw, char *out);

extern "C" {
// Refuses initial requests for preview paths with 403 on servers whose AdminPreview is Off.
int brisel_post_read_request(request_rec *r);
// Runs the displaced directory handler and corrects the preview path of its 301 Location.
int brisel_dir_handler(request_rec *r);
}

#endif
