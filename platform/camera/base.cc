// The camera base library stand-in: logging, checks, time, paths, properties,
// fences, metadata and statistics waits.
#include <absl/strings/numbers.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>

#include "cadmo/camera_metadata.h"
#include "cadmo/camera_types.h"
#include "cadmo/check.h"
#include "cadmo/fence.h"
#include "cadmo/log.h"
#include "cadmo/path.h"
#include "cadmo/system_properties.h"
#include "cadmo/time.h"
#include "platform/device/device_path.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"

namespace cadmo {

// --- logging ---------------------------------------------------------------

namespace {
// Atomic, so the threshold can be changed while other threads are logging.
std::atomic<int> g_min_severity{static_cast<int>(LogSeverity::kVerbose)};

platform::log::Priority ToPriority(LogSeverity s) {
  using P = platform::log::Priority;
  switch (s) {
    case LogSeverity::kVerbose: return P::kVerbose;
    case LogSeverity::kDebug: return P::kDebug;
    case LogSeverity::kInfo: return P::kInfo;
    case LogSeverity::kWarning: return P::kWarn;
    case LogSeverity::kError: return P::kError;
    case LogSeverity::kFatal: return P::kFatal;
  }
  // Reached just for a value outside the enumerators, such as one made by a cast.
  return P::kInfo;
}
}  // namespace

void SetMinLogSeverity(LogSeverity severity) { g_min_severity = static_cast<int>(severity); }
LogSeverity MinLogSeverity() { return static_cast<LogSeverity>(g_min_severity.load()); }

void LogLine(LogSeverity severity, std::string_view file, int line, std::string_view text) {
  // A severity that is switched off leaves here, before any text is built and before the abort
  // below.
  if (!IsLogSeverityOn(severity)) return;
  // Callers log between a failing system call and their read of errno.
  const int saved_errno = errno;
  // Builds "file:line text", for example "a.cc:12 started".
  std::string out(file);
  out += ":";
  out += std::to_string(line);
  out += " ";
  out += text;
  platform::log::Write(ToPriority(severity), kLogTag, out);
  // Comes after the write so that the reason is logged before the process ends.
  if (severity == LogSeverity::kFatal) std::abort();
  errno = saved_errno;
}

namespace check_internal {
// Does not return to the failed check, whatever LogLine does with the line.
void Fail(std::string_view file, int line, std::string_view text) {
  LogLine(LogSeverity::kFatal, file, line, text);
  std::abort();  // not reached: a fatal line ends the process
}
}  // namespace check_internal

// --- time ------------------------------------------------------------------

namespace {
class RealClock : public Clock {
 public:
  Time Now() override { return absl::Now(); }
};
RealClock g_real_clock;
// Holds the clock in use without owning it. It is not null: it starts with the real clock, and
// SetClock puts that back for a null argument, so Now() needs no check.
std::atomic<Clock*> g_clock{&g_real_clock};
}  // namespace

Time Now() { return g_clock.load()->Now(); }

// Swaps in one atomic step and returns the clock that was in use, so that the caller can restore
// it later.
Clock* SetClock(Clock* clock) { return g_clock.exchange(clock ? clock : &g_real_clock); }

namespace testing {
// Installs itself in the body, once now_ is set, because Now() can be called from that moment on.
FakeClock::FakeClock(Time start) : previous_(nullptr), now_(start) { previous_ = SetClock(this); }
// Puts back the clock found at construction, so nested fake clocks must end in the reverse order
// of their creation.
FakeClock::~FakeClock() { SetClock(previous_); }
Time FakeClock::Now() { return now_; }
void FakeClock::Advance(Duration d) { now_ += d; }
void FakeClock::Set(Time t) { now_ = t; }
}  // namespace testing

// --- paths -----------------------------------------------------------------

std::string JoinPath(std::string_view a, std::string_view b) {
  // An empty side returns the other unchanged, without a slash. It also guarantees that back() and
  // front() below have a character to look at.
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  // Drops at most one slash from each side before adding one: "a/" and "/b" give "a/b", and "/"
  // and "b" give "/b".
  if (out.back() == '/') out.pop_back();
  if (b.front() == '/') b.remove_prefix(1);
  out += '/';
  out += b;
  return out;
}

// The result points into `path` and is valid no longer than the text behind it. A path ending in a
// slash, such as "a/b/", gives an empty name.
std::string_view Basename(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Extension(std::string_view path) {
  // Searching the last component alone keeps a dot in a directory name out of it: "dir.d/file" has
  // no extension, while "x.tar.gz" gives "gz".
  const std::string_view base = Basename(path);
  const size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : base.substr(dot + 1);
}

Status RecursivelyCreateDir(std::string_view path) {
  std::error_code error;
  // The directory is made at the resolved place, but the errors below name the path that the
  // caller passed.
  const std::filesystem::path dir(platform::device::Resolve(path));
  std::filesystem::create_directories(dir, error);
  if (error) return InternalError(std::string(path) + ": " + error.message());
  // Checked separately so that success means a directory is really there, not some other kind of
  // file.
  if (!std::filesystem::is_directory(dir, error)) {
    return InternalError(std::string(path) + ": not a directory");
  }
  return OkStatus();
}

// --- system properties -----------------------------------------------------

SystemProperties& SystemProperties::GetInstance() {
  // Created on the first call; the language makes that initialization thread-safe.
  static SystemProperties instance;
  return instance;
}

namespace {
StatusOr<std::string> ReadProperty(std::string_view name) {
  auto value = platform::properties::Find(name);
  // An empty value counts as not set, so callers get NotFound for both and InvalidArgument just
  // for text that does not parse.
  if (!value || value->empty()) return NotFoundError(std::string(name) + " is not set");
  return *value;
}
}  // namespace

template <>
StatusOr<bool> SystemProperties::GetAs<bool>(std::string_view name) const {
  auto text = ReadProperty(name);
  if (!text.ok()) return text.status();
  // The words are compared exactly, so "True" or "YES" is an invalid argument.
  for (const char* t : {"1", "y", "yes", "on", "true"}) {
    if (*text == t) return true;
  }
  for (const char* f : {"0", "n", "no", "off", "false"}) {
    if (*text == f) return false;
  }
  return InvalidArgumentError(std::string(name) + " is not a bool: " + *text);
}

template <>
StatusOr<int64_t> SystemProperties::GetAs<int64_t>(std::string_view name) const {
  auto text = ReadProperty(name);
  if (!text.ok()) return text.status();
  int64_t v;
  if (!absl::SimpleAtoi(*text, &v)) {
    return InvalidArgumentError(std::string(name) + " is not an integer: " + *text);
  }
  return v;
}

template <>
StatusOr<int> SystemProperties::GetAs<int>(std::string_view name) const {
  auto text = ReadProperty(name);
  if (!text.ok()) return text.status();
  int v;
  // Also fails when the number does not fit: "3000000000" can be read as int64_t but not as int.
  if (!absl::SimpleAtoi(*text, &v)) {
    return InvalidArgumentError(std::string(name) + " is not an integer: " + *text);
  }
  return v;
}

// --- fence -----------------------------------------------------------------

Status SoftwareFence::Signal(const Status& status) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first signal wins; a later one is refused and leaves the stored status as it was.
    if (signalled_) return FailedPreconditionError("fence already signalled");
    signalled_ = true;
    status_ = status;
  }
  // Done after the lock is released, so that woken waiters do not run straight into a held mutex.
  cv_.notify_all();
  return OkStatus();
}

