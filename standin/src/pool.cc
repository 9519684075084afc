// Pools, strings, arrays and tables of the stand-in host.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <vector>

#include "httpd.h"
#include "standin.h"

// Pools own the memory handed out here: each allocation is recorded in its pool and freed when
// that pool or one above it is destroyed, never singly. Strings, arrays and tables are built on
// ap_palloc, and a table is an array of key and value pairs searched in order. Registered cleanups
// run before their pool's memory goes, so they may still use it.
struct cleanup {
  void *data;
  void (*plain)(void *);
};

struct pool {
  pool *parent = nullptr;
  size_t bytes = 0;
  std::vector<void *> blocks;
  std::vector<pool *> children;
  std::vector<cleanup> cleanups;
};

struct table_entry {
  char *key;
  char *val;
};

struct table {
  array_header *entries;
};

namespace standin {

pool *make_pool(pool *parent) {
  pool *p = new pool;
  p->parent = parent;
  if (parent) parent->children.push_back(p);
  return p;
}

// As the host does: the pools below first, then the cleanups, newest first, then the memory.
static void release(pool *p) {
  // Children are released without being unlinked from p, so this list does not change while it is
  // walked.
  for (pool *child : p->children) release(child);
  for (auto it = p->cleanups.rbegin(); it != p->cleanups.rend(); ++it) it->plain(it->data);
  for (void *block : p->blocks) free(block);
  delete p;
}

size_t pool_bytes(const pool *p) { return p->bytes; }

void destroy_pool(pool *p) {
  if (!p) return;
  if (p->parent) {
    // The pool is unlinked first, or the parent's own release would free it a second time.
    auto &siblings = p->parent->children;
    for (auto it = siblings.begin(); it != siblings.end(); ++it) {
      if (*it == p) {
        siblings.erase(it);
        break;
      }
    }
  }
  release(p);
}

}  // namespace standin

extern "C" {

// The unnamed second function is ignored; only plain_cleanup is kept, for release to run.
void ap_register_cleanup(pool *p, void *data, void (*plain_cleanup)(void *), void (*)(void *)) {
  p->cleanups.push_back({data, plain_cleanup});
}

void ap_null_cleanup(void *) {}

void *ap_palloc(pool *p, int size) {
  // A block of its own per allocation lets memory checkers see overruns exactly.
  void *block = malloc(size > 0 ? static_cast<size_t>(size) : 1);
  if (!block) {
    // fatal exits the process, so callers never get null.
    standin::fatal("out of memory");
  }
  p->blocks.push_back(block);
  p->bytes += static_cast<size_t>(size > 0 ? size : 1);
  return block;
}

void *ap_pcalloc(pool *p, int size) {
  void *block = ap_palloc(p, size);
  memset(block, 0, size > 0 ? static_cast<size_t>(size) : 1);
  return block;
}

char *ap_pstrdup(pool *p, const char *s) {
  if (!s) return nullptr;
  size_t n = strlen(s);
  char *copy = static_cast<char *>(ap_palloc(p, static_cast<int>(n + 1)));
  memcpy(copy, s, n + 1);
  return copy;
}

char *ap_pstrndup(pool *p, const char *s, int n) {
  if (!s) return nullptr;
  // strnlen stops at n, so s needs no closing NUL within its first n characters; a negative n
  // gives an empty string.
  size_t len = strnlen(s, n > 0 ? static_cast<size_t>(n) : 0);
  char *copy = static_cast<char *>(ap_palloc(p, static_cast<int>(len + 1)));
  memcpy(copy, s, len);
  copy[len] = '\0';
  return copy;
}

char *ap_pstrcat(pool *p, ...) {
  va_list ap;
  size_t total = 0;
  va_start(ap, p);
  while (const char *s = va_arg(ap, const char *)) total += strlen(s);
  va_end(ap);
  char *out = static_cast<char *>(ap_palloc(p, static_cast<int>(total + 1)));
  char *at = out;
  // The first pass consumed the list, so it is started again. Both passes end at the null pointer
  // that callers must put last.
  va_start(ap, p);
  while (const char *s = va_arg(ap, const char *)) {
    size_t n = strlen(s);
    memcpy(at, s, n);
    at += n;
  }
  va_end(ap);
  *at = '\0';
  return out;
}

array_header *ap_make_array(pool *p, int nelts, int elt_size) {
  array_header *a = static_cast<array_header *>(ap_palloc(p, sizeof(array_header)));
  // Growth doubles nalloc, so it must not start at 0.
  if (nelts < 1) nelts = 1;
  a->pool = p;
  a->elt_size = elt_size;
  a->nelts = 0;
  a->nalloc = nelts;
  a->elts = static_cast<char *>(ap_pcalloc(p, nelts * elt_size));
  return a;
}

void *ap_push_array(array_header *a) {
  // A full array of 4 moves to a block of 8 at the fifth push. The old block stays in the pool, so
  // slots handed out earlier remain readable but no longer belong to the array.
  if (a->nelts == a->nalloc) {
    int grown = a->nalloc * 2;
    char *elts = static_cast<char *>(ap_pcalloc(a->pool, grown * a->elt_size));
    memcpy(elts, a->elts, static_cast<size_t>(a->nalloc) * a->elt_size);
    a->elts = elts;
    a->nalloc = grown;
  }
  void *slot = a->elts + static_cast<size_t>(a->nelts) * a->elt_size;
  ++a->nelts;
  memset(slot, 0, a->elt_size);
  return slot;
}

table *ap_make_table(pool *p, int nelts) {
  table *t = static_cast<table *>(ap_palloc(p, sizeof(table)));
  t->entries = ap_make_array(p, nelts, sizeof(table_entry));
  return t;
}

const char *ap_table_get(const table *t, const char *key) {
  if (!t || !key) return nullptr;
  const table_entry *e = reinterpret_cast<const table_entry *>(t->entries->elts);
  for (int i = 0; i < t->entries->nelts; ++i) {
    if (strcasecmp(e[i].key, key) == 0) return e[i].val;
  }
  return nullptr;
}

// The list is rewritten in place: the first match takes a copy of val, later matches are dropped
// and the rest move down. With keys A, B, a, setting "a" leaves A with the new value, then B, and
// nelts becomes 2.
void ap_table_set(table *t, const char *key, const char *val) {
  table_entry *e = reinterpret_cast<table_entry *>(t->entries->elts);
  pool *p = t->entries->pool;
  int kept = 0;
  bool done = false;
  for (int i = 0; i < t->entries->nelts; ++i) {
    if (strcasecmp(e[i].key, key) == 0) {
      if (done) continue;
      e[i].val = ap_pstrdup(p, val);
      done = true;
    }
    e[kept++] = e[i];
  }
  t->entries->nelts = kept;
  if (!done) {
    table_entry *added = static_cast<table_entry *>(ap_push_array(t->entries));
    added->key = ap_pstrdup(p, key);
    added->val = ap_pstrdup(p, val);
  }
}

}  // extern "C"
