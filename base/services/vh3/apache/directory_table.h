// The directory module's handler table taken over through a copy of it, and given back.
#ifndef BRISEL_DIRECTORY_TABLE_H
#define BRISEL_DIRECTORY_TABLE_H

#include "httpd.h"

// The directory module's own handler while the module's handler stands in its table entry.
extern int (*saved_directory_handler)(request_rec *);

// Points the directory module's record at the module's copy of its table, with handler in the
// first "httpd/unix-directory" entry. The copy is made once and found again through the record
// in every later cycle. A table whose entry already holds handler is not taken: the handler
// would have nothing to forward to.
void take_directory_handler(int (*handler)(request_rec *));
// Writes the directory module's handler back into the copy's entry and clears the saved one; logs
// a line when the record no longer points at the copy. The record is left pointed where it is.
void give_back_directory_handler();

#endif
