// Fuzz target: the define publisher over any lister output, through cycles of publication and
// retraction.
#include <ctype.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "defines.h"
#include "fuzz_host.h"
#include "module_state.h"
#include "slot_record.h"

namespace {

const char kMarker[] = "tolvi_start_defines";
const char placeholder[] = "tolvi_alloc_define";
const char kCycleSeparator[] = "\n%%\n";
constexpr size_t slot_size = 276;
constexpr size_t kMaxDomain = slot_size - 1 - 4;
constexpr int kMaxCycles = 8;
// Enough for any input the fuzzer makes, and small enough that the bound itself is reached.
constexpr size_t kMaxNames = 64;

enum Flags : uint8_t {
  kDebugLogging = 1,
  kListerNotRun = 2,  // no listing: the lister could not be started
  kOthersAppend = 4,  // another party appends an "SSL." define behind the marker between cycles
  kOthersAppendPlaceholders = 8,  // another party appends a placeholder between cycles
};

// The lister's output for the current cycle.
std::string lister_output;

// Entries the module did not allocate, the host's own and those others append, with their texts.
std::map<const char *, std::string> foreign;
// The most names any cycle of this input has published: the module's slots, once reused.
size_t most_published;

char *entry(int i) { return reinterpret_cast<char **>(ap_server_config_defines->elts)[i]; }

std::vector<std::string> snapshot() {
  std::vector<std::string> texts;
  for (int i = 0; i < ap_server_config_defines->nelts; ++i) texts.emplace_back(entry(i));
  return texts;
}

int marker_index() {
  for (int i = 0; i < ap_server_config_defines->nelts; ++i) {
    if (strcmp(entry(i), kMarker) == 0) return i;
  }
  return -1;
}

bool is_ssl(const char *name) { return strncmp(name, "SSL.", 4) == 0; }

// The names the lister's output should publish: each white-space separated word "-DSSL."
// followed by a domain of 1 to 271 characters without a NUL byte.
std::vector<std::string> expected_names(const std::string &output) {
  std::vector<std::string> names;
  size_t at = 0;
  for (;;) {
    while (at < output.size() && isspace(static_cast<unsigned char>(output[at]))) ++at;
    if (at == output.size()) return names;
    size_t end = at;
    while (end < output.size() && !isspace(static_cast<unsigned char>(output[end]))) ++end;
    const std::string word = output.substr(at, end - at);
    const size_t domain = word.size() - 6;
    if (word.compare(0, 6, "-DSSL.") == 0 && domain >= 1 && domain <= kMaxDomain &&
        word.find('\0') == std::string::npos) {
      names.push_back(word.substr(2));
    }
    at = end;
  }
}

// Another party's entry keeps its text, but for an "SSL." name that may be blanked: nothing of
// it is ever overwritten beyond its first byte.
void check_foreign() {
  for (const auto &[entry, text] : foreign) {
    if (entry == text) continue;
    fuzz::require(is_ssl(text.c_str()) && entry[0] == '\0' &&
                      memcmp(entry + 1, text.c_str() + 1, text.size()) == 0,
                  "another party's entry is only ever blanked", text);
  }
}

// Every entry behind the marker that the module made is one of its recorded slots, as many as
// the most names a cycle has published, or the one entry naming the record.
void check_own_slots(int marker) {
  const slot_record *record = find_slot_record(marker + 1);
  int own = 0;
  int next = 0;
  for (int i = marker + 1; i < ap_server_config_defines->nelts; ++i) {
    const char *name = entry(i);
    if (foreign.count(name) || (record && name == record->entry)) continue;
    fuzz::require(holds_slot(record, name, &next), "the module's entry is a recorded slot", name);
    ++own;
  }
  fuzz::require(static_cast<size_t>(own) == most_published,
                "the module has one slot per name of its largest cycle",
                std::to_string(own) + " slots, " + std::to_string(most_published) + " names");
  fuzz::require(!record || record->count == own, "the record holds the slots and no more");
}

// Entries in front of the marker keep their storage; a change is only ever a blanked "SSL." name.
void check_front(const std::vector<std::string> &before, int marker) {
  for (int i = 0; i < marker; ++i) {
    const std::string now(entry(i));
    const std::string &was = before[static_cast<size_t>(i)];
    if (now == was) continue;
    fuzz::require(is_ssl(was.c_str()) && entry(i)[0] == '\0' &&
                      memcmp(entry(i) + 1, was.c_str() + 1, was.size()) == 0,
                  "an entry in front of the marker is only ever blanked", was);
  }
  for (int i = 0; i < marker; ++i) {
    fuzz::require(!is_ssl(entry(i)), "no SSL. define stays in front of the marker", entry(i));
  }
}

void check_publication(const std::vector<std::string> &before, int marker_before) {
  const int marker = marker_index();
  fuzz::require(marker >= 0, "the list has a marker");
  fuzz::require(marker_before < 0 || marker == marker_before, "the marker stays where it was");
  fuzz::require(ap_server_config_defines->nelts >= static_cast<int>(before.size()),
                "no entry is removed");
  check_front(before, marker);
  check_foreign();
  const std::vector<std::string> expected = expected_names(lister_output);
  most_published = std::max(most_published, expected.size());
  check_own_slots(marker);
  const slot_record *record = find_slot_record(marker + 1);
  std::vector<std::string> published;
  for (int i = marker + 1; i < ap_server_config_defines->nelts; ++i) {
    const char *name = entry(i);
    if (foreign.count(name) || (record && name == record->entry)) continue;
    fuzz::require(strlen(name) < slot_size, "a name fits its slot", name);
    if (is_ssl(name)) {
      published.emplace_back(name);
    } else {
      fuzz::require(strcmp(name, placeholder) == 0, "a slot holds a name or the placeholder", name);
    }
  }
  fuzz::require(published == expected, "every listed domain is published once, in order",
                std::to_string(published.size()) + " published, " +
                    std::to_string(expected.size()) + " listed");
}

void check_retraction(const std::vector<std::string> &before) {
  const int marker = marker_index();
  check_front(before, marker);
  check_foreign();
  check_own_slots(marker);
  const slot_record *record = find_slot_record(marker + 1);
  for (int i = marker + 1; i < ap_server_config_defines->nelts; ++i) {
    const char *name = entry(i);
    fuzz::require(!is_ssl(name), "no SSL. define stays behind the marker", name);
    if (!foreign.count(name) && !(record && name == record->entry)) {
      fuzz::require(strcmp(name, placeholder) == 0, "a withdrawn slot is a placeholder", name);
    }
  }
}

// Another party's define, appended to the list.
void add_foreign_define(const std::string &name) {
  ap_add_config_define(name.c_str());
  foreign.emplace(entry(ap_server_config_defines->nelts - 1), name);
}

// The host's defines before the first cycle, one a line: markers and placeholders too.
void add_host_defines(const std::string &lines) {
  size_t at = 0;
  while (at <= lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    add_foreign_define(lines.substr(at, end - at));
    at = end + 1;
  }
}

}  // namespace