Status SoftwareFence::WaitForDone(Duration timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate covers a signal that came before the wait, which returns at once, and wake-ups
  // without a signal.
  if (!cv_.wait_for(lock, absl::ToChronoNanoseconds(timeout), [this] { return signalled_; })) {
    return DeadlineExceededError("fence not signalled within " + cadmo::FormatDuration(timeout));
  }
  return status_;
}

bool SoftwareFence::IsSignalled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return signalled_;
}

// --- metadata ----------------------------------------------------------------

template <typename T>
int CameraMetadata::Store(uint32_t tag, const Entry<T>& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A refused tag keeps the entry it already had, if there is one.
  if (refused_.count(tag)) return -1;
  // Copies the values, so the caller's array may go away afterwards. An earlier entry is replaced
  // even if it held another type.
  entries_[tag] = std::vector<T>(entry.data, entry.data + entry.count);
  return 0;
}

template <typename T>
std::optional<std::vector<T>> CameraMetadata::Find(uint32_t tag) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(tag);
  if (it == entries_.end()) return std::nullopt;
  // The stored type must match exactly: asking for int on a byte entry gives nullopt, just like a
  // missing tag.
  const auto* values = std::get_if<std::vector<T>>(&it->second);
  if (values == nullptr) return std::nullopt;
  // Returns a copy, which stays valid once the lock is released and the entry changes.
  return *values;
}

