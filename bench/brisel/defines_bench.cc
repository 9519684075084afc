// Publishing into a define list of k placeholders: time per domain from 1,000 to 100,000 domains.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "brisel.h"
#include "defines.h"
#include "standin.h"

namespace {

const std::string kToolDir = BRISEL_ROOT "/usr/lib/dravolin/virtualhosting";

void write_tool(int domains) {
  std::filesystem::create_directories(kToolDir);
  std::ofstream(kToolDir + "/Venquist") << "#!/bin/sh\nexec cat \"$0.out\"\n";
  std::filesystem::permissions(kToolDir + "/Venquist", std::filesystem::perms::owner_all);
  std::ofstream out(kToolDir + "/Venquist.out");
  for (int i = 0; i < domains; ++i) out << "-DSSL.site" << i << ".example.com\n";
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
  if (ap_server_config_defines->nelts != domains + 2) state.SkipWithError("the list grew");
  state.counters["per_domain"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * domains,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_PublishIntoPlaceholders)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// Prints each size's time per domain against that of the smallest size.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      auto found = run.counters.find("per_domain");
      if (found != run.counters.end()) per_domain_[run.benchmark_name()] = found->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const std::string base = "BM_PublishIntoPlaceholders/1000";
    if (!per_domain_.count(base)) return;
    for (const auto &[name, seconds] : per_domain_) {
      printf("%s: %.0f ns per domain, %.2f x the 1,000-domain time\n", name.c_str(),
             seconds * 1e9, seconds / per_domain_[base]);
    }
  }

 private:
  std::map<std::string, double> per_domain_;
};

}  // namespace

int main(int argc, char **argv) {
  standin::set_system_log_stream(nullptr);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(BRISEL_ROOT "/usr/lib/dravolin");
  return 0;
}
