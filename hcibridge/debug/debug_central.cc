/*
 * Keeps a timed history of named steps, watches the controller's error and vendor events, and
 * writes the debug state to a descriptor. Anchors feed UpdateRecord; StartMonitor registers
 * watchers that lead events to the handlers, and StopMonitor removes them and clears the crash
 * state. ServeDump runs the state dump on its own thread with a duplicated descriptor, a deadline
 * and a limit on dumps in flight, section by section until the output gives up. Separate mutexes
 * guard the records, the crash state, the watchers and the dump slots, and they are taken one
 * after another, not nested.
 */
#include "hcibridge/debug/debug_central.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "hcibridge/bringup/bttolv_protocol.h"
#include "hcibridge/debug/bluetooth_bqr.h"
#include "hcibridge/debug/peer_output.h"
#include "hcibridge/hci/hci_flow_control.h"
#include "platform/base_utils/logging.h"
#include "platform/base_utils/stringprintf.h"
#include "platform/device/device_path.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug {
namespace {

constexpr const char* kTag = "bthal.debug_central";
constexpr size_t kMaxHistory = 512;
const std::string kRuleLine(45, '=');
const std::string kStarLine(45, '*');

using platform::base::LogPrintf;
using platform::log::Priority;

void WriteAll(int fd, const std::string& text) {
  // A dump is best effort: the result is not checked.
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
}

// Appends at most `limit` bytes of `file` to `text`; true when the file held more.
bool AppendAtMost(int file, size_t limit, std::string* text) {
  char buffer[4096];
  // A retry after EINTR leaves `taken` as it was. End of file and a read error both return false,
  // and what was read so far stays in `text`.
  for (size_t taken = 0; taken < limit;) {
    ssize_t n = read(file, buffer, std::min(sizeof(buffer), limit - taken));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text->append(buffer, static_cast<size_t>(n));
    taken += static_cast<size_t>(n);
  }
  // The limit is used up, so one more byte is read just to learn whether the file goes on; a file
  // of exactly `limit` bytes gives false.
  char more;
  ssize_t n;
  do {
    n = read(file, &more, 1);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

// Looks at the last extension only: "a.bin" matches, "a.bin.txt" and a name without a dot do not.
bool EndsWithBin(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot != std::string::npos && name.compare(dot + 1, std::string::npos, "bin") == 0;
}

bool IsRegularFile(const std::string& folder, const dirent* entry) {
  if (entry->d_type == DT_REG) return true;
  // Some file systems leave the type unknown, and then lstat decides. It does not follow links, so
  // a symbolic link is rejected on either path.
  if (entry->d_type != DT_UNKNOWN) return false;
  struct stat st;
  return lstat((folder + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// DebugEventWatcher: an event watcher with a handler, registered with its flow
// control for its lifetime.
class DebugEventWatcher : public hci::HciEventWatcher {
 public:
  using Handler = std::function<bool(const std::vector<uint8_t>&)>;

  DebugEventWatcher(std::string name, uint8_t event_code, uint16_t opcode, Handler handler,
                    hci::HciFlowControl* flow)
      : HciEventWatcher(std::move(name), event_code, opcode), _handler(std::move(handler)), _flow(flow) {
    // Registered last, when the handler is already in place for a first event. The destructor uses
    // the flow control again, so that object must outlive the watcher.
    _flow->RegisterEventWatcher(this);
  }
  ~DebugEventWatcher() override { _flow->UnregisterEventWatcher(this); }

  bool OnEventReceive(const std::vector<uint8_t>& event) override { return _handler ? _handler(event) : false; }

 private:
  Handler _handler;
  hci::HciFlowControl* _flow;
};

}  // namespace

// Local time with the milliseconds cut, not rounded: 123999 microseconds print as 123.
std::string RecordStamp() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return platform::base::StringPrintf("%02d:%02d:%02d:%03d", local.tm_hour, local.tm_min, local.tm_sec,
                                      static_cast<int>(now.tv_usec / 1000));
}

std::string CrashStamp() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. The fields run from
  // year to second with fixed widths, so stamps sort by time as text.
  return platform::base::StringPrintf("%04d-%02d-%02d_%02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

DebugCentral& DebugCentral::Get() {
  static DebugCentral* central = new DebugCentral();  // lives until the process ends
  return *central;
}

void DebugCentral::UpdateRecord(AnchorType kind, const std::string& text) {
  std::lock_guard<std::mutex> lock(_recordMutex);
  // Stamped under the lock, so records enter the history in the order in which they were stamped.
  Record record{text, RecordStamp()};
  if (_history.size() >= kMaxHistory) _history.pop_front();
  _history.push_back(record);
  // The history took a copy, so the record can be moved here. There is one entry per kind, and a
  // later record replaces the earlier one.
  _lastRecords[kind] = std::move(record);
}

DebugAnchor::DebugAnchor(AnchorType kind, std::string name, DebugCentral& central)
    : _central(central), _name(std::move(name)), _kind(kind) {
  _central.UpdateRecord(_kind, _name + " [ IN]");
}

DebugAnchor::~DebugAnchor() {
  if (_name.empty()) return;
  // The kind for leaving is the value right after the kind for entering, so AnchorType must keep
  // each such pair adjacent and in that order.
  _central.UpdateRecord(static_cast<AnchorType>(static_cast<uint8_t>(_kind) + 1), _name + " [OUT]");
}

void DebugCentral::dump_hal_log(int fd) { WriteAll(fd, hal_log_text()); }

std::string DebugCentral::hal_log_text() {
  std::string text;
  text += kRuleLine + "\nController Firmware Information\n" + kRuleLine + "\n";
  text += BtTolvProtocol::GetInstacne()->local_name + "\n";
  text += kRuleLine + "\nAnchors' Last Appear\n" + kRuleLine + "\n";
  {
    // One lock covers both lists, so no record can be added between the two sections.
    std::lock_guard<std::mutex> lock(_recordMutex);
    for (const auto& [kind, record] : _lastRecords) {
      text += "Timestamp of " + record.text + ": " + record.stamp + "\n";
    }
    text += kRuleLine + "\nAnchors' History\n" + kRuleLine + "\n";
    for (const Record& record : _history) text += record.stamp + ": " + record.text + "\n";
  }
  return text;
}

void dump_debugfs_to_fd(int fd, const std::string& path) { WriteAll(fd, debugfs_text(path)); }

std::string debugfs_text(const std::string& path) {
  std::string text = kRuleLine + "\nDebugfs:" + path + "\n" + kRuleLine + "\n";
  int file = open(platform::device::Resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    // A file that cannot be opened still gets its section, with this line as the content, so the
    // dump shows that it was tried.
    text += "Fail to read debugfs: " + path;
  } else {
    if (AppendAtMost(file, kMaxLogBufferBytes, &text)) {
      // Logged as from dump_debugfs_to_fd, the step whose text this is.
      LogPrintf(Priority::kWarn, kTag, "%s: %s holds more than %zu bytes, the rest is left out", "dump_debugfs_to_fd",
                path.c_str(), kMaxLogBufferBytes);
    }
    close(file);
  }
  text += "\n\n";
  return text;
}

void collect_sscd_logs(int fd, const std::string& prefix, const std::string& folder) {
  collect_sscd_logs(
      [fd](const std::string& text) {
        WriteAll(fd, text);
        // This form does not stop early: whatever becomes of a write, the loop goes on to the next
        // file.
        return true;
      },
      prefix, folder);
}

// Passes each matching file to `write` as one framed text, in the order readdir gives, which is
// not sorted. Folder and file name are joined without a separator, so `folder` must end in a
// slash.
void collect_sscd_logs(const std::function<bool(const std::string&)>& write, const std::string& prefix,
                       const std::string& folder) {
  const std::string real_folder = platform::device::Resolve(folder);
  DIR* dir = opendir(real_folder.c_str());
  if (dir == nullptr) {
    LogPrintf(Priority::kWarn, kTag, "%s: Failed to open directory, skip %s", __func__, prefix.c_str());
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    if (!IsRegularFile(real_folder, entry)) continue;
    std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string path = folder + name;
    LogPrintf(Priority::kDebug, kTag, "%s: Dumping %s", __func__, path.c_str());
    // Both the extension and the prefix must match for the hex form; other files are copied as
    // they are.
    bool binary = EndsWithBin(name) && name.compare(0, std::string(kSocDumpPrefix).size(), kSocDumpPrefix) == 0;

    // One file at a time, each read up to the crash files' bound, so that the
    // state dump holds no more than one file in memory.
    std::string text = kStarLine + "\n\n      BEGIN of LogFile: " + name + "\n\n" + kStarLine + "\n";
    int file = open((real_folder + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
      text += "File open failed: " + prefix + "\n";
    } else if (!binary) {
      AppendAtMost(file, kMaxDumpFragmentBytes, &text);
      text += "\n";
      close(file);
    } else {
      std::string content;
      AppendAtMost(file, kMaxDumpFragmentBytes, &content);
      close(file);
      // Eight bytes make one line of 16 hex digits, and the last line may be shorter: 20 bytes
      // give lines of 16, 16 and 8 digits.
      for (size_t offset = 0; offset < content.size(); offset += 8) {
        size_t end = std::min(content.size(), offset + 8);
        for (size_t i = offset; i < end; ++i) {
          // The cast keeps a byte such as 0xFF at two digits; a signed char would be widened to
          // ffffffff.
          platform::base::StringAppendF(&text, "%02x", static_cast<uint8_t>(content[i]));
        }
        text += "\n";
      }
    }
    text += kStarLine + "\n\n      END of LogFile: " + name + "\n\n" + kStarLine + "\n\n";
    // False means that the output takes no more, so the remaining files are not even read.
    if (!write(text)) break;
  }
  closedir(dir);
}

void DebugCentral::Dump(int fd) {
  // The deadline covers the whole dump, not each write.
  PeerOutput out(fd, std::chrono::steady_clock::now() + kDumpWriteDeadline);
  Dump(out);
}

// Writes the sections in a fixed order: records, UART log, low-power log, crash files, core dumps,
// energy table. Once the output has given up, the later sections are skipped and the log tells how
// many bytes got out.
void DebugCentral::Dump(PeerOutput& out) {
  // Each section is built only while the reader still takes the dump.
  auto write = [&out](const std::string& text) { return out.Write(text); };
  if (!out.gave_up()) out.Write(hal_log_text());
  if (!out.gave_up()) out.Write(debugfs_text(uart_log_buffer_path()));
  if (!out.gave_up()) out.Write(debugfs_text(kLpmLogBuffer));
  if (!out.gave_up()) collect_sscd_logs(write, kCrashInfoPrefix, kCrashInfoFolder);
  LogPrintf(Priority::kInfo, kTag, "%s: write bt coredump files to IBluetoothHci_default.txt", "Dump");
  if (!out.gave_up()) collect_sscd_logs(write, kCoreDumpPrefix, kCoreDumpFolder);
  if (!out.gave_up()) out.Write(bqr::BtBqrEnergyRecoder::GetInstacne()->energy_record_text());
  if (out.gave_up()) {
    LogPrintf(Priority::kWarn, kTag, "%s: %s after %zu bytes, the rest of the dump is left out", "Dump",
              out.failure().c_str(), out.written());
  }
}

namespace {

// Lets the debug call go on once its dump no longer needs it: the dump is done,
// or its reader made it wait, or the deadline passed.
class DumpHandoff {
 public:
  void Release() {
    std::lock_guard<std::mutex> lock(_mutex);
    _released = true;
    _changed.notify_all();
  }
  void WaitUntil(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(_mutex);
    // The predicate covers a release that came before the wait began, and spurious wake-ups as
    // well.
    _changed.wait_until(lock, deadline, [this] { return _released; });
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _released = false;
};

}  // namespace

void DebugCentral::ServeDump(int fd) {
  {
    std::lock_guard<std::mutex> lock(_dumpMutex);
    // The slot is taken before any other resource, so each later way out, including the failures,
    // has to give it back through releaseDumpSlot().
    if (_dumpsInFlight >= kMaxDumpsInFlight) {
      // A run of refusals is logged once; the flag is cleared when a slot becomes free.
      if (!_dumpRefusalLogged) {
        _dumpRefusalLogged = true;
        LogPrintf(Priority::kWarn, kTag, "%s: %zu dumps are still being written, this one is refused", __func__,
                  _dumpsInFlight);
      }
      return;
    }
    ++_dumpsInFlight;
  }
  // The caller's descriptor lasts only as long as the call; the dump keeps its own.
  const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    // Saved first, because the logging call may change errno.
    const int error = errno;
    LogPrintf(Priority::kError, kTag, "%s: cannot keep the descriptor, %s (%d)", __func__, strerror(error), error);
    releaseDumpSlot();
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kDumpWriteDeadline;
  // Shared by both sides, because the caller may reach the deadline and return while the thread
  // still holds the handoff.
  auto handoff = std::make_shared<DumpHandoff>();
  try {
    // The thread is detached and keeps using `this`, so the object must outlive it; the one from
    // Get() is never destroyed.
    std::thread([this, own, deadline, handoff] {
      {
        PeerOutput out(own, deadline);
        // A reader that makes the dump wait may be the very caller blocked below, unable to read
        // until this call returns. Releasing it at the first wait lets both go on.
        out.OnFirstWait([handoff] { handoff->Release(); });
        Dump(out);
        if (!out.gave_up()) fsync(own);
      }
      // The inner block has ended, so the output object is gone before its descriptor is closed.
      // The handoff comes last: a caller released here finds the descriptor closed and the slot
      // free.
      close(own);
      releaseDumpSlot();
      handoff->Release();
    }).detach();
  } catch (const std::system_error&) {
    LogPrintf(Priority::kError, kTag, "%s: no thread for the dump, it is refused", __func__);
    // The thread never started, so the descriptor and the slot are given back here instead.
    close(own);
    releaseDumpSlot();
    return;
  }
  handoff->WaitUntil(deadline);
}

// Takes _dumpMutex itself, so it must not be called with that mutex held.
void DebugCentral::releaseDumpSlot() {
  std::lock_guard<std::mutex> lock(_dumpMutex);
  --_dumpsInFlight;
  _dumpRefusalLogged = false;
}

void DebugCentral::SetBtUartDebugPort(const std::string& device) {
  // The bare prefix is what gets stored when the device is empty or has no digit.
  std::string path = kUartLogBufferPrefix;
  if (device.empty()) {
    LogPrintf(Priority::kError, kTag, "%s: uart port is empty!", __func__);
  } else {
    // Everything from the first digit on is appended, so "ttyS12" adds "12" to the prefix.
    size_t digit = 0;
    while (digit < device.size() && !std::isdigit(static_cast<unsigned char>(device[digit]))) ++digit;
    if (digit == device.size()) {
      LogPrintf(Priority::kError, kTag, "%s: cannot found uart port!", __func__);
    } else {
      path += device.substr(digit);
      LogPrintf(Priority::kInfo, kTag, "%s: serial debug port: %s", __func__, path.c_str());
    }
  }
  std::lock_guard<std::mutex> lock(_crashMutex);
  _uartLogBufferPath = path;
}

std::string DebugCentral::uart_log_buffer_path() const {
  // The copy is made under the lock, so the caller can read the file without holding it.
  std::lock_guard<std::mutex> lock(_crashMutex);
  return _uartLogBufferPath;
}

std::string DebugCentral::crash_stamp() const {
  std::lock_guard<std::mutex> lock(_crashMutex);
  return _crashStamp;
}

void DebugCentral::StartMonitor(hci::HciFlowControl* flow) {
  if (flow == nullptr) {
    LogPrintf(Priority::kError, kTag, "%s: Invalid handle!", __func__);
    return;
  }
  std::lock_guard<std::mutex> lock(_monitorMutex);
  // The handlers capture `this`, and their result is what the watcher returns for the event. Each
  // call adds another pair, and StopMonitor() removes them all.
  _watchers.push_back(std::make_unique<DebugEventWatcher>(
      "debug_HwError", hci::kHardwareError, 0,
      [this](const std::vector<uint8_t>& event) { return handle_hardware_error_event(event); }, flow));
  _watchers.push_back(std::make_unique<DebugEventWatcher>(
      "debug_VendorEvent", hci::kVendorSpecific, 0,
      [this](const std::vector<uint8_t>& event) { return handle_vendor_specific_event(event); }, flow));
}

void DebugCentral::StopMonitor() {
  {
    // Destroying a watcher unregisters it, so this must happen while the flow control still
    // exists. The scope ends before _crashMutex is taken.
    std::lock_guard<std::mutex> lock(_monitorMutex);
    while (!_watchers.empty()) _watchers.pop_back();
  }
  std::lock_guard<std::mutex> lock(_crashMutex);
  // Reported before the counters are zeroed below, as the numbers would be lost otherwise.
  if (_droppedDumpEvents > 0) {
    LogPrintf(Priority::kWarn, kTag, "%s: %zu controller dump events (%zu bytes) of this dump were dropped",
              __func__, _droppedDumpEvents, _droppedDumpBytes);
  }
  // Clears what belongs to one crash dump; the UART log path and the crash count stay.
  _crashStamp.clear();
  _dumpFragments.clear();
  _dumpFragmentBytes = 0;
  _socDumpBytes = 0;
  _socDumpComplete = false;
  _droppedDumpEvents = 0;
  _droppedDumpBytes = 0;
}

bool DebugCentral::handle_vendor_specific_event(const std::vector<uint8_t>& event) {
  if (event.size() < 3) {
    LogPrintf(Priority::kWarn, kTag, "%s: Invalid length of VS event!", __func__);
    return false;
  }
  // The quality handler decides for itself whether its report is kept from the stack, while a
  // debug-info event is always kept.
  if (event[2] == hci::kQualityReportSubEvent) return handle_bqr_event(event);
  if (event[2] == hci::kDebugInfoSubEvent) {
    LogPrintf(Priority::kWarn, kTag, "%s: Received Debug Info event!", __func__);
    handle_debug_info_event(event);
    return true;
  }
  return false;
}

void DebugCentral::ResetForTesting() {
  // Has to run before _crashMutex is locked below: StopMonitor() takes that mutex itself and would
  // block on it.
  StopMonitor();
  {
    std::lock_guard<std::mutex> lock(_recordMutex);
    _history.clear();
    _lastRecords.clear();
  }
  std::lock_guard<std::mutex> lock(_crashMutex);
  _uartLogBufferPath.clear();
  _crashCount = 0;
  event_sink = nullptr;
}

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug
