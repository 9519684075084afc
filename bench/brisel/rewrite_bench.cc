// Cost per line of the rewriter for each kind of line, and of its longest lines.
#include <benchmark/benchmark.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "module_state.h"
#include "open_file_site.h"
#include "patterns.h"
#include "rewrite.h"
#include "site_names.h"
#include "sites.h"
#include "standin.h"

namespace {

const std::string kSites = BRISEL_SITES_DIR;

// The lines of one read of file, as the host's reader hands them over: one record, its line
// number growing. The command pool is renewed after about 4096 lines.
void run_lines(benchmark::State &state, const char *file,
               std::initializer_list<const char *> lines) {
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file) << "# read through the host's reader\n";
  pool *read_pool = standin::make_pool(nullptr);
  configfile_t *config_file = ap_pcfg_openfile(read_pool, file);
  if (!config_file) {
    state.SkipWithError("the file cannot be opened");
    standin::destroy_pool(read_pool);
    return;
  }
  cmd_parms parms{};
  parms.config_file = config_file;
  parms.pool = standin::make_pool(nullptr);
  const size_t renewal = 4096 / lines.size();
  size_t since_renewal = 0;
  for (auto _ : state) {
    for (const char *line : lines) {
      ++config_file->line_number;
      benchmark::DoNotOptimize(rewrite_directive(&parms, nullptr, line));
    }
    if (++since_renewal == renewal) {
      state.PauseTiming();
      standin::destroy_pool(parms.pool);
      parms.pool = standin::make_pool(nullptr);
      since_renewal = 0;
      state.ResumeTiming();
    }
  }
  standin::destroy_pool(parms.pool);
  ap_cfg_closefile(config_file);
  standin::destroy_pool(read_pool);
}

void BM_LineOfNoSite(benchmark::State &state) {
  run_lines(state, BRISEL_ROOT "/etc/server/main.conf", {"Options All +Indexes"});
}
void BM_LineOfUnjailedSite(benchmark::State &state) {
  run_lines(state, BRISEL_SITES_DIR "/site13/fst/var/www/html/.htaccess", {"Options All +Indexes"});
}
void BM_JailedOptionsLine(benchmark::State &state) {
  run_lines(state, BRISEL_SITES_DIR "/site12/fst/var/www/html/.htaccess", {"Options All +Indexes"});
}
void BM_JailedLineNoPatternSelects(benchmark::State &state) {
  run_lines(state, BRISEL_SITES_DIR "/site12/fst/var/www/html/.htaccess",
            {"DirectoryIndex index.html index.htm"});
}

void BM_JailedHandlerLineNoPatternSelects(benchmark::State &state) {
  run_lines(state, BRISEL_SITES_DIR "/site12/fst/var/www/html/.htaccess",
            {"AddHandler cgi-script .cgi"});
}

BENCHMARK(BM_LineOfNoSite);
BENCHMARK(BM_LineOfUnjailedSite);
BENCHMARK(BM_JailedOptionsLine);
BENCHMARK(BM_JailedLineNoPatternSelects);
BENCHMARK(BM_JailedHandlerLineNoPatternSelects);

// The five lines of two .htaccess levels of a site, read on every request below them.
const std::initializer_list<const char *> kSiteFileLines = {
    "Options Indexes FollowSymLinks", "AddHandler cgi-script .cgi", "Options All +Indexes",
    "AddHandler perl-script .pl", "AddType text/plain .txt"};

void BM_JailedSiteFileLines(benchmark::State &state) {
  run_lines(state, BRISEL_SITES_DIR "/site12/fst/var/www/html/.htaccess", kSiteFileLines);
}
// The floor: the same lines of a site that is not jailed, which the rewriter only looks up.
void BM_UnjailedSiteFileLines(benchmark::State &state) {
  run_lines(state, BRISEL_SITES_DIR "/site13/fst/var/www/html/.htaccess", kSiteFileLines);
}

BENCHMARK(BM_JailedSiteFileLines);
BENCHMARK(BM_UnjailedSiteFileLines);

// options_re alone on a line of the given length: the word, a run of blanks and tabs, then All
// (second argument 1) or Indexes. Its cost per character stays flat as the run grows.
void BM_OptionsPattern(benchmark::State &state) {
  const std::string tail = state.range(1) ? "All" : "Indexes";
  const size_t run = static_cast<size_t>(state.range(0)) - strlen("Options") - tail.size();
  std::string line = "Options";
  for (size_t i = 0; i < run; ++i) line += i % 4 == 3 ? '\t' : ' ';
  line += tail;
  int ovector[30];
  for (auto _ : state) {
    benchmark::DoNotOptimize(match_pattern(options_re, line.c_str(), 0, ovector, 30));
  }
}

BENCHMARK(BM_OptionsPattern)->ArgsProduct({{16, 1024, 8191}, {0, 1}});

// options_re alone on the jailed Options line above: what the line cost when the pattern library
// answered it, before its rebuild.
void BM_OptionsPatternOnSiteLine(benchmark::State &state) {
  int ovector[30];
  for (auto _ : state) {
    benchmark::DoNotOptimize(match_pattern(options_re, "Options All +Indexes", 0, ovector, 30));
  }
}

BENCHMARK(BM_OptionsPatternOnSiteLine);

// Site 12 is jailed, site 13 is not.
void make_site_tree() {
  for (int n : {12, 13}) {
    std::string dir = kSites + "/site" + std::to_string(n) + "/info/current";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/apache") << "# site settings\njail = " << (n == 12) << "\n";
  }
}

}  // namespace

int main(int argc, char **argv) {
  standin::set_error_log_stream(nullptr);
  standin::set_system_log_stream(nullptr);
  benchmark::Initialize(&argc, argv);
  std::filesystem::remove_all(kSites);
  make_site_tree();
  find_sites_real_dir();
  build_site_bitmap(site_bitmap, site_bitmap_size, nullptr);
  compile_pattern_set(nullptr);
  pool *conf_pool = standin::make_pool(nullptr);
  learn_host_file_reader(conf_pool, nullptr);
  module_enabled = 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  release_pattern_set();
  module_enabled = 0;
  standin::destroy_pool(conf_pool);
  std::filesystem::remove_all(kSites);
  std::filesystem::remove_all(BRISEL_ROOT "/etc");
  return 0;
}
