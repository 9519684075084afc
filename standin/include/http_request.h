// Request processing: what a module asks of the request in hand.
#ifndef STANDIN_HTTP_REQUEST_H
#define STANDIN_HTTP_REQUEST_H

// Uses the records of httpd.h, which comes first, as in the host.

#ifdef __cplusplus
extern "C" {
#endif

// False for a sub-request or an internal redirect.
int ap_is_initial_req(request_rec *r);

#ifdef __cplusplus
}
#endif

#endif
