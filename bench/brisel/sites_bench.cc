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

#include "module_state.h"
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

// The answer for a file open as the host opens it: one decision a read.
void site_of(benchmark::State &state, const std::string &name, bool jailed) {
  FILE *stream = fopen(name.c_str(), "r");
  int error;
  if (file_is_jailed(name.c_str(), stream, &error) != jailed || error != 0) {
    state.SkipWithError("another answer");
  }
  for (auto _ : state) benchmark::DoNotOptimize(file_is_jailed(name.c_str(), stream, &error));
  if (stream) fclose(stream);
}

void BM_SiteOfJailedSitesName(benchmark::State &state) { site_of(state, kJailedName, true); }
void BM_SiteOfUnjailedSitesName(benchmark::State &state) {
  site_of(state, kSites + "/site13/fst/var/www/html/.htaccess", false);
}
void BM_SiteOfNameThroughDomainLink(benchmark::State &state) { site_of(state, kDomainName, true); }
void BM_SiteOfNameUnderNoSite(benchmark::State &state) { site_of(state, kOutsideName, false); }

// The literal reading as a template conversion does it.
void BM_SscanfTemplate(benchmark::State &state) {
  for (auto _ : state) {
    int site = -1;
    benchmark::DoNotOptimize(
        sscanf(kJailedName.c_str(), BRISEL_SITES_DIR "/site%d/fst/%*s", &site));
    benchmark::DoNotOptimize(site);
  }
}

// The kernel's name of the open file alone, which a name under no site cannot do without.
void kernel_name_of(benchmark::State &state, const std::string &name) {
  const int fd = open(name.c_str(), O_RDONLY);
  char link[32];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  for (auto _ : state) {
    char real[PATH_MAX];
    benchmark::DoNotOptimize(readlink(link, real, sizeof real));
  }
  if (fd >= 0) close(fd);
}

void BM_KernelNameFloor(benchmark::State &state) { kernel_name_of(state, kOutsideName); }
void BM_KernelNameThroughLinkFloor(benchmark::State &state) { kernel_name_of(state, kDomainName); }

BENCHMARK(BM_SiteOfJailedSitesName);
BENCHMARK(BM_SiteOfUnjailedSitesName);
BENCHMARK(BM_SiteOfNameThroughDomainLink);
BENCHMARK(BM_SiteOfNameUnderNoSite);
BENCHMARK(BM_SscanfTemplate);
BENCHMARK(BM_KernelNameFloor);
BENCHMARK(BM_KernelNameThroughLinkFloor);

}  // namespace

int main(int argc, char **argv) {
  standin::set_error_log_stream(nullptr);
  standin::set_system_log_stream(nullptr);
  benchmark::Initialize(&argc, argv);
  std::filesystem::remove_all(kSites);
  std::filesystem::remove_all(kOutside);
  make_site_tree();
  find_sites_real_dir();
  build_site_bitmap(site_bitmap, site_bitmap_size, nullptr);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kSites);
  std::filesystem::remove_all(kOutside);
  return 0;
}
