// Cost per line of the rewriter for each kind of line, and the site bitmap build against its floor.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "brisel.h"
#include "patterns.h"
#include "rewrite.h"
#include "sites.h"
#include "standin.h"

namespace {

const std::string kSites = BRISEL_ROOT "/home/virtual";
constexpr int kSiteCount = 8192;

// Lines reach the hook with fresh command parameters; the pool is renewed now and then.
void run_lines(benchmark::State &state, const char *file, const char *line) {
  configfile_t config_file{{}, file, 1};
  cmd_parms parms{};
  parms.config_file = &config_file;
  parms.pool = standin::make_pool(nullptr);
  int since_renewal = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(rewrite_directive(&parms, nullptr, line));
    if (++since_renewal == 4096) {
      state.PauseTiming();
      standin::destroy_pool(parms.pool);
      parms.pool = standin::make_pool(nullptr);
      since_renewal = 0;
      state.ResumeTiming();
    }
  }
  standin::destroy_pool(parms.pool);
}

void BM_LineOfNoSite(benchmark::State &state) {
  run_lines(state, "/etc/server/main.conf", "Options All +Indexes");
}
void BM_LineOfUnjailedSite(benchmark::State &state) {
  run_lines(state, BRISEL_ROOT "/home/virtual/site13/fst/var/www/html/.htaccess",
            "Options All +Indexes");
}
void BM_JailedOptionsLine(benchmark::State &state) {
  run_lines(state, BRISEL_ROOT "/home/virtual/site12/fst/var/www/html/.htaccess",
            "Options All +Indexes");
}
void BM_JailedLineNoPatternSelects(benchmark::State &state) {
  run_lines(state, BRISEL_ROOT "/home/virtual/site12/fst/var/www/html/.htaccess",
            "DirectoryIndex index.html index.htm");
}

void BM_JailedHandlerLineNoPatternSelects(benchmark::State &state) {
  run_lines(state, BRISEL_ROOT "/home/virtual/site12/fst/var/www/html/.htaccess",
            "AddHandler cgi-script .cgi");
}

BENCHMARK(BM_LineOfNoSite);
BENCHMARK(BM_LineOfUnjailedSite);
BENCHMARK(BM_JailedOptionsLine);
BENCHMARK(BM_JailedLineNoPatternSelects);
BENCHMARK(BM_JailedHandlerLineNoPatternSelects);

// The five lines of two .htaccess levels of a site, read on every request below them.
const char *const kSiteFileLines[] = {"Options Indexes FollowSymLinks", "AddHandler cgi-script .cgi",
                                      "Options All +Indexes", "AddHandler perl-script .pl",
                                      "AddType text/plain .txt"};

void run_site_file_lines(benchmark::State &state, const char *file) {
  configfile_t config_file{{}, file, 1};
  cmd_parms parms{};
  parms.config_file = &config_file;
  parms.pool = standin::make_pool(nullptr);
  int since_renewal = 0;
  for (auto _ : state) {
    for (const char *line : kSiteFileLines) {
      benchmark::DoNotOptimize(rewrite_directive(&parms, nullptr, line));
    }
    if (++since_renewal == 1024) {
      state.PauseTiming();
      standin::destroy_pool(parms.pool);
      parms.pool = standin::make_pool(nullptr);
      since_renewal = 0;
      state.ResumeTiming();
    }
  }
  standin::destroy_pool(parms.pool);
}

void BM_JailedSiteFileLines(benchmark::State &state) {
  run_site_file_lines(state, BRISEL_ROOT "/home/virtual/site12/fst/var/www/html/.htaccess");
}
// The floor: the same lines of a site that is not jailed, which the rewriter only looks up.
void BM_UnjailedSiteFileLines(benchmark::State &state) {
  run_site_file_lines(state, BRISEL_ROOT "/home/virtual/site13/fst/var/www/html/.htaccess");
}

BENCHMARK(BM_JailedSiteFileLines);
BENCHMARK(BM_UnjailedSiteFileLines);

// Options_re alone on a line of the given length: the word, a run of blanks and tabs, then All
// (second argument 1) or Indexes. Its cost per character stays flat as the run grows.
void BM_OptionsPattern(benchmark::State &state) {
  const std::string tail = state.range(1) ? "All" : "Indexes";
  const size_t run = static_cast<size_t>(state.range(0)) - strlen("Options") - tail.size();
  std::string line = "Options";
  for (size_t i = 0; i < run; ++i) line += i % 4 == 3 ? '\t' : ' ';
  line += tail;
  int ovector[30];
  for (auto _ : state) {
    benchmark::DoNotOptimize(match_pattern(Options_re, line.c_str(), 0, ovector, 30));
  }
}

BENCHMARK(BM_OptionsPattern)->ArgsProduct({{16, 1024, 8191}, {0, 1}});

void make_site_tree() {
  for (int n = 0; n < kSiteCount; ++n) {
    std::string dir = kSites + "/site" + std::to_string(n) + "/info/current";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/apache") << "# site settings\njail = " << (n == 12) << "\n";
  }
}

void BM_BuildSiteBitmap(benchmark::State &state) {
  server_rec server{};
  for (auto _ : state) {
    unsigned char bitmap[site_bitmap_size] = {};
    build_site_bitmap(bitmap, sizeof bitmap, &server);
    benchmark::DoNotOptimize(bitmap);
  }
}

// The floor: list the directory and open and read the first line of each settings file.
void BM_ListAndOpenFloor(benchmark::State &state) {
  for (auto _ : state) {
    DIR *dir = opendir(kSites.c_str());
    int opened = 0;
    while (const dirent *entry = readdir(dir)) {
      char path[4096];
      snprintf(path, sizeof path, "%s/%s/info/current/apache", kSites.c_str(), entry->d_name);
      if (FILE *f = fopen(path, "r")) {
        char line[4096];
        benchmark::DoNotOptimize(fgets(line, sizeof line, f));
        fclose(f);
        ++opened;
      }
    }
    closedir(dir);
    if (opened != kSiteCount) state.SkipWithError("the tree is incomplete");
  }
}

BENCHMARK(BM_BuildSiteBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndOpenFloor)->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char **argv) {
  standin::set_error_log_stream(nullptr);
  standin::set_system_log_stream(nullptr);
  benchmark::Initialize(&argc, argv);
  std::filesystem::remove_all(kSites);
  make_site_tree();
  // Of the tree's sites only site 12 is jailed.
  build_site_bitmap(site_bitmap, site_bitmap_size, nullptr);
  compile_pattern_set(nullptr);
  module_enabled = 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  release_pattern_set();
  module_enabled = 0;
  std::filesystem::remove_all(kSites);
  return 0;
}
