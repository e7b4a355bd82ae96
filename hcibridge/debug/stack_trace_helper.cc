// The fatal path and the crash files.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "hcibridge/debug/bluetooth_bqr.h"
#include "hcibridge/debug/debug_central.h"
#include "hcibridge/hci/hci_event_codes.h"
#include "platform/base_utils/logging.h"
#include "platform/base_utils/stringprintf.h"
#include "platform/device/device_path.h"

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug {
namespace {

constexpr const char* kTag = "bthal.debug_central";

using platform::base::LogPrintf;
using platform::log::Priority;

// Written by every fatal function, so that each keeps a body of its own (identical
// functions could otherwise be folded into one, and the ended process's stack
// would no longer name the reason).
const char* volatile g_fatal_reason_function = nullptr;

// The fatal log line carries the message into the log. The abort() after it keeps the [[noreturn]]
// promise even if the logging call comes back.
[[noreturn]] void WriteFatal(const char* function, const std::string& message) {
  g_fatal_reason_function = function;
  BASE_LOG(FATAL) << message;
  std::abort();
}

}  // namespace

// Each use defines a function whose own name is also passed on as text (#name). noinline keeps it
// as a frame of its own on the stack, so the crash reason can be read from the backtrace. The
// functions stand outside the unnamed namespaces, and kCrashReasons below takes their addresses,
// so they must come before it.
#define HCIBRIDGE_FATAL_FUNCTION(name) \
  [[noreturn]] __attribute__((noinline)) void name(std::string message) { WriteFatal(#name, message); }

HCIBRIDGE_FATAL_FUNCTION(FwUartParsing)
HCIBRIDGE_FATAL_FUNCTION(FwSoftErrorMajor)
HCIBRIDGE_FATAL_FUNCTION(FwSoftErrorServere)
HCIBRIDGE_FATAL_FUNCTION(FwBcsTaskReset)
HCIBRIDGE_FATAL_FUNCTION(FwOutOfMemory)
HCIBRIDGE_FATAL_FUNCTION(FwAllocHssiTaskFail)
HCIBRIDGE_FATAL_FUNCTION(SocBigHammerFault)
HCIBRIDGE_FATAL_FUNCTION(HostRxThreadStuck)
HCIBRIDGE_FATAL_FUNCTION(HostHciCommandTimeout)
HCIBRIDGE_FATAL_FUNCTION(HostInvalidHciEvent)
HCIBRIDGE_FATAL_FUNCTION(HostUnimplementedPacketType)
HCIBRIDGE_FATAL_FUNCTION(HosHcitH4TxError)
HCIBRIDGE_FATAL_FUNCTION(HostOpenUart)
HCIBRIDGE_FATAL_FUNCTION(HostPowerUpController)
HCIBRIDGE_FATAL_FUNCTION(HostChangeBaudrate)
HCIBRIDGE_FATAL_FUNCTION(HostResetBeforeFw)
HCIBRIDGE_FATAL_FUNCTION(HostDownloadFw)
HCIBRIDGE_FATAL_FUNCTION(HostResetAfterFw)
HCIBRIDGE_FATAL_FUNCTION(HostBdaddrFault)
HCIBRIDGE_FATAL_FUNCTION(HostTxThreadFail)
HCIBRIDGE_FATAL_FUNCTION(HostTxThreadStuck)

#undef HCIBRIDGE_FATAL_FUNCTION

namespace {

// Ties a code to the text written into the crash files and to the function that ends the process.
// A new BqrErrorCode needs a row here; without one it is reported as "Unknown crash reason" and
// ends in LogFatal itself.
struct CrashReason {
  BqrErrorCode code;
  const char* text;
  void (*fatal)(std::string);
};

// Built once; also the set of codes ReportBqrError knows.
const CrashReason kCrashReasons[] = {
    {BqrErrorCode::kFwUartParsing, "Firmware UART Parsing error", FwUartParsing},
    {BqrErrorCode::kFwSoftErrorMajor, "Firmware Internal Soft Error Major", FwSoftErrorMajor},
    {BqrErrorCode::kFwSoftErrorSevere, "Firmware Internal Soft Error Severe", FwSoftErrorServere},
    {BqrErrorCode::kFwBcsTaskReset, "Firmware BCS Task Reset Event", FwBcsTaskReset},
    {BqrErrorCode::kFwOutOfMemory, "Firmware Fundamental Out of Memory", FwOutOfMemory},
    {BqrErrorCode::kFwAllocHssiTaskFail, "Firmware Allocate the HSSI Task failed", FwAllocHssiTaskFail},
    {BqrErrorCode::kSocBigHammerFault, "Soc Big Hammer Error", SocBigHammerFault},
    {BqrErrorCode::kHostRxThreadStuck, "Host RX Thread Stuck", HostRxThreadStuck},
    {BqrErrorCode::kHostHciCommandTimeout, "Host HCI Command Timeout", HostHciCommandTimeout},
    {BqrErrorCode::kHostInvalidHciEvent, "Invalid / un-reassembled HCI event", HostInvalidHciEvent},
    {BqrErrorCode::kHostUnimplementedPacketType, "Host Received Unimplemented Packet Type",
     HostUnimplementedPacketType},
    {BqrErrorCode::kHosHcitH4TxError, "Host HCI H4 TX Error", HosHcitH4TxError},
    {BqrErrorCode::kHostOpenUart, "Host Open Uart Port Error", HostOpenUart},
    {BqrErrorCode::kHostPowerUpController, "Host Can't Power Up Controller", HostPowerUpController},
    {BqrErrorCode::kHostChangeBaudrate, "Host Change Baudrate Error", HostChangeBaudrate},
    {BqrErrorCode::kHostResetBeforeFw, "Host HCI Reset Error Before FW Download", HostResetBeforeFw},
    {BqrErrorCode::kHostDownloadFw, "Host Firmware Download Error", HostDownloadFw},
    {BqrErrorCode::kHostResetAfterFw, "Host HCI Reset Error After FW Download", HostResetAfterFw},
    {BqrErrorCode::kHostBdaddrFault, "Host Can't fetch the provisioning BDA", HostBdaddrFault},
    {BqrErrorCode::kHostTxThreadFail, "Failed to start TX thread", HostTxThreadFail},
    {BqrErrorCode::kHostTxThreadStuck, "TX thread stuck writing to UART", HostTxThreadStuck},
};

// Returns a pointer into the static table, valid for the life of the process, or nullptr for a
// code that has no row. Both callers handle the null.
const CrashReason* FindReason(BqrErrorCode code) {
  for (const CrashReason& reason : kCrashReasons) {
    if (reason.code == code) return &reason;
  }
  return nullptr;
}

// Crash files: synchronous writes, not truncated, created 0644 and then read-only.
int OpenCrashFile(const std::string& path) {
  // Without O_TRUNC, opening a path that already exists keeps its old bytes, and writing starts
  // over them from offset 0. O_SYNC makes each write reach storage before it returns, which
  // matters because the process may be about to end.
  return open(platform::device::Resolve(path).c_str(), O_RDWR | O_CREAT | O_SYNC | O_CLOEXEC, 0644);
}

void WriteText(int fd, const std::string& text) {
  ssize_t ignored = write(fd, text.data(), text.size());
  (void)ignored;
}

// Writes all of `bytes` with one call, repeated only when interrupted.
ssize_t WriteOnce(int fd, const std::vector<uint8_t>& bytes) {
  ssize_t n;
  do {
    n = write(fd, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  // A short write is returned as it is, not continued. The callers add only the returned count to
  // _socDumpBytes, so the count follows what the file really took.
  return n;
}

// The controller dump is opened anew for each report and for the final run of fragments, so
// O_APPEND is what puts new data after the data of earlier opens. The caller must check for a
// negative descriptor and close a valid one.
int open_firmware_dump_file(const std::string& stamp) {
  std::string path = std::string(kCoreDumpFolder) + kSocDumpPrefix + stamp + ".bin";
  int fd = open(platform::device::Resolve(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_SYNC | O_CLOEXEC, 0640);
  if (fd < 0) {
    int error = errno;
    LogPrintf(Priority::kError, kTag, "%s: Failed to open socdump file: %s, failed: %s (%d)\n",
              __func__, path.c_str(), strerror(error), error);
  }
  return fd;
}

// The stamp in a crash file name "<prefix><stamp><suffix>", or "" for a name that
// is none of ours.
std::string StampOf(const std::string& name, std::string_view prefix, std::string_view suffix) {
  static constexpr std::string_view kShape = "dddd-dd-dd_dd-dd-dd";
  // The exact length matters because "coredump_bt_" is also the start of "coredump_bt_socdump_".
  // With a 19-character stamp and ".bin", a core dump name has 12 + 19 + 4 = 35 characters and a
  // controller dump name 20 + 19 + 4 = 43, so neither is taken for the other. The length test also
  // comes first so that the suffix offset cannot wrap below zero.
  if (name.size() != prefix.size() + kShape.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return "";
  }
  std::string stamp = name.substr(prefix.size(), kShape.size());
  for (size_t i = 0; i < kShape.size(); ++i) {
    // A 'd' in the shape stands for one digit and any other character for itself. The cast is
    // needed because isdigit() is undefined for negative char values.
    bool fits = kShape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0 : stamp[i] == kShape[i];
    if (!fits) return "";
  }
  return stamp;
}

// The stamps of the crash files in `folder` named "<prefix><stamp><suffix>".
void CollectStamps(const char* folder, std::string_view prefix, std::string_view suffix,
                   std::set<std::string>* stamps) {
  DIR* dir = opendir(platform::device::Resolve(folder).c_str());
  // A folder that cannot be opened adds no stamps, so the cleanup goes on with what the other
  // folder holds.
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    std::string stamp = StampOf(entry->d_name, prefix, suffix);
    if (!stamp.empty()) stamps->insert(stamp);
  }
  closedir(dir);
}

// Before the dump of `stamp` is written: removes the files of the oldest dumps so
// that, with it, at most kMaxCrashDumps are kept. Stamps sort as their times do.
void RemoveOldestCrashDumps(const std::string& stamp) {
  // A set, because up to three files share one stamp: they count as one dump and are removed
  // together. Its order puts the oldest stamp first.
  std::set<std::string> stamps;
  CollectStamps(kCoreDumpFolder, kCoreDumpPrefix, ".bin", &stamps);
  CollectStamps(kCoreDumpFolder, kSocDumpPrefix, ".bin", &stamps);
  CollectStamps(kCrashInfoFolder, kCrashInfoPrefix, ".txt", &stamps);
  // The new dump must not count against itself, nor be removed, if files with its stamp are
  // already there.
  stamps.erase(stamp);
  // Stops at four older stamps, which leaves room for the new one. With seven older dumps, three
  // are removed, and the four left plus the new one make five.
  while (stamps.size() >= kMaxCrashDumps) {
    // Copied, not referenced, since the erase on the next line destroys the set's element while
    // the text is still needed for the log and the paths.
    const std::string oldest = *stamps.begin();
    stamps.erase(stamps.begin());
    // Logged as from start_crash_dump, the step this helper is part of.
    LogPrintf(Priority::kWarn, kTag, "%s: removing the oldest crash dump %s, %zu are kept", "start_crash_dump",
              oldest.c_str(), kMaxCrashDumps);
    for (const std::string& path : {std::string(kCoreDumpFolder) + kCoreDumpPrefix + oldest + ".bin",
                                    std::string(kCoreDumpFolder) + kSocDumpPrefix + oldest + ".bin",
                                    std::string(kCrashInfoFolder) + kCrashInfoPrefix + oldest + ".txt"}) {
      // A dump need not have all three files, so the result is ignored: unlinking a missing one
      // just fails.
      unlink(platform::device::Resolve(path).c_str());
    }
  }
}

}  // namespace

std::string BqrErrorReason(BqrErrorCode code) {
  const CrashReason* reason = FindReason(code);
  return reason == nullptr ? "" : reason->text;
}

// The code is written in decimal: kHostHciCommandTimeout (0x81) gives "vendor error code 129". A
// code with a row ends in its own function and does not come back; the last line is reached only
// for a code without one.
void LogFatal(BqrErrorCode code, const std::string& extra) {
  std::string message =
      "Bluetooth HAL crash with error code 0, vendor error code " + std::to_string(static_cast<unsigned>(code));
  if (!extra.empty()) message += ", extra info: " + extra;
  const CrashReason* reason = FindReason(code);
  if (reason != nullptr) reason->fatal(message);
  WriteFatal("LogFatal", message);
}

void DebugCentral::ReportBqrError(BqrErrorCode code, std::string extra) {
  const uint8_t value = static_cast<uint8_t>(code);
  // A Root Inflammation report of four parameter bytes: error code 0, and the
  // crash reason as the vendor error code.
  const std::vector<uint8_t> event = {hci::kVendorSpecific, 0x04, hci::kQualityReportSubEvent,
                                      bqr::kRootInflammationReport, 0x00, value};
  // Recorded before the dump starts, so that the timeline written into the core dump already holds
  // this entry. The text is cut to its first 127 characters.
  UpdateRecord(AnchorType::kReportBqrError, extra.substr(0, 127));

  std::string reason = BqrErrorReason(code);
  if (reason.empty()) reason = "Unknown crash reason";
  LogPrintf(Priority::kError, kTag, "%s: root inflamed event with reason: %s (%d)", __func__, reason.c_str(),
            value);
  // The files are written before the stack is told. This call returns without writing if the
  // period already has a dump, but the event is still sent and the process still ends.
  start_crash_dump(reason);
  // Called after start_crash_dump() has released _crashMutex, so the sink does not run under that
  // lock. The test is needed because calling an empty std::function throws.
  if (event_sink) event_sink(event);

  // This reason does not reach its fatal function: SIGKILL cannot be caught, so the process ends
  // without an abort or a fatal log line. pause() keeps this thread from running on into
  // LogFatal() until the signal takes effect.
  if (code == BqrErrorCode::kSocBigHammerFault) {
    kill(getpid(), SIGKILL);
    pause();
  }
  LogFatal(code, extra);
}

// Takes _crashMutex itself, and std::mutex is not recursive, so callers must not hold it. The
// handlers below therefore call this first and lock afterwards.
void DebugCentral::start_crash_dump(const std::string& reason) {
  // Held for the whole dump: a second trigger waits and then finds the stamp set.
  std::lock_guard<std::mutex> lock(_crashMutex);
  if (!_crashStamp.empty()) {
    LogPrintf(Priority::kDebug, kTag, "%s: coredump has already been generated, skipping reason: %s",
              __func__, reason.c_str());
    return;
  }
  LogPrintf(Priority::kError, kTag, "%s: reason: %s", __func__, reason.c_str());
  // Set before any file is opened, so the period counts as dumped even if an open below fails, and
  // later triggers skip. The controller dump file is named from the same stamp, which ties the
  // three files of one crash together.
  _crashStamp = CrashStamp();
  const std::string stamp = _crashStamp;
  RemoveOldestCrashDumps(stamp);

  std::string core_path = std::string(kCoreDumpFolder) + kCoreDumpPrefix + stamp + ".bin";
  LogPrintf(Priority::kWarn, kTag, "%s: Starting to generate Bluetooth ssrdump files: %s", __func__,
            core_path.c_str());
  int core = OpenCrashFile(core_path);
  if (core < 0) {
    int error = errno;
    LogPrintf(Priority::kError, kTag, "%s: Failed to open coredump file: %s, failed: %s (%d)\n", __func__,
              core_path.c_str(), strerror(error), error);
    return;
  }
  // Permissions are checked when a file is opened, so this descriptor can still be written after
  // the file turns read-only for everyone.
  fchmod(core, 0444);
  WriteText(core, "DUMP REASON: " + reason + " - occurred at " + stamp + "\n");
  dump_hal_log(core);
  dump_debugfs_to_fd(core, _uartLogBufferPath);
  dump_debugfs_to_fd(core, kLpmLogBuffer);
  close(core);

  std::string info_path = std::string(kCrashInfoFolder) + kCrashInfoPrefix + stamp + ".txt";
  int info = OpenCrashFile(info_path);
  if (info < 0) {
    int error = errno;
    LogPrintf(Priority::kError, kTag, "%s: Failed to open crashinfo file: %s, failed: %s (%d)\n", __func__,
              info_path.c_str(), strerror(error), error);
    return;
  }
  fchmod(info, 0444);
  // Counted only once the crash-info file is open, so the first file written says crash_count 1
  // and a failed open uses up no number.
  ++_crashCount;
  WriteText(info, "crash_reason: " + reason + "\ncrash_count: " + std::to_string(_crashCount) +
                      "\ntimestamp: " + stamp + "\n");
  close(info);
}

bool DebugCentral::handle_hardware_error_event(const std::vector<uint8_t>& event) {
  LogPrintf(Priority::kError, kTag, "Received Hardware error event!");
  UpdateRecord(AnchorType::kHardwareError,
               platform::base::StringPrintf("%s: Received Hardware error event!", "operator()"));
  // In an HCI event byte 0 is the event code, byte 1 the parameter length and byte 2 the first
  // parameter, here the hardware error code. A shorter event still triggers the dump, only without
  // this line.
  if (event.size() >= 3) LogPrintf(Priority::kError, kTag, "Error code=%02X", event[2]);
  start_crash_dump("ControllerHwError");
  return false;
}

bool DebugCentral::admit_dump_data_locked(const char* operation, const char* what, size_t size, size_t pending) {
  // Capped at the limit so that the subtraction below cannot wrap, even if the file already holds
  // more. For example, 4194000 bytes in the file and 200 pending give 4194200 held and 104 left of
  // 4194304: a piece of 104 bytes is admitted, one of 105 is dropped.
  const size_t held = std::min(kMaxDumpFragmentBytes, _socDumpBytes + pending);
  // After the first drop the rest of the dump goes too: a dump with holes would
  // read as whole.
  if (!_socDumpComplete && _droppedDumpEvents == 0 && size <= kMaxDumpFragmentBytes - held) return true;
  drop_dump_data_locked(operation, what, size);
  return false;
}

void DebugCentral::drop_dump_data_locked(const char* operation, const char* what, size_t size) {
  // The counter does two jobs: its step from 0 lets one log line through, and any value above 0
  // makes admit_dump_data_locked() refuse the rest of the period.
  if (_droppedDumpEvents++ == 0) {
    if (_socDumpComplete) {
      LogPrintf(Priority::kError, kTag, "%s: controller dump is complete, %s of %zu bytes dropped", operation, what,
                size);
    } else {
      LogPrintf(Priority::kError, kTag, "%s: %s exceed %zu bytes, %s of %zu bytes dropped", operation,
                std::string_view(what) == "fragment" ? "dump fragments" : "controller dump data",
                kMaxDumpFragmentBytes, what, size);
    }
  }
  _droppedDumpBytes += size;
}

int DebugCentral::open_soc_dump_locked() {
  int fd = open_firmware_dump_file(_crashStamp);
  struct stat st;
  // Replaces the running count with the real size, since the file may hold bytes this object did
  // not count. If the open or fstat() fails, the earlier count stays.
  if (fd >= 0 && fstat(fd, &st) == 0) _socDumpBytes = static_cast<size_t>(st.st_size);
  return fd;
}

void DebugCentral::handle_debug_info_event(const std::vector<uint8_t>& event) {
  // Also makes the read of event[5] below valid.
  if (event.size() < 9) {
    LogPrintf(Priority::kWarn, kTag, "%s: Invalid length of debug info event!", __func__);
    return;
  }
  // Gives the period its stamp, which names the controller dump file opened further down. It does
  // nothing more if a stamp is already set.
  start_crash_dump("Debug Info Event");

  std::lock_guard<std::mutex> lock(_crashMutex);
  // Once the last fragment has been written the dump is finished: later fragments
  // of the period are dropped, so they never grow it.
  const bool finished = _socDumpComplete;
  // Fragments wait in memory until the last one arrives. Passing _dumpFragmentBytes as pending
  // counts the queue against the file limit before any of it is written.
  if (admit_dump_data_locked("handle_debug_info_event", "fragment", event.size(), _dumpFragmentBytes)) {
    _dumpFragments.push_back(event);
    _dumpFragmentBytes += event.size();
  }
  // A zero in byte 5 means more fragments follow. A last fragment that was itself dropped still
  // gets past this point, so the ones queued before it are written out.
  if (event[5] == 0 || finished) return;

  LogPrintf(Priority::kError, kTag, "%s: Last soc dump fragment has been received", __func__);
  int fd = open_soc_dump_locked();
  if (fd < 0) return;
  size_t total = 0;
  bool cut = false;
  while (!_dumpFragments.empty()) {
    const std::vector<uint8_t> fragment = std::move(_dumpFragments.front());
    _dumpFragments.pop_front();
    // The bytes move from the pending count to _socDumpBytes as they are written, so a fragment is
    // not counted twice against the limit.
    _dumpFragmentBytes -= fragment.size();
    // Queued fragments came before anything dropped, but the file may hold more
    // than was known when they were queued: the first that does not fit cuts
    // the dump there.
    cut = cut || fragment.size() > kMaxDumpFragmentBytes - std::min(kMaxDumpFragmentBytes, _socDumpBytes);
    if (cut) {
      drop_dump_data_locked("handle_debug_info_event", "fragment", fragment.size());
      continue;
    }
    ssize_t written = WriteOnce(fd, fragment);
    size_t count = written < 0 ? 0 : static_cast<size_t>(written);
    if (written < 0 || count != fragment.size()) {
      LogPrintf(Priority::kError, kTag, "%s: actual write (%zu bytes) is not the same with expected write (%zu bytes) size.",
                __func__, count, fragment.size());
    }
    total += count;
    _socDumpBytes += count;
  }
  _socDumpComplete = true;
  LogPrintf(Priority::kInfo, kTag, "%s: total written %zu bytes", __func__, total);
  close(fd);
}

// Unlike debug-info fragments, each report is appended to the controller dump file as soon as it
// arrives. Both kinds share that file and its limit, so fragments still queued count as pending
// here.
void DebugCentral::handle_bqr_fw_debug_data_dump(const std::vector<uint8_t>& event) {
  if (event.size() < 4) {
    LogPrintf(Priority::kWarn, kTag, "%s: Invalid length of bqr debug firmware dump event!",
              __func__);
    return;
  }
  if (crash_stamp().empty()) {
    LogPrintf(Priority::kError, kTag, "%s: did not receive Root Inflammation event before FW Dump!",
              __func__);
    // Makes sure there is a stamp before the controller dump file is named from it. The lock is
    // taken only after this call, which needs _crashMutex itself.
    start_crash_dump("ControllerDebugInfoDataDumpWithoutRootInflammed");
  }
  std::lock_guard<std::mutex> lock(_crashMutex);
  // Checked before the file is opened, so a full dump costs no file operation, and
  // again against what the opened file holds.
  const char* operation = "handle_bqr_fw_debug_data_dump";
  if (!admit_dump_data_locked(operation, "report", event.size(), _dumpFragmentBytes)) return;
  int fd = open_soc_dump_locked();
  if (fd < 0) return;
  // The open may have raised _socDumpBytes to the file's real size, so a report that passed the
  // first check can fail here. It is then counted as dropped and the file is only closed.
  if (admit_dump_data_locked(operation, "report", event.size(), _dumpFragmentBytes)) {
    ssize_t written = WriteOnce(fd, event);
    if (written > 0) _socDumpBytes += static_cast<size_t>(written);
  }
  close(fd);
}

bool DebugCentral::IsControllerDebugDumpOpcode(const std::vector<uint8_t>& packet) {
  // HCI sends an opcode low byte first, so 0xFD5B arrives as 0x5B, 0xFD. The packet must start at
  // the opcode, with no packet type byte before it.
  return packet.size() >= 2 && packet[0] == 0x5B && packet[1] == 0xFD;
}

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug
