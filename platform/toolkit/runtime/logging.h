// platform/toolkit/runtime/logging.h
//
// Named loggers for the app (the run time's logging library):
// - Level: a named severity with a value (FINE 500, INFO 800, WARNING 900, ...).
// - LogRecord: one logged message with its sequence number, level, logger name,
//   optional error text and stack trace.
// - Logger: found by name (the root logger has the empty name). Loggers are not
//   hierarchical here: every logger uses the root logger's level, and every
//   record that passes it goes to the root logger's listeners, synchronously and
//   in logging order. Without a listener a record goes nowhere. The root level
//   starts at INFO.
//
// Example:
//   toolkit::ScopedLogCapture capture;
//   toolkit::Logger::Get("core/broker").info("loaded");
//   toolkit::Logger::Get("core/broker").fine("dropped");  // below INFO
//   capture.records()[0].loggerName;  // "core/broker"
//   capture.lines();                  // {"INFO core/broker loaded"}
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit {

struct Level {
  std::string_view name;
  int value;

  static const Level kAll, kFinest, kFiner, kFine, kConfig, kInfo, kWarning, kSevere, kShout, kOff;
  bool operator==(const Level& other) const { return value == other.value; }
};

struct LogRecord {
  Level level;
  std::string message;
  std::string loggerName;
  int64_t sequenceNumber = 0;  // counts every record of the process, from 0
  int64_t wallMicros = 0;      // the current isolate's wall clock, 0 without isolate
  std::optional<std::string> error;
  std::optional<StackTrace> stackTrace;
};

class Logger {
 public:
  using Listener = std::function<void(const LogRecord&)>;

  // The logger of `name`, made on first use; lives for the process.
  static Logger& Get(const std::string& name);
  static Logger& Root() { return Get(""); }

  const std::string& name() const { return name_; }
  // The level that records must reach (the root logger's).
  static Level level();
  // Sets the root level; returns the previous one.
  static Level setLevel(Level level);
  static bool isLoggable(Level level);

  void log(Level level, std::string message, std::optional<std::string> error = std::nullopt,
           std::optional<StackTrace> stackTrace = std::nullopt) const;
  void fine(std::string message) const { log(Level::kFine, std::move(message)); }
  void info(std::string message) const { log(Level::kInfo, std::move(message)); }
  void warning(std::string message) const { log(Level::kWarning, std::move(message)); }
  void severe(std::string message, std::optional<std::string> error = std::nullopt) const {
    log(Level::kSevere, std::move(message), std::move(error));
  }

  // Listeners of the root logger's records; returns an id for removeListener.
  static uint64_t addListener(Listener listener);
  static void removeListener(uint64_t id);

 private:
  explicit Logger(std::string name) : name_(std::move(name)) {}
  std::string name_;
};

// ScopedLogCapture: records every log record for its lifetime.
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ~ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

  const std::vector<LogRecord>& records() const { return records_; }
  // Each record as "<LEVEL> <logger> <message>".
  std::vector<std::string> lines() const;
  void clear() { records_.clear(); }

 private:
  std::vector<LogRecord> records_;
  uint64_t id_;
};

}  // namespace toolkit
