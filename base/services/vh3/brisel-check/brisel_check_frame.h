// What brisel-check runs the module's line logic in: the module's state and the host's calls,
// as the module's init and the host's reader of a per-directory file would set them up.
#ifndef BRISEL_BRISEL_CHECK_FRAME_H
#define BRISEL_BRISEL_CHECK_FRAME_H

// Compiles the pattern set and builds the site bitmap from the settings files, as the module's
// init does, then enables the rewriter. What the module would log goes to standard error.
void start_line_logic();

// How the module judges a configuration file.
struct file_judgement {
  int site;     // the site whose bit decided, or no_site
  bool jailed;  // whether its lines are policed
  int error;    // 0, or why the site cannot be told: the lines are then policed
};

// Judges the file named name, open as fd (-1 when there is none), by the module's rule.
file_judgement judge_file(const char *name, int fd);

// What the module hands back for line, the line_number'th read of a file named name and judged
// so: null when the host keeps the line as read, else the line that replaces it, an empty one
// dropping it. The result lives until the next call.
const char *rewritten_line(const char *name, const file_judgement &judgement, unsigned line_number,
                           const char *line);

#endif
