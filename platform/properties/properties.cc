/*
 * Keeps one process-wide map of properties behind a mutex and reads typed values out of it. Find,
 * Set and LoadFile each take the lock, make sure the environment's file has been loaded, and then
 * touch the map. Get builds on Find, and GetBool and GetInt build on Get; these take no lock
 * themselves, because the mutex is not recursive.
 */
#include "platform/properties/properties.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/log/log.h"

namespace platform::properties {
namespace {

struct Store {
  std::mutex mutex;
  // The transparent comparator lets find() take a string_view without building a std::string.
  std::map<std::string, std::string, std::less<>> values;
  bool loaded = false;
};

Store& TheStore() {
  static Store store;
  return store;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // getline leaves the '\r' of a CRLF line ending in place, so it is stripped at the back only.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool LoadInto(Store& store, const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view view = Trim(line);
    if (view.empty() || view.front() == '#') continue;
    // Splits at the first '=', so "ro.b=two=2" gives key "ro.b" and value "two=2".
    size_t eq = view.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(Trim(view.substr(0, eq)));
    std::string value(Trim(view.substr(eq + 1)));
    if (key.empty()) continue;
    // A repeated key keeps its last value. Unlike Set(), an empty value is stored here, so Find()
    // returns an empty string for it while Get() gives the default.
    store.values[key] = value;
  }
  return true;
}

// Callers hold store.mutex.
void EnsureLoaded(Store& store) {
  if (store.loaded) return;
  // Set before reading, so an unreadable file is tried and warned about once, not on every access,
  // until Reset().
  store.loaded = true;
  const char* path = std::getenv("DEVICE_PROPERTIES_FILE");
  if (path != nullptr && *path != '\0' && !LoadInto(store, path)) {
    log::Printf(log::Priority::kWarn, "properties", "cannot read properties file %s", path);
  }
}

}  // namespace

std::optional<std::string> Find(std::string_view key) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  EnsureLoaded(store);
  auto it = store.values.find(key);
  if (it == store.values.end()) return std::nullopt;
  return it->second;
}

std::string Get(std::string_view key, std::string_view default_value) {
  std::optional<std::string> value = Find(key);
  if (!value || value->empty()) return std::string(default_value);
  return *value;
}

bool GetBool(std::string_view key, bool default_value) {
  // The empty default folds unset and empty into one case that matches neither list. Matching is
  // case-sensitive: "TRUE" gives the default.
  std::string value = Get(key, "");
  if (value == "1" || value == "y" || value == "yes" || value == "on" || value == "true") return true;
  if (value == "0" || value == "n" || value == "no" || value == "off" || value == "false") return false;
  return default_value;
}

int64_t GetInt(std::string_view key, int64_t default_value) {
  std::string value = Get(key, "");
  if (value.empty()) return default_value;
  // strtoll reports overflow through errno but never clears it, so a stale error would reject a
  // good number.
  errno = 0;
  char* end = nullptr;
  long long parsed = std::strtoll(value.c_str(), &end, 0);
  // Rejects overflow, text without digits, and trailing characters: "12a" stops at 'a'.
  if (errno != 0 || end == value.c_str() || *end != '\0') return default_value;
  return parsed;
}

bool Set(std::string_view key, std::string_view value) {
  if (key.empty() || value.size() > kMaxValueLength) return false;
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  // Loading first keeps a later first load from overwriting the value set here.
  EnsureLoaded(store);
  if (value.empty()) {
    auto it = store.values.find(key);
    if (it != store.values.end()) store.values.erase(it);
  } else {
    store.values[std::string(key)] = std::string(value);
  }
  return true;
}

bool LoadFile(const std::string& path) {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  // The environment's file goes in first, so entries of `path` win over it.
  EnsureLoaded(store);
  return LoadInto(store, path);
}

void Reset() {
  Store& store = TheStore();
  std::lock_guard<std::mutex> lock(store.mutex);
  store.values.clear();
  store.loaded = false;
}

}  // namespace platform::properties
