// URI components: a web address split into its parts and put back together.
#ifndef STANDIN_UTIL_URI_H
#define STANDIN_UTIL_URI_H

#include "ap_alloc.h"

#ifdef __cplusplus
extern "C" {
#endif

// ap_unparse_uri_components flags.
#define UNP_OMITSITEPART (1U << 0)
#define UNP_OMITUSER (1U << 1)
#define UNP_OMITPASSWORD (1U << 2)
#define UNP_OMITUSERINFO (UNP_OMITUSER | UNP_OMITPASSWORD)
#define UNP_REVEALPASSWORD (1U << 3)
#define UNP_OMITPATHINFO (1U << 4)
#define UNP_OMITQUERY (1U << 5)

typedef struct {
  char *scheme;
  char *hostinfo;
  char *user;
  char *password;
  char *hostname;
  char *port_str;
  char *path;
  char *query;
  char *fragment;
  void *hostent;
  unsigned short port;
  unsigned int is_initialized : 1;
  unsigned int dns_looked_up : 1;
  unsigned int dns_resolved : 1;
} uri_components;

// The port an address of the scheme means when it names none; 0 for an unknown scheme.
unsigned short ap_default_port_for_scheme(const char *scheme);
int ap_parse_uri_components(pool *p, const char *uri, uri_components *uptr);
char *ap_unparse_uri_components(pool *p, const uri_components *uptr, unsigned flags);

#ifdef __cplusplus
}
#endif

#ifdef __i386__
static_assert(sizeof(uri_components) == 44, "uri_components size");
static_assert(offsetof(uri_components, scheme) == 0, "uri_components.scheme");
static_assert(offsetof(uri_components, hostinfo) == 4, "uri_components.hostinfo");
static_assert(offsetof(uri_components, path) == 24, "uri_components.path");
static_assert(offsetof(uri_components, query) == 28, "uri_components.query");
static_assert(offsetof(uri_components, fragment) == 32, "uri_components.fragment");
static_assert(offsetof(uri_components, port) == 40, "uri_components.port");
#endif

#endif