int CameraMetadata::Update(uint32_t tag, const Entry<int>& entry) { return Store(tag, entry); }
int CameraMetadata::Update(uint32_t tag, const Entry<uint8_t>& entry) { return Store(tag, entry); }
int CameraMetadata::Update(uint32_t tag, const Entry<float>& entry) { return Store(tag, entry); }
int CameraMetadata::Update(uint32_t tag, const Entry<int64_t>& entry) { return Store(tag, entry); }
int CameraMetadata::Update(uint32_t tag, const Entry<double>& entry) { return Store(tag, entry); }
int CameraMetadata::Update(uint32_t tag, const Entry<cadmo_api::Rational>& entry) {
  return Store(tag, entry);
}

int CameraMetadata::UpdateWithoutValue(uint32_t tag) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (refused_.count(tag)) return -1;
  // The tag counts as present in EntryCount() and the iterator, but the typed look-ups find no
  // value for it.
  entries_[tag] = std::monostate();
  return 0;
}

std::optional<std::vector<int>> CameraMetadata::FindInt(uint32_t tag) const {
  return Find<int>(tag);
}

std::optional<std::vector<uint8_t>> CameraMetadata::FindByte(uint32_t tag) const {
  return Find<uint8_t>(tag);
}

bool CameraMetadata::IsEmpty() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.empty();
}

size_t CameraMetadata::EntryCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::unique_ptr<CameraMetadata::EntryIterator> CameraMetadata::CreateEntryIterator() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (refuse_iterator_) return nullptr;
  // The iterator works on a copy taken under the lock, so later updates neither disturb it nor
  // show up in it.
  std::vector<TaggedEntry> snapshot;
  snapshot.reserve(entries_.size());
  for (const auto& [tag, values] : entries_) {
    AnyEntry entry = std::visit(
        [](const auto& v) -> AnyEntry {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate>) {
            return std::monostate();
          } else {
            using T = typename V::value_type;
            // A null storage makes the entry keep a private copy of the values.
            return Entry<T>(v.size(), v.empty() ? nullptr : v.data(), nullptr);
          }
        },
        values);
    snapshot.push_back({tag, std::move(entry)});
  }
  return std::make_unique<EntryIterator>(std::move(snapshot));
}

void CameraMetadata::RefuseIteratorForTesting() {
  std::lock_guard<std::mutex> lock(mutex_);
  refuse_iterator_ = true;
}

void CameraMetadata::RefuseTagForTesting(uint32_t tag) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Affects later updates; an entry already stored under the tag remains.
  refused_.insert(tag);
}

}  // namespace cadmo

namespace cadmo_api {

CommonPixelGridStatistics::WaitResult CommonPixelGridStatistics::FenceLikeWait(
    cadmo::Duration timeout) const {
  cadmo::Status s = fence_.WaitForDone(timeout);
  // Asks the fence itself, because a fence may also be signalled with a deadline error, and the
  // status code alone could not tell that from a timeout.
  if (!fence_.IsSignalled()) return TimedOut{};
  return s;
}

}  // namespace cadmo_api
