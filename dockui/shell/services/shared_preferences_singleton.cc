/*
 * Keeps a JSON map in memory and mirrors it to one file. The constructor loads the map or records
 * why it could not, getValue() answers from memory, and setValue() changes the map and queues its
 * full text. The caller that finds the queue empty becomes the writer and drains it on its own
 * thread, while others just add their text and return. The mutex guards the map, the read failure
 * and the queue, but is released during file work, so readers do not wait for the disk.
 */
#include "dockui/shell/services/shared_preferences_singleton.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/toolkit/runtime/bounded_json.h"
#include "platform/device/device_path.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell::services {
namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("shared_preferences_singleton"); }

std::string ErrnoText(int error) { return std::error_code(error, std::generic_category()).message(); }

int DefaultRename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Writes all of `text` to `fd`; 0 or an errno value.
int WriteAll(int fd, std::string_view text) {
  // write() may take fewer bytes than offered: if 4 of 10 are written, the next pass offers the
  // remaining 6. An interrupted call is simply repeated.
  while (!text.empty()) {
    ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

}  // namespace

// The store is never deleted, so references to it stay valid while other static objects are
// destroyed at exit.
SharedPreferencesSingleton& SharedPreferencesSingleton::getInstance() {
  // A function-local static is made exactly once, even under concurrent first calls.
  static SharedPreferencesSingleton* instance = new SharedPreferencesSingleton();
  return *instance;
}

SharedPreferencesSingleton::SharedPreferencesSingleton(std::string devicePath, SharedPreferencesFileOps ops)
    : path_(platform::device::Resolve(devicePath)), ops_(std::move(ops)) {
  // Must come before the load, which may already need rename to move a bad file aside.
  if (!ops_.rename) ops_.rename = DefaultRename;
  std::error_code probe;
  // A false result with an error set means the check itself failed, so loading goes on and a
  // failed open is recorded instead of passing for an empty store.
  if (!std::filesystem::exists(path_, probe) && !probe) return;  // nothing stored yet
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    readFailure_ = "cannot open " + path_;
    return;
  }
  std::ostringstream contents;
  contents << in.rdbuf();
  if (in.bad()) {
    readFailure_ = "cannot read " + path_;
    return;
  }
  // Bounded: the next setValue writes the whole value out again, which recurses
  // once per level.
  nlohmann::json parsed = toolkit::ParseBoundedJson(contents.str());
  if (parsed.is_object()) {
    values_ = std::move(parsed);
    return;
  }
  // Keep the unreadable text for inspection; the next setValue writes a fresh file.
  std::string aside = path_ + ".corrupt";
  int renamed = ops_.rename(path_, aside);
  // Set even when the move succeeded, so that getValue() throws and lost settings are not mistaken
  // for settings never made.
  readFailure_ = path_ + " does not hold a JSON object";
  Log().severe("Preferences file " + path_ + " is not a JSON object" +
                   (renamed == 0 ? "; moved to " + aside : "; could not move it aside: " + ErrnoText(renamed)));
}

std::optional<std::string> SharedPreferencesSingleton::getValue() const {
  std::lock_guard lock(mutex_);
  if (readFailure_) throw toolkit::StateError("The preferences could not be read: " + *readFailure_);
  auto found = values_.find(std::string(kFamilySettingsKey));
  if (found == values_.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    throw toolkit::StateError("The preferences could not be read: \"" + std::string(kFamilySettingsKey) +
                              "\" is not text");
  }
  return found->get<std::string>();
}

void SharedPreferencesSingleton::setValue(const std::string& value) {
  {
    std::lock_guard lock(mutex_);
    auto found = values_.find(std::string(kFamilySettingsKey));
    if (!readFailure_ && found != values_.end() && found->is_string() && found->get<std::string>() == value) {
      return;
    }
    readFailure_.reset();
    values_[std::string(kFamilySettingsKey)] = value;
    // The whole map is dumped, so other keys loaded from the file are carried over. A text stays
    // queued while it is being written, so a size above 1 means a writer is at work.
    queue_.push_back(values_.dump());
    // A writer already running reaches the new text.
    if (queue_.size() > 1) return;
  }
  writeQueued();
}

void SharedPreferencesSingleton::writeQueued() {
  while (true) {
    std::string text;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      text = queue_.front();
    }
    std::string error;
    bool written = writeText(text, error);
    if (!written) Log().warning("Failed to write to file " + path_ + ": " + error);
    // Runs without the lock, so the hook may call getValue() or setValue(); the current text is
    // still queued, so a new one is only appended and this loop picks it up.
    if (ops_.afterWrite) ops_.afterWrite(text, written);
    std::lock_guard lock(mutex_);
    // Removed only after the write. If it were taken out earlier, another setValue() would see an
    // empty queue and start a second writer on the same temporary file.
    queue_.pop_front();
    if (queue_.empty()) return;
  }
}

bool SharedPreferencesSingleton::writeText(const std::string& text, std::string& error) {
  std::error_code made;
  std::filesystem::path target(path_);
  // An error here is not checked, because a missing directory makes the open below fail and be
  // reported.
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), made);
  std::string temporary = path_ + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot create " + temporary + ": " + ErrnoText(errno);
    return false;
  }
  int failed = WriteAll(fd, text);
  // Synced before the rename, so that the store's name does not come to stand for data that has
  // not reached the disk. The first error is the one kept, and close() runs in any case.
  if (failed == 0 && ::fsync(fd) != 0) failed = errno;
  if (::close(fd) != 0 && failed == 0) failed = errno;
  if (failed == 0) failed = ops_.rename(temporary, path_);
  if (failed != 0) {
    ::unlink(temporary.c_str());
    error = ErrnoText(failed);
    return false;
  }
  return true;
}

}  // namespace dockui::shell::services
