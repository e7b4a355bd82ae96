// hcibridge/debug/debug_central.h
//
// DebugCentral: the service's flight recorder. It keeps a timeline of records (the
// last 512 and the latest of every kind), writes the state dump of the debug call,
// watches Hardware Error and vendor-specific events while a transport is up, holds
// the event sink to the stack, and owns the fatal path: ReportBqrError() writes the
// crash files once per monitoring period, tells the stack and ends the process in
// one fatal function per crash reason.
//
// Example:
//   auto& central = DebugCentral::Get();
//   {
//     DebugAnchor anchor(AnchorType::kUserialOpen, "userial_open", central);
//     ...                                  // records "userial_open [ IN]" / " [OUT]"
//   }
//   central.Dump(fd);                      // timeline, log buffers, crash files, energy
//   central.ServeDump(fd);                 // the same for the debug call of another process
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::hardware::bluetooth::hci {
class HciFlowControl;
class HciEventWatcher;
}  // namespace corvane::hardware::bluetooth::hci

namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug {

// Kinds of timeline records. An anchor of kind N records its entry as N and its
// exit as N + 1.
enum class AnchorType : uint8_t {
  kInitialize = 0,
  kSendHciCommand = 2,
  kSendAclData = 4,
  kSendScoData = 6,
  kSendIsoData = 8,
  kCallbackHciEvent = 10,
  kCallbackAclData = 12,
  kCallbackScoData = 14,
  kCallbackIsoData = 16,
  kUserialOpen = 18,
  kUserialClose = 20,
  kPowerControl = 22,
  kBttolvReset = 24,
  kBaudrateChange = 26,
  kFirmwareDownload = 28,
  kUnlinkSkipped = 40,
  kClose = 41,
  kActivityWatcherFailure = 43,
  kControllerReady = 44,
  kInitializationCompleteFailure = 45,
  kPrepare = 46,
  kInitializeStart = 47,
  kUserialOpenFailure = 49,
  kUserialOpenTty = 50,
  kUserialReady = 51,
  kInitializeSocket = 52,
  kPowerControlState = 53,
  kBaudrateChangeFailure = 54,
  kReadLocalName = 55,
  kLocalNameFailure = 56,
  kFirmwareDownloadFailure = 58,
  kFirmwareDownloadDone = 59,
  kCommandWaitComplete = 61,
  kLpmTimerFailure = 62,
  kLpmWakelockDuplicate = 63,
  kLpmWakelockAcquire = 64,
  kLpmWakelockRelease = 65,
  kLpmWakeFailure = 66,
  kLpmWakeUp = 67,
  kLpmWakeUpTimeout = 68,
  kLpmSetupFailure = 69,
  kLpmEnabling = 70,
  kLpmDisabling = 71,
  kLpmCloseFailure = 72,
  kShutdown = 73,
  kWriteError = 74,
  kReadError = 75,
  kReportBqrError = 78,
  kHardwareError = 79,
};

// Crash reasons; each has a reason text and a fatal function of its own.
enum class BqrErrorCode : uint8_t {
  kFwUartParsing = 0x01,
  kFwSoftErrorMajor = 0x02,
  kFwSoftErrorSevere = 0x03,
  kFwBcsTaskReset = 0x04,
  kFwOutOfMemory = 0x05,
  kFwAllocHssiTaskFail = 0x06,
  kSocBigHammerFault = 0x7F,
  kHostRxThreadStuck = 0x80,
  kHostHciCommandTimeout = 0x81,
  kHostInvalidHciEvent = 0x82,
  kHostUnimplementedPacketType = 0x83,
  kHosHcitH4TxError = 0x84,
  kHostOpenUart = 0x90,
  kHostPowerUpController = 0x91,
  kHostChangeBaudrate = 0x92,
  kHostResetBeforeFw = 0x93,
  kHostDownloadFw = 0x94,
  kHostResetAfterFw = 0x95,
  kHostBdaddrFault = 0x96,
  kHostTxThreadFail = 0xA0,
  kHostTxThreadStuck = 0xA1,
};

struct Record {
  std::string text;
  std::string stamp;  // local time "HH:MM:SS:mmm"
};

// Fixed paths of the debug component.
inline constexpr const char* kUartLogBufferPrefix = "/dev/logbuffer_tty";
inline constexpr const char* kLpmLogBuffer = "dev/logbuffer_btlpm";
inline constexpr const char* kCrashInfoFolder = "/data/vendor/ssrdump/";
inline constexpr const char* kCoreDumpFolder = "/data/vendor/ssrdump/coredump/";
inline constexpr const char* kCrashInfoPrefix = "crashinfo_bt_";
inline constexpr const char* kCoreDumpPrefix = "coredump_bt_";
inline constexpr const char* kSocDumpPrefix = "coredump_bt_socdump_";

// A controller dump file holds at most this many bytes, fragments waiting for their
// last piece included; dump data past it is counted and dropped, with one log line
// per dump. The state dump also reads at most this much of each crash file.
inline constexpr size_t kMaxDumpFragmentBytes = 4 * 1024 * 1024;
// A log-buffer device is copied into a dump up to this many bytes, so that a
// core-dump file (the timeline and two log buffers) stays below the bound above.
inline constexpr size_t kMaxLogBufferBytes = 1024 * 1024;
// Crash dumps kept in the crash folders, by stamp: starting one more removes the
// files of the oldest, so the folders stay bounded over the life of the device.
inline constexpr size_t kMaxCrashDumps = 5;
// A state dump into another process's descriptor waits for that process to read
// at most this long from its start; then it gives up and leaves the rest out.
inline constexpr std::chrono::seconds kDumpWriteDeadline{10};
// State dumps of the debug call being written at one time; one more is refused.
inline constexpr size_t kMaxDumpsInFlight = 4;

class PeerOutput;

class DebugCentral {
 public:
  using EventSink = std::function<void(const std::vector<uint8_t>&)>;

  static DebugCentral& Get();

  // UpdateRecord()
  //
  // Adds a record of `kind` to the history (dropping the oldest beyond 512) and
  // makes it the last record of its kind. Any thread.
  void UpdateRecord(AnchorType kind, const std::string& text);

  // Dump() / dump_hal_log()
  //
  // The state dump, and its timeline part alone (also written into core dumps).
  // Dump() writes as a PeerOutput does: never raising SIGPIPE, and waiting for a
  // reader that takes nothing only until kDumpWriteDeadline has passed since it
  // began; then (or when the reader has gone) it leaves the rest out, with one
  // log line.
  void Dump(int fd);
  void dump_hal_log(int fd);

  // ServeDump()
  //
  // The debug call's dump into `fd`, a descriptor of the calling process: it is
  // written on a thread of its own, from a duplicate of `fd`, and flushed to
  // storage at the end. The call returns once the dump is written, or as soon as
  // the reader takes no more bytes at once (the thread writes the rest until the
  // deadline), so a reader that never reads holds no thread that other calls or
  // death notices wait for. At most kMaxDumpsInFlight are written at a time;
  // beyond them a call is refused with a log line (one until a dump ends).
  void ServeDump(int fd);

  void SetBtUartDebugPort(const std::string& device);
  std::string uart_log_buffer_path() const;

  // StartMonitor() / StopMonitor()
  //
  // Install and remove the Hardware Error and vendor-event watchers on `flow`.
  // StopMonitor also ends the monitoring period: the crash stamp is cleared,
  // waiting dump fragments are discarded, and the dump data dropped in the period
  // past the bounds is summed up in one log line.
  void StartMonitor(hci::HciFlowControl* flow);
  void StopMonitor();

  // ReportBqrError()
  //
  // The fatal path: records, writes the crash files, sends the synthesized Root
  // Inflammation event to the sink and ends the process. Any thread.
  [[noreturn]] void ReportBqrError(BqrErrorCode code, std::string extra);

  // start_crash_dump()
  //
  // Writes the core-dump and crash-info files for `reason` unless this monitoring
  // period already has them. Two threads entering at once produce one dump.
  void start_crash_dump(const std::string& reason);

  // Handlers of controller events (receive thread).
  bool handle_vendor_specific_event(const std::vector<uint8_t>& event);
  bool handle_hardware_error_event(const std::vector<uint8_t>& event);
  // handle_vendor_specific_event() and handle_bqr_event() return whether the
  // event is kept from the stack.
  bool handle_bqr_event(const std::vector<uint8_t>& event);
  void handle_debug_info_event(const std::vector<uint8_t>& event);
  void handle_bqr_fw_debug_data_dump(const std::vector<uint8_t>& event);

  // IsControllerDebugDumpOpcode()
  //
  // True for a command whose first two bytes are 0x5B 0xFD (opcode 0xFD5B).
  static bool IsControllerDebugDumpOpcode(const std::vector<uint8_t>& packet);

  // The crash stamp of this monitoring period ("" while there is none).
  std::string crash_stamp() const;

  // Passes synthesized events to the stack; installed by the service front.
  EventSink event_sink;

  // Forgets records, stamps, counters and watchers (tests only).
  void ResetForTesting();

 private:
  DebugCentral() = default;

  // The state dump into `out`, section by section, until it gives up.
  void Dump(PeerOutput& out);
  // The timeline part of the dump.
  std::string hal_log_text();
  void releaseDumpSlot();

  // Whether `size` more bytes of controller dump data may go to this period's
  // controller dump file, with `pending` bytes already promised to it. Data after
  // the last debug-info fragment, or past kMaxDumpFragmentBytes, is counted and
  // dropped; the first drop of a period is logged. Under _crashMutex.
  bool admit_dump_data_locked(const char* operation, const char* what, size_t size, size_t pending);
  // Counts dump data that is dropped; logs the first drop of a period. Under _crashMutex.
  void drop_dump_data_locked(const char* operation, const char* what, size_t size);
  // Opens this period's controller dump file and learns how much it holds. Under _crashMutex.
  int open_soc_dump_locked();

  mutable std::mutex _crashMutex;  // guards the crash stamp, the count and the fragments
  std::string _uartLogBufferPath;
  std::string _crashStamp;
  std::mutex _recordMutex;
  std::mutex _monitorMutex;  // guards the watcher list (never the record mutex)
  std::vector<std::unique_ptr<hci::HciEventWatcher>> _watchers;
  std::deque<std::vector<uint8_t>> _dumpFragments;
  size_t _dumpFragmentBytes = 0;
  size_t _socDumpBytes = 0;       // held by this period's controller dump file
  bool _socDumpComplete = false;  // its last debug-info fragment has been written
  size_t _droppedDumpEvents = 0;  // dump data of this period past the bounds
  size_t _droppedDumpBytes = 0;
  std::mutex _dumpMutex;  // guards the two below
  size_t _dumpsInFlight = 0;
  bool _dumpRefusalLogged = false;
  std::list<Record> _history;
  std::map<AnchorType, Record> _lastRecords;
  uint32_t _crashCount = 0;
};

// DebugAnchor
//
// Records "<name> [ IN]" as `kind` when built and "<name> [OUT]" as kind + 1 when
// destroyed (the exit only for a non-empty name).
class DebugAnchor {
 public:
  DebugAnchor(AnchorType kind, std::string name, DebugCentral& central);
  ~DebugAnchor();
  DebugAnchor(const DebugAnchor&) = delete;
  DebugAnchor& operator=(const DebugAnchor&) = delete;

 private:
  DebugCentral& _central;
  std::string _name;
  AnchorType _kind;
};

// LogFatal()
//
// Builds "Bluetooth HAL crash with error code 0, vendor error code <code>[, extra
// info: <extra>]" and ends the process in the fatal function of `code`.
[[noreturn]] void LogFatal(BqrErrorCode code, const std::string& extra);

// The reason text of a crash code ("" for a code outside the table).
std::string BqrErrorReason(BqrErrorCode code);

// Record stamps: local time "HH:MM:SS:mmm"; crash stamps "YYYY-MM-DD_HH-MM-SS".
std::string RecordStamp();
std::string CrashStamp();

// File-local helpers of the dump, shared by the crash files. collect_sscd_logs()
// hands the text of each file to `write`, and stops when it returns false.
void dump_debugfs_to_fd(int fd, const std::string& path);
std::string debugfs_text(const std::string& path);
void collect_sscd_logs(int fd, const std::string& prefix, const std::string& folder);
void collect_sscd_logs(const std::function<bool(const std::string&)>& write, const std::string& prefix,
                       const std::string& folder);

}  // namespace corvane::hardware::bluetooth::V1_1::tolvbtlinux::debug
