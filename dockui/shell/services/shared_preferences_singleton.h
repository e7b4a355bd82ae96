// dockui/shell/services/shared_preferences_singleton.h
//
// SharedPreferencesSingleton: a small key-value store held in one JSON file,
// "/data/shared_preferences.json" under the device root. The only key in use
// is "family_settings_config"; its value is a string.
// - The map is loaded once, when the store is made: an absent file is an empty
//   map; a file that is not a JSON object is logged at SEVERE and moved aside
//   to "<file>.corrupt", and `getValue` then fails until the next `setValue`.
// - `setValue` with a new value queues the JSON text of the whole map; texts
//   are written one at a time, in order, each to a temporary file beside the
//   store that is flushed, synced and renamed over it, so a failed or cut
//   write leaves the previous file whole. Failures are logged as warnings
//   ("Failed to write to file ...") and the value stays in memory.
//
// Example:
//   auto& store = SharedPreferencesSingleton::getInstance();
//   store.setValue("{\"1\":true}");
//   store.getValue();  // "{\"1\":true}"
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace dockui::shell::services {

// The file operations a write goes through; tests replace single steps.
struct SharedPreferencesFileOps {
  // Renames `from` over `to`; 0 on success, else an errno value.
  std::function<int(const std::string& from, const std::string& to)> rename;
  // Called after each text reached the file (or failed to), in write order.
  std::function<void(const std::string& text, bool written)> afterWrite;
};

class SharedPreferencesSingleton {
 public:
  static constexpr std::string_view kFilePath = "/data/shared_preferences.json";
  static constexpr std::string_view kFamilySettingsKey = "family_settings_config";

  // The process-wide store over kFilePath, made on the first call (concurrent
  // first calls get the same store, loaded once).
  static SharedPreferencesSingleton& getInstance();

  // A store over `devicePath` (resolved under the device root), loaded now.
  explicit SharedPreferencesSingleton(std::string devicePath = std::string(kFilePath),
                                      SharedPreferencesFileOps ops = {});
  SharedPreferencesSingleton(const SharedPreferencesSingleton&) = delete;
  SharedPreferencesSingleton& operator=(const SharedPreferencesSingleton&) = delete;

  // The value under "family_settings_config", or none. Throws
  // toolkit::StateError when the file could not be read and nothing has been
  // set since.
  std::optional<std::string> getValue() const;

  // Stores `value` under "family_settings_config" and writes the map, unless
  // the stored value is equal (then nothing is written). Clears a read failure.
  void setValue(const std::string& value);

  // The real path of the file.
  const std::string& path() const { return path_; }

 private:
  void writeQueued();
  bool writeText(const std::string& text, std::string& error);

  std::string path_;
  SharedPreferencesFileOps ops_;
  mutable std::mutex mutex_;
  nlohmann::json values_ = nlohmann::json::object();
  std::optional<std::string> readFailure_;
  std::deque<std::string> queue_;
};

}  // namespace dockui::shell::services
