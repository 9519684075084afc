// The stand-in host's request path: request line to response, shared by the driver and the listener.
#ifndef STANDIN_REQUEST_H
#define STANDIN_REQUEST_H

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "standin.h"

namespace standin {

struct Response {
  const char *protocol;  // "HTTP/1.0" or "HTTP/1.1", as the request asked
  int status;
  // The final request's headers_out, then Content-Type; Content-Length is added when sent.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool header_only;  // HEAD: the head alone is sent
};

// Runs one request: its request line and the value of its Host header (empty when it had none).
Response handle_request(Host &host, const std::string &request_line, const std::string &host_header);

// The response as it goes on the wire; line_end is "\r\n" there, "\n" for a script's reader.
std::string render_response(const Response &response, const char *line_end, bool close);

// For use by handlers while a request runs: an internal redirect of r to a URI path (with its
// query).
int internal_redirect(request_rec *r, const char *target);

// Listens where the main server's Listen line says (port 0: a free port), prints
// "listening on ADDRESS:PORT" on out and answers that many connections, each waited for a while.
bool serve_http(Host &host, int connections, FILE *out, std::string *error);

}  // namespace standin

#endif
