/*
 * Keeps one process-wide registry of loggers, a shared threshold and a listener list, all guarded
 * by a single mutex. Logger::log() filters and numbers a record under the lock, then delivers it
 * on the calling thread after releasing it. Loggers hold only their name, so a level change
 * through one affects them all.
 */
#include "platform/toolkit/runtime/logging.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/toolkit/runtime/isolate.h"

namespace toolkit {

const Level Level::kAll{"ALL", 0};
const Level Level::kFinest{"FINEST", 300};
const Level Level::kFiner{"FINER", 400};
const Level Level::kFine{"FINE", 500};
const Level Level::kConfig{"CONFIG", 700};
const Level Level::kInfo{"INFO", 800};
const Level Level::kWarning{"WARNING", 900};
const Level Level::kSevere{"SEVERE", 1000};
const Level Level::kShout{"SHOUT", 1200};
// Above every other named level: as the threshold it drops even kShout (1200 < 2000).
const Level Level::kOff{"OFF", 2000};

namespace {

struct State {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<Logger>> loggers;
  Level level = Level::kInfo;
  int64_t nextSequence = 0;
  // Starts at 1, so id 0 never names a listener and removing it does nothing.
  uint64_t nextListener = 1;
  std::vector<std::pair<uint64_t, Logger::Listener>> listeners;
};

State& Shared() {
  static State* state = new State();  // never destroyed: loggers may log during exit
  return *state;
}

}  // namespace

Logger& Logger::Get(const std::string& name) {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  // operator[] inserts an empty slot for a new name. The Logger sits behind a unique_ptr, so
  // returned references stay valid as the map grows.
  auto& slot = state.loggers[name];
  if (!slot) slot.reset(new Logger(name));
  return *slot;
}

Level Logger::level() {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.level;
}

Level Logger::setLevel(Level level) {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  // After the swap the parameter holds the old level, which callers can pass back to restore it.
  std::swap(level, state.level);
  return level;
}

bool Logger::isLoggable(Level level) { return level.value >= Logger::level().value; }

void Logger::log(Level level, std::string message, std::optional<std::string> error,
                 std::optional<StackTrace> stackTrace) const {
  State& state = Shared();
  LogRecord record{level, std::move(message), name_, 0, 0, std::move(error), std::move(stackTrace)};
  // Listeners are copied so they run without the lock: the mutex is not recursive, and a listener
  // may itself log, add or remove listeners. One removed during delivery can still receive this
  // record.
  std::vector<Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    // The threshold itself passes: at INFO (800), a record of 800 is kept and one of 500 returns
    // here without using up a sequence number.
    if (level.value < state.level.value) return;
    record.sequenceNumber = state.nextSequence++;
    for (const auto& [id, listener] : state.listeners) listeners.push_back(listener);
  }
  if (Isolate* isolate = Isolate::CurrentOrNull()) record.wallMicros = isolate->wallMicros();
  for (const Listener& listener : listeners) listener(record);
}

uint64_t Logger::addListener(Listener listener) {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  uint64_t id = state.nextListener++;
  state.listeners.emplace_back(id, std::move(listener));
  return id;
}

void Logger::removeListener(uint64_t id) {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::erase_if(state.listeners, [id](const auto& entry) { return entry.first == id; });
}

// The listener captures this, so the capture must stay at one address; its copy operations are
// deleted.
ScopedLogCapture::ScopedLogCapture()
    : id_(Logger::addListener([this](const LogRecord& record) { records_.push_back(record); })) {}

ScopedLogCapture::~ScopedLogCapture() { Logger::removeListener(id_); }

std::vector<std::string> ScopedLogCapture::lines() const {
  std::vector<std::string> out;
  out.reserve(records_.size());
  for (const LogRecord& r : records_) out.push_back(std::string(r.level.name) + " " + r.loggerName + " " + r.message);
  return out;
}

}  // namespace toolkit
