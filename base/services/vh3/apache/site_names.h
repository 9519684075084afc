// Which site a file name belongs to: its literal reading, its resolved reading, its real path.
#ifndef BRISEL_SITE_NAMES_H
#define BRISEL_SITE_NAMES_H

// Sites live under this directory, one entry "site" followed by the site number each.
#define BRISEL_SITES_DIR BRISEL_ROOT "/home/virtual"

constexpr int no_site = -1;

// The site number of a directory entry named "site" and digits only (leading zeros allowed);
// no_site for any other name. A number too long for an int gives INT_MAX, which no bitmap covers.
int site_of_entry_name(const char *name);

// The site a name gives as text: the number after BRISEL_SITES_DIR "/site" at its very start,
// read by the rules of "%d" (optional white space, optional sign, digits). no_site when there is
// none, or it is negative or too long for an int: no such site can be jailed.
int literal_site_of_name(const char *name);

// The literal reading of a name: its site as literal_site_of_name gives it, and where the text
// after BRISEL_SITES_DIR "/site" begins (null without that prefix), for literal_reading_stands.
struct literal_reading {
  int site;
  const char *number;
};
literal_reading read_literally(const char *name);

// The site of an absolute name read as the file it opens, in name only: runs of slashes as one,
// "." and ".." segments resolved; the number read as literal_site_of_name reads it.
int resolved_site_of_name(const char *name);

// Whether the literal reading of a name under a site is also its resolved one: no ".." segment
// follows the site's prefix, so no reading of the name leaves the site.
bool literal_reading_stands(const literal_reading &reading);

// The site of a real path (every link followed, as the kernel names an open file): read
// literally, under the sites directory's name or its real path; no_site when there is none.
int site_of_real_path(const char *real);

// The site of the file open as fd, from the kernel's name for it; no_site when it lies under
// no site. When the kernel cannot name it (no /proc, a name of PATH_MAX or more, an fd of -1 for
// a file that could not be reached), no_site with *error set to why.
int site_of_open_file(int fd, int *error);

// Takes the sites directory's real path afresh, for site_of_real_path.
void find_sites_real_dir();

#endif
