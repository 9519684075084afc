// The start-up notice for a virtual host that answers unknown Host names with preview paths open.
#ifndef BRISEL_CATCH_ALL_H
#define BRISEL_CATCH_ALL_H

#include "httpd.h"

// When the main server has AdminPreview Off, logs one notice for each virtual host that has it On
// and is the first of a name-based address, which the host gives every request for a Host name
// that no virtual host of the address has.
void note_previewing_catch_alls(server_rec *main_server);

#endif
