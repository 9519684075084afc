// The admin preview guard: preview prefixes, the request hook and the directory handler takeover.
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

// The directory module's own handler while brisel_dir_handler stands in its table entry.
extern int (*saved_directory_handler)(request_rec *);

// Points the directory module's record at the module's copy of its table, with
// brisel_dir_handler in the first "httpd/unix-directory" entry. The copy is made once and found
// again through the record in every later cycle.
void take_directory_handler();
// Writes the directory module's handler back into the copy's entry and clears the saved one; logs
// a line when the record no longer points at the copy. The record is left pointed where it is.
void give_back_directory_handler();

extern "C" {
// Refuses initial requests for preview paths with 403 on servers whose AdminPreview is Off.
int brisel_post_read_request(request_rec *r);
// Runs the displaced directory handler and corrects the preview path of its 301 Location.
int brisel_dir_handler(request_rec *r);
}

#endif
