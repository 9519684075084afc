// brisel-check: shows what the brisel module does to each line of a site's configuration files.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "brisel_check_frame.h"
#include "config_lines.h"
#include "site_names.h"

namespace {

enum check_status { unchanged = 0, changed = 1, trouble = 2 };

check_status worse(check_status a, check_status b) { return a > b ? a : b; }

void usage() {
  fputs(
      "usage: brisel-check file ...\n"
      "       brisel-check -n name [file]\n",
      stderr);
}

check_status complain(const char *what, int error) {
  fprintf(stderr, "brisel-check: %s: %s\n", what, strerror(error));
  return trouble;
}

// The name the host would read the file by: a relative one is taken from the working directory,
// with no link in it followed.
bool host_name(const char *name, char (&out)[PATH_MAX]) {
  if (name[0] == '/') return snprintf(out, sizeof out, "%s", name) < static_cast<int>(sizeof out);
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) &&
         snprintf(out, sizeof out, "%s/%s", cwd, name) < static_cast<int>(sizeof out);
}

void print_judgement(const char *shown, const file_judgement &judgement) {
  if (judgement.error != 0) {
    printf(
        "%s: cannot tell which site it is under (%s): its lines are policed as a jailed "
        "site's\n",
        shown, strerror(judgement.error));
  } else if (judgement.site == no_site) {
    printf("%s: under no site\n", shown);
  } else {
    printf("%s: site %d, %s\n", shown, judgement.site, judgement.jailed ? "jailed" : "not jailed");
  }
}

// The module's answer stands only where the settings file of the site could be read, as the host
// reads it, as root: the scan passes over an unreadable one as a site that is not jailed.
check_status check_settings_readable(int site) {
  if (site == no_site) return unchanged;
  char settings[PATH_MAX];
  snprintf(settings, sizeof settings, BRISEL_SITES_DIR "/site%d/info/current/apache", site);
  if (access(settings, R_OK) == 0 || errno != EACCES) return unchanged;
  fprintf(stderr, "brisel-check: %s: %s: the server may find site %d jailed\n", settings,
          strerror(errno), site);
  return trouble;
}

// Prints every line of in, read as the host reads it, with what the module does to it; shown
// names the input in a message.
check_status check_lines(FILE *in, const char *shown, const char *name,
                         const file_judgement &judgement) {
  check_status status = unchanged;
  char line[config_line_size];
  unsigned number = 0;
  while (read_config_line(in, line, &number)) {
    const char *rewritten = rewritten_line(name, judgement, number, line);
    if (!rewritten || strcmp(rewritten, line) == 0) {
      printf("%u\tkept\t%s\n", number, line);
    } else if (!*rewritten) {
      printf("%u\tdropped\t%s\n", number, line);
      status = changed;
    } else {
      printf("%u\trebuilt\t%s\n\tto\t%s\n", number, line, rewritten);
      status = changed;
    }
  }
  // The failed read is the last call made.
  return ferror(in) ? complain(shown, errno) : status;
}

// A file judged by its own name, and by the file opened, as the host opens it. Files are opened
// and examined with the 64-bit calls, which take any inode number and size.
check_status check_file(const char *path) {
  char name[PATH_MAX];
  if (!host_name(path, name)) return complain(path, ENAMETOOLONG);
  FILE *in = fopen64(path, "r");
  if (!in) return complain(path, errno);
  struct stat64 st;
  check_status status;
  if (fstat64(fileno(in), &st) != 0) {
    status = complain(path, errno);
  } else if (!S_ISREG(st.st_mode)) {
    fprintf(stderr, "brisel-check: %s: not a regular file, which the server never reads\n", path);
    status = trouble;
  } else {
    const file_judgement judgement = judge_file(name, fileno(in));
    print_judgement(path, judgement);
    status = worse(check_lines(in, path, name, judgement), check_settings_readable(judgement.site));
  }
  fclose(in);
  return status;
}

// The lines of path, or of the standard input, judged as those of the file named judged_as.
check_status check_as(const char *judged_as, const char *path) {
  char name[PATH_MAX];
  if (!host_name(judged_as, name)) return complain(judged_as, ENAMETOOLONG);
  FILE *in = path ? fopen64(path, "r") : stdin;
  if (!in) return complain(path, errno);
  // Where the name does not decide, the file that it names does, as the host would open it.
  const int fd = open64(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const int open_error = errno;
  file_judgement judgement = judge_file(name, fd);
  if (fd < 0 && judgement.error != 0) judgement.error = open_error;
  if (fd >= 0) close(fd);
  print_judgement(judged_as, judgement);
  const check_status status =
      worse(check_lines(in, path ? path : "standard input", name, judgement),
            check_settings_readable(judgement.site));
  if (path) fclose(in);
  return status;
}

}  // namespace

int main(int argc, char *argv[]) {
  const char *judged_as = nullptr;
  opterr = 0;
  int option;
  while ((option = getopt(argc, argv, "n:")) != -1) {
    if (option != 'n') {
      usage();
      return trouble;
    }
    judged_as = optarg;
  }
  argc -= optind;
  argv += optind;
  if (judged_as ? argc > 1 : argc == 0) {
    usage();
    return trouble;
  }

  start_line_logic();
  check_status status = unchanged;
  if (judged_as) {
    status = check_as(judged_as, argc == 1 ? argv[0] : nullptr);
  } else {
    for (int i = 0; i < argc; ++i) status = worse(status, check_file(argv[i]));
  }
  if (fflush(stdout) == EOF || ferror(stdout)) return complain("standard output", errno);
  return status;
}
