// The loopback listener: HTTP/1.0 and 1.1 GET and HEAD, one request per connection.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "request.h"

namespace standin {
namespace {

// Longest request head read; a longer one is refused.
constexpr size_t kMaxHead = 8192;
// How long the listener waits for a connection, and a connection for its next bytes.
constexpr int kAcceptSeconds = 10;
constexpr int kIoSeconds = 5;

// "127.0.0.1:PORT": only loopback addresses are taken, this host is for tests.
bool parse_listen(const std::string &text, sockaddr_in *address, std::string *error) {
  // The last colon splits address from port. Without one, port is empty and number becomes -1, so
  // the test below refuses the text before it reaches *end, which is still null then.
  size_t colon = text.rfind(':');
  *address = {};
  address->sin_family = AF_INET;
  std::string port = colon == std::string::npos ? "" : text.substr(colon + 1);
  char *end = nullptr;
  long number = port.empty() ? -1 : strtol(port.c_str(), &end, 10);
  // *end catches trailing text: "80x" leaves end at the x and is refused. Port 0 passes and lets
  // bind choose a free port.
  if (number < 0 || number > 65535 || *end ||
      inet_pton(AF_INET, text.substr(0, colon).c_str(), &address->sin_addr) != 1) {
    *error = "Listen needs a loopback address and port, as in 127.0.0.1:8080, not \"" + text + "\"";
    return false;
  }
  if ((ntohl(address->sin_addr.s_addr) >> 24) != 127) {
    *error = "Listen takes loopback addresses only, not " + text;
    return false;
  }
  address->sin_port = htons(static_cast<uint16_t>(number));
  return true;
}

std::string trim(const std::string &s) {
  size_t start = s.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  return s.substr(start, s.find_last_not_of(" \t") - start + 1);
}

// Reads up to the blank line that ends the head; false when the client stops or stalls.
bool read_head(int fd, std::string *head, bool *too_long) {
  char buffer[kMaxHead];
  size_t used = 0;
  *too_long = false;
  while (used < sizeof buffer) {
    ssize_t n = read(fd, buffer + used, sizeof buffer - used);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the client closed early; a negative result includes the receive timeout set by
    // serve_http. Either way the connection is closed without an answer.
    if (n <= 0) return false;
    used += static_cast<size_t>(n);
    head->assign(buffer, used);
    // The whole head is searched again after each read, since the blank line may be split between
    // two reads. Bare newlines end a head as well as CRLF does.
    size_t end = head->find("\r\n\r\n");
    if (end == std::string::npos) end = head->find("\n\n");
    if (end != std::string::npos) {
      // The blank line and whatever followed it are dropped, so the last header line reaches
      // answer with no line ending.
      head->resize(end);
      return true;
    }
  }
  *too_long = true;
  return true;
}

std::string answer(Host &host, const std::string &head, bool too_long) {
  std::string request_line = head.substr(0, head.find('\n'));
  if (!request_line.empty() && request_line.back() == '\r') request_line.pop_back();
  std::string host_header;
  int host_headers = 0;
  size_t at = head.find('\n');
  while (!too_long && at != std::string::npos) {
    size_t next = head.find('\n', at + 1);
    // With no further newline, the rest of the head is the line. In "GET / HTTP/1.0\r\nHost:
    // a\r\n" at is 15 and next is 24, so 8 characters are taken, the last being the \r removed
    // below.
    std::string line = head.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    // strncasecmp compares only the characters before the colon, so "Ho:" would match by itself;
    // the length test leaves just the full name, in any letter case.
    if (colon != std::string::npos && strncasecmp(line.c_str(), "host", colon) == 0 && colon == 4) {
      host_header = trim(line.substr(colon + 1));
      ++host_headers;
    }
    at = next;
  }
  // A head that cannot be read, or names two hosts, is refused as a bad request line would be.
  if (too_long || host_headers > 1) request_line.clear();
  return render_response(handle_request(host, request_line, host_header), "\r\n", true);
}

// send may take only part of the data, so the loop carries on from sent. MSG_NOSIGNAL turns a
// vanished client into an error return instead of a SIGPIPE that could end the process.
void write_all(int fd, const std::string &data) {
  size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

bool serve_http(Host &host, int connections, FILE *out, std::string *error) {
  sockaddr_in address;
  if (!parse_listen(host.main_server()->setting("Listen"), &address, error)) return false;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  socklen_t length = sizeof address;
  if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    *error = std::string("cannot listen: ") + strerror(errno);
    // The message is built before this because close may change errno.
    if (listener >= 0) close(listener);
    return false;
  }
  // getsockname has overwritten address with the bound one, so this is the real port even when
  // Listen asked for port 0.
  unsigned short port = ntohs(address.sin_port);
  // Redirects name the port the servers are reached on.
  for (const auto &server : host.servers()) server->rec->port = port;
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  fprintf(out, "listening on %s:%u\n", text, port);
  // out may be buffered, and a program waiting for this line must see it before it connects.
  fflush(out);

  bool ok = true;
  for (int served = 0; served < connections; ++served) {
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, kAcceptSeconds * 1000) != 1) {
      *error = "no connection within " + std::to_string(kAcceptSeconds) + " seconds";
      ok = false;
      break;
    }
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval timeout{kIoSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    std::string head;
    bool too_long = false;
    if (read_head(fd, &head, &too_long)) write_all(fd, answer(host, head, too_long));
    shutdown(fd, SHUT_WR);
    close(fd);
  }
  close(listener);
  return ok;
}

}  // namespace standin
