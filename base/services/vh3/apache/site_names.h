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

// The site of an absolute name read as the file it opens, in name only: runs of slashes as one,
// "." and ".." segments resolved; the number read as literal_site_of_name reads it.
int resolved_site_of_name(const char *name);

// The site of the name's real path, every link followed: read literally, under the sites
// directory's name or its real path. no_site when there is none or the path cannot be found.
int real_site_of_name(const char *name);

// Takes the sites directory's real path afresh, for real_site_of_name.
void find_sites_real_dir();

// The site whose policy applies to a configuration file: the first of its readings that names
// a jailed site, the real path only for a name under no site once resolved; when none does, the
// literal reading, else the resolved one, else the real one.
int site_of_config_file(const char *name);

#endif
