// Virtual hosts: which server answers a connection's address.
#ifndef STANDIN_HTTP_VHOST_H
#define STANDIN_HTTP_VHOST_H

// Uses the records of httpd.h, which comes first, as in the host.

#ifdef __cplusplus
extern "C" {
#endif

// Sets conn->vhost_lookup_data to the names of the name-based virtual hosts of conn->local_addr,
// and conn->server to the server that answers a name none of them has; with no name-based
// virtual host there, vhost_lookup_data is null.
void ap_update_vhost_given_ip(conn_rec *conn);

#ifdef __cplusplus
}
#endif

#endif
