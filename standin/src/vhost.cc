// Virtual hosts: the stand-in keeps no addresses, so none of them is name-based.
#include "httpd.h"

#include "http_vhost.h"

extern "C" {

// A connection keeps the server it has: no address has name-based virtual hosts.
void ap_update_vhost_given_ip(conn_rec *conn) { conn->vhost_lookup_data = nullptr; }

}  // extern "C"