// Input: a flags byte, the host's defines one a line up to a NUL byte, then the lister's output
// of each cycle, the cycles parted by a line "%%".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  fuzz::quiet_logs();
  const uint8_t flags = data[0];
  debug_logging = flags & kDebugLogging;
  const std::string input = fuzz::bytes(data + 1, size - 1);
  const size_t host_end = input.find('\0');

  pool *p = standin::make_pool(nullptr);
  ap_server_config_defines = ap_make_array(p, 4, sizeof(char *));
  foreign.clear();
  most_published = 0;
  if (host_end != std::string::npos) add_host_defines(input.substr(0, host_end));

  size_t at = host_end == std::string::npos ? 0 : host_end + 1;
  for (int cycle = 0; cycle < kMaxCycles && at <= input.size(); ++cycle) {
    size_t end = input.find(kCycleSeparator, at);
    if (end == std::string::npos) end = input.size();
    lister_output = flags & kListerNotRun ? std::string() : input.substr(at, end - at);
    at = end + sizeof kCycleSeparator - 1;

    if (cycle > 0 && (flags & kOthersAppend)) add_foreign_define("SSL.other");
    if (cycle > 0 && (flags & kOthersAppendPlaceholders)) add_foreign_define(placeholder);
    const int marker_before = marker_index();
    const std::vector<std::string> before_publication = snapshot();
    FILE *listing =
        lister_output.empty() ? nullptr : fmemopen(lister_output.data(), lister_output.size(), "r");
    publish_listed_domains(listing, kMaxNames);
    if (listing) fclose(listing);
    check_publication(before_publication, marker_before);
    const std::vector<std::string> before_retraction = snapshot();
    retract_ssl_defines();
    check_retraction(before_retraction);
  }
  standin::destroy_pool(p);
  ap_server_config_defines = nullptr;
  return 0;
}
