// The host's error log: levels and the call that writes one line.
#ifndef STANDIN_HTTP_LOG_H
#define STANDIN_HTTP_LOG_H

// Uses the records of httpd.h, which comes first, as in the host.
#include <syslog.h>

#ifdef __cplusplus
extern "C" {
#endif

// The levels are the system log's own.
#define APLOG_EMERG LOG_EMERG
#define APLOG_ALERT LOG_ALERT
#define APLOG_CRIT LOG_CRIT
#define APLOG_ERR LOG_ERR
#define APLOG_WARNING LOG_WARNING
#define APLOG_NOTICE LOG_NOTICE
#define APLOG_INFO LOG_INFO
#define APLOG_DEBUG LOG_DEBUG
#define APLOG_LEVELMASK 7
// The line carries no errno text.
#define APLOG_NOERRNO (APLOG_LEVELMASK + 1)

void ap_log_error(const char *file, int line, int level, const server_rec *s, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));

#ifdef __cplusplus
}
#endif

#endif
