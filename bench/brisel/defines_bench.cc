// Publishing into a define list of k placeholders: time per domain from 1,000 to 100,000 domains.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "defines.h"
#include "fixture.h"
#include "module_state.h"
#include "standin.h"

namespace {

void write_tool(int domains) {
  std::string output;
  for (int i = 0; i < domains; ++i) output += "-DSSL.site" + std::to_string(i) + ".example.com\n";
  fixture::write_lister(BRISEL_ROOT, output);
}

// Each iteration publishes k domains into the k placeholders the previous retraction left.
void BM_PublishIntoPlaceholders(benchmark::State &state) {
  int domains = static_cast<int>(state.range(0));
  write_tool(domains);
  standin::reset_defines();
  ap_add_config_define("HOST_DEFINE");
  publish_ssl_defines();
  retract_ssl_defines();
  for (auto _ : state) {
    publish_ssl_defines();
    state.PauseTiming();
    retract_ssl_defines();
    state.ResumeTiming();
  }
  // The host's define, the marker, the slots and the entry naming their record.
  if (ap_server_config_defines->nelts != domains + 3) state.SkipWithError("the list grew");
  state.counters["per_domain"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * domains,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_PublishIntoPlaceholders)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  standin::set_system_log_stream(nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(BRISEL_ROOT "/usr/lib/dravolin");
  return 0;
}
