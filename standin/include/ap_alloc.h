// Pools, arrays and tables: the host's allocation interface.
#ifndef STANDIN_AP_ALLOC_H
#define STANDIN_AP_ALLOC_H

#include <assert.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct pool pool;
typedef struct table table;

typedef struct {
  pool *pool;
  int elt_size;
  int nelts;
  int nalloc;
  char *elts;
} array_header;

void *ap_palloc(pool *p, int size);
void *ap_pcalloc(pool *p, int size);
char *ap_pstrdup(pool *p, const char *s);
char *ap_pstrndup(pool *p, const char *s, int n);
char *ap_pstrcat(pool *p, ...) __attribute__((sentinel));

array_header *ap_make_array(pool *p, int nelts, int elt_size);
void *ap_push_array(array_header *arr);

// Runs plain_cleanup(data) when p is cleared or destroyed; child_cleanup is for a child about to
// exec, which this host never makes.
void ap_register_cleanup(pool *p, void *data, void (*plain_cleanup)(void *),
                         void (*child_cleanup)(void *));
void ap_null_cleanup(void *data);

table *ap_make_table(pool *p, int nelts);
const char *ap_table_get(const table *t, const char *key);
void ap_table_set(table *t, const char *key, const char *val);

#ifdef __cplusplus
}
#endif

// The host's layout on 32-bit x86, which a module built against these headers relies on.
#ifdef __i386__
static_assert(sizeof(array_header) == 20, "array_header size");
static_assert(offsetof(array_header, pool) == 0, "array_header.pool");
static_assert(offsetof(array_header, elt_size) == 4, "array_header.elt_size");
static_assert(offsetof(array_header, nelts) == 8, "array_header.nelts");
static_assert(offsetof(array_header, nalloc) == 12, "array_header.nalloc");
static_assert(offsetof(array_header, elts) == 16, "array_header.elts");
#endif

#endif
