// The start-up notice for a virtual host that answers unknown Host names with preview paths open.
#include "catch_all.h"

#include <netinet/in.h>

#include "module_state.h"
// After module_state.h: the host's http_vhost.h needs http_config.h before it.
#include "http_vhost.h"

namespace {

// The server the host gives a request to address whose Host name no virtual host there has, when
// the address is name-based; null otherwise. The host's own lookup answers, for a connection
// that arrives at that address.
const server_rec *catch_all_of(const server_addr_rec *address) {
  conn_rec probe{};
  probe.local_addr.sin_family = AF_INET;
  probe.local_addr.sin_addr = address->host_addr;
  probe.local_addr.sin_port = htons(address->host_port);
  ap_update_vhost_given_ip(&probe);
  return probe.vhost_lookup_data ? probe.server : nullptr;
}

}  // namespace

void note_previewing_catch_alls(server_rec *main_server) {
  const brisel_server_config *main_config = brisel_config_of(main_server);
  if (!main_config || main_config->admin_preview) return;
  for (server_rec *s = main_server->next; s; s = s->next) {
    const brisel_server_config *config = brisel_config_of(s);
    if (!config || !config->admin_preview) continue;
    for (const server_addr_rec *address = s->addrs; address; address = address->next) {
      if (catch_all_of(address) != s) continue;
      ap_log_error(BRISEL_LOG_FILE, __LINE__, BRISEL_LOG_NOTICE, main_server,
                   "brisel: AdminPreview is Off in the main server but On in the virtual host %s "
                   "(%s:%u), which answers every unknown Host name on its address: AdminPreview "
                   "Off in its section refuses preview paths there too",
                   s->server_hostname, s->defn_name, s->defn_line_number);
      break;
    }
  }
}
