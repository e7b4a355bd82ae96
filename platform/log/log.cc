/*
 * Sends log lines to one process-wide sink, or to standard error when none is set. The
 * printf-style functions format their text first and then pass it to Write(), which picks the
 * destination under the log mutex. SetSink() swaps the sink under that same mutex, so a swap never
 * overlaps a running line. CaptureSink builds on this: it installs a recording sink and puts the
 * previous one back at the end, guarding its lines with a mutex of its own.
 */
#include "platform/log/log.h"

#include <cstdio>
#include <string>
#include <utility>

namespace platform::log {
namespace {

std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

Sink& CurrentSink() {
  static Sink sink;
  return sink;
}

void WriteToStderr(Priority priority, std::string_view tag, std::string_view text) {
  std::string line;
  // The 5 extra characters are the letter, '/', ':', a space and the newline.
  line.reserve(tag.size() + text.size() + 5);
  line += PriorityLetter(priority);
  line += '/';
  line += tag;
  line += ": ";
  line += text;
  line += '\n';
  // One write for the whole line keeps it from being split up by other output to stderr.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

char PriorityLetter(Priority priority) {
  switch (priority) {
    case Priority::kVerbose: return 'V';
    case Priority::kDebug: return 'D';
    case Priority::kInfo: return 'I';
    case Priority::kWarn: return 'W';
    case Priority::kError: return 'E';
    case Priority::kFatal: return 'F';
  }
  return '?';
}

// The mutex stays held while the sink runs and is not recursive, so a sink must not call Write()
// or SetSink().
void Write(Priority priority, std::string_view tag, std::string_view text) {
  std::lock_guard<std::mutex> lock(LogMutex());
  if (CurrentSink()) {
    CurrentSink()(priority, tag, text);
  } else {
    WriteToStderr(priority, tag, text);
  }
}

std::string FormatV(const char* format, va_list args) {
  va_list copy;
  // Measuring uses up an argument list, so the first pass works on a copy and the second on the
  // original.
  va_copy(copy, args);
  int needed = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (needed > 0) {
    // One extra byte for the terminator, cut off again below: "abc" needs 3, gets 4 and ends at 3.
    text.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(needed));
  }
  return text;
}

void VPrintf(Priority priority, const char* tag, const char* format, va_list args) {
  Write(priority, tag == nullptr ? "" : tag, FormatV(format, args));
}

void Printf(Priority priority, const char* tag, const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(priority, tag, format, args);
  va_end(args);
}

Sink SetSink(Sink sink) {
  std::lock_guard<std::mutex> lock(LogMutex());
  return std::exchange(CurrentSink(), std::move(sink));
}

CaptureSink::CaptureSink(bool echo) : echo_(echo) {
  previous_ = SetSink([this](Priority priority, std::string_view tag, std::string_view text) {
    {
      std::lock_guard<std::mutex> lock(*mutex_);
      lines_.push_back(Line{priority, std::string(tag), std::string(text)});
    }
    if (echo_) WriteToStderr(priority, tag, text);
  });
}

// Capture sinks must end in reverse order of creation, or an outdated sink is restored.
CaptureSink::~CaptureSink() { SetSink(std::move(previous_)); }

std::vector<Line> CaptureSink::Lines() const {
  std::lock_guard<std::mutex> lock(*mutex_);
  return lines_;
}

std::vector<std::string> CaptureSink::Texts(std::string_view tag) const {
  std::lock_guard<std::mutex> lock(*mutex_);
  std::vector<std::string> texts;
  for (const Line& line : lines_) {
    if (tag.empty() || line.tag == tag) texts.push_back(line.text);
  }
  return texts;
}

bool CaptureSink::Contains(std::string_view needle) const {
  std::lock_guard<std::mutex> lock(*mutex_);
  for (const Line& line : lines_) {
    if (line.text.find(needle) != std::string::npos) return true;
  }
  return false;
}

void CaptureSink::Clear() {
  std::lock_guard<std::mutex> lock(*mutex_);
  lines_.clear();
}

}  // namespace platform::log
