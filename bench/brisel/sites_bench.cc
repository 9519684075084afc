// Cost of the site scan over 5,000 sites and of finding a file's site, against their floors.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "brisel.h"
#include "site_names.h"
#include "sites.h"
#include "standin.h"

namespace {

const std::string kSites = BRISEL_SITES_DIR;
const std::string kOutside = BRISEL_ROOT "/srv";
constexpr int kSiteCount = 5000;

// The even sites jailed; each has a document root with a .htaccess, and site 12 a domain link.
void make_site_tree() {
  for (int n = 0; n < kSiteCount; ++n) {
    const std::string site = kSites + "/site" + std::to_string(n);
    std::filesystem::create_directories(site + "/info/current");
    std::ofstream(site + "/info/current/apache")
        << "# site settings\njail = " << (n + 1) % 2 << "\n";
  }
  std::filesystem::create_directories(kSites + "/site12/fst/var/www/html");
  std::ofstream(kSites + "/site12/fst/var/www/html/.htaccess") << "Options All\n";
  std::filesystem::create_symlink("site12", kSites + "/dom.example");
  std::filesystem::create_directories(kOutside + "/www/html");
  std::ofstream(kOutside + "/www/html/.htaccess") << "Options All\n";
}

void BM_BuildSiteBitmap(benchmark::State &state) {
  server_rec server{};
  for (auto _ : state) {
    unsigned char bitmap[site_bitmap_size] = {};
    build_site_bitmap(bitmap, sizeof bitmap, &server);
    benchmark::DoNotOptimize(bitmap);
  }
}

// The floor: list the directory, and open, read once and close each site's settings file, with
// no test of what the file holds.
void BM_ListOpenReadCloseFloor(benchmark::State &state) {
  for (auto _ : state) {
    DIR *dir = opendir(kSites.c_str());
    int read_files = 0;
    while (const dirent *entry = readdir(dir)) {
      if (strncmp(entry->d_name, "site", 4) != 0) continue;
      char path[4096];
      snprintf(path, sizeof path, "%s/%s/info/current/apache", kSites.c_str(), entry->d_name);
      const int fd = open(path, O_RDONLY);
      if (fd < 0) continue;
      char text[256];
      read_files += read(fd, text, sizeof text) > 0;
      close(fd);
    }
    closedir(dir);
    if (read_files != kSiteCount) state.SkipWithError("the tree is incomplete");
  }
}

BENCHMARK(BM_BuildSiteBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOpenReadCloseFloor)->Unit(benchmark::kMillisecond);

const std::string kJailedName = kSites + "/site12/fst/var/www/html/.htaccess";
const std::string kDomainName = kSites + "/dom.example/fst/var/www/html/.htaccess";
const std::string kOutsideName = kOutside + "/www/html/.htaccess";

void site_of(benchmark::State &state, const std::string &name, int site) {
  if (site_of_config_file(name.c_str()) != site) state.SkipWithError("another site");
  for (auto _ : state) benchmark::DoNotOptimize(site_of_config_file(name.c_str()));
}

void BM_SiteOfJailedSitesName(benchmark::State &state) { site_of(state, kJailedName, 12); }
void BM_SiteOfUnjailedSitesName(benchmark::State &state) {
  site_of(state, kSites + "/site13/fst/var/www/html/.htaccess", 13);
}
void BM_SiteOfNameThroughDomainLink(benchmark::State &state) { site_of(state, kDomainName, 12); }
void BM_SiteOfNameUnderNoSite(benchmark::State &state) { site_of(state, kOutsideName, no_site); }

// The literal reading as a template conversion does it.
void BM_SscanfTemplate(benchmark::State &state) {
  for (auto _ : state) {
    int site = -1;
    benchmark::DoNotOptimize(
        sscanf(kJailedName.c_str(), BRISEL_SITES_DIR "/site%d/fst/%*s", &site));
    benchmark::DoNotOptimize(site);
  }
}

// The real path alone, which a name under no site cannot do without.
void realpath_of(benchmark::State &state, const std::string &name) {
  for (auto _ : state) {
    char real[PATH_MAX];
    benchmark::DoNotOptimize(realpath(name.c_str(), real));
  }
}

void BM_RealpathFloor(benchmark::State &state) { realpath_of(state, kOutsideName); }
void BM_RealpathThroughLinkFloor(benchmark::State &state) { realpath_of(state, kDomainName); }

BENCHMARK(BM_SiteOfJailedSitesName);
BENCHMARK(BM_SiteOfUnjailedSitesName);
BENCHMARK(BM_SiteOfNameThroughDomainLink);
BENCHMARK(BM_SiteOfNameUnderNoSite);
BENCHMARK(BM_SscanfTemplate);
BENCHMARK(BM_RealpathFloor);
BENCHMARK(BM_RealpathThroughLinkFloor);

}  // namespace

int main(int argc, char **argv) {
  standin::set_error_log_stream(nullptr);
  standin::set_system_log_stream(nullptr);
  benchmark::Initialize(&argc, argv);
  std::filesystem::remove_all(kSites);
  std::filesystem::remove_all(kOutside);
  make_site_tree();
  build_site_bitmap(site_bitmap, site_bitmap_size, nullptr);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kSites);
  std::filesystem::remove_all(kOutside);
  return 0;
}
