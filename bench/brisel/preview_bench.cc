// The admin preview guard per request on On and Off servers, and the 301 Location correction.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "directory_table.h"
#include "module_state.h"
#include "preview.h"
#include "test_support.h"

namespace {

const char servers_config[] = "AdminPreview Off\n<VirtualHost on>\nServerName on\n</VirtualHost>\n";
// Requests between two fresh pools, so that the Off cases' allocations stay bounded.
constexpr int kRequestsPerPool = 4096;

request_rec *make_request(pool *p, server_rec *server, const char *path) {
  auto *r = static_cast<request_rec *>(ap_pcalloc(p, sizeof(request_rec)));
  r->pool = p;
  r->server = server;
  r->headers_out = ap_make_table(p, 4);
  r->parsed_uri.path = ap_pstrdup(p, path);
  return r;
}

int redirect_to_preview(request_rec *r) {
  ap_table_set(r->headers_out, "Location", "http://www.example:8080/admin7/docs/?a=1");
  return HTTP_MOVED_PERMANENTLY;
}

struct Fixture {
  Fixture() {
    std::string error;
    if (!host.start(servers_config, &error)) fprintf(stderr, "preview_bench: %s\n", error.c_str());
  }
  server_rec *server(const char *name) { return host.host().find_server(name)->rec; }
  brisel_test::module_host host;
};

// Runs one request at a time through call, each in a pool that is renewed off the clock.
template <typename Call>
void run_requests(benchmark::State &state, const char *server_name, const char *path, Call call) {
  Fixture fixture;
  server_rec *server = fixture.server(server_name);
  pool *p = standin::make_pool(nullptr);
  request_rec *r = make_request(p, server, path);
  int served = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(call(r));
    if (++served % kRequestsPerPool == 0) {
      state.PauseTiming();
      standin::destroy_pool(p);
      p = standin::make_pool(nullptr);
      r = make_request(p, server, path);
      state.ResumeTiming();
    }
  }
  standin::destroy_pool(p);
}

void BM_GuardOnServer(benchmark::State &state) {
  Fixture fixture;
  pool *p = standin::make_pool(nullptr);
  request_rec *r = make_request(p, fixture.server("on"), "/docs/manual/index.html");
  // No pool at all: an allocation would crash the benchmark.
  r->pool = nullptr;
  for (auto _ : state) benchmark::DoNotOptimize(brisel_post_read_request(r));
  standin::destroy_pool(p);
}

void BM_GuardOffServerOrdinaryPath(benchmark::State &state) {
  run_requests(state, "", "/docs/manual/index.html", brisel_post_read_request);
}

void BM_DisplacedHandlerAlone(benchmark::State &state) {
  run_requests(state, "", "/site7/docs", redirect_to_preview);
}

void BM_LocationCorrection(benchmark::State &state) {
  saved_directory_handler = redirect_to_preview;
  run_requests(state, "", "/site7/docs", brisel_dir_handler);
  saved_directory_handler = nullptr;
}

// The host has decoded the path: every byte of this component goes out as an escape.
void BM_LocationCorrectionEscapedComponent(benchmark::State &state) {
  std::string path = "/";
  for (const char *c = " ?#%\r\n"; *c; ++c) path.append(10, *c);
  path += "/docs";
  saved_directory_handler = redirect_to_preview;
  run_requests(state, "", path.c_str(), brisel_dir_handler);
  saved_directory_handler = nullptr;
}

BENCHMARK(BM_GuardOnServer);
BENCHMARK(BM_GuardOffServerOrdinaryPath);
BENCHMARK(BM_DisplacedHandlerAlone);
BENCHMARK(BM_LocationCorrection);
BENCHMARK(BM_LocationCorrectionEscapedComponent);

}  // namespace

BENCHMARK_MAIN();
