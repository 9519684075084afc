// Configuration state of the whole host process.
#ifndef STANDIN_HTTP_CONF_GLOBALS_H
#define STANDIN_HTTP_CONF_GLOBALS_H

// Uses the records of httpd.h, which comes first, as in the host.

#ifdef __cplusplus
extern "C" {
#endif

// The host's define list, of char *; it lives for the whole process, through restarts.
extern array_header *ap_server_config_defines;

#ifdef __cplusplus
}
#endif

#endif
