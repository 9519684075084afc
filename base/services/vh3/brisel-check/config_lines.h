// Lines of a configuration file as the host hands them to the rewrite_command hook.
#ifndef BRISEL_CONFIG_LINES_H
#define BRISEL_CONFIG_LINES_H

#include <stddef.h>
#include <stdio.h>

// The host reads a line into a buffer of this size: at most 8191 characters and the terminator.
constexpr size_t config_line_size = 8192;

// Reads the next line of in into line as the host reads it: a backslash that ends a line joins
// the next one to it (two backslashes stand for one and join nothing), a line that does not fit
// goes on as the next line, and white space at either end is removed. Each read of the file
// counts one in *line_number, as in the host's messages. False at the end of the file, or when
// it ends in a joined line, which the host never hands over.
bool read_config_line(FILE *in, char (&line)[config_line_size], unsigned *line_number);

#endif
