/*
 * Brings the controller from power-off to a working, patched state and lets its line sleep when
 * idle. Prepare power-cycles the chip and opens a transport; Initialize then resets, patches and
 * speeds up a serial controller, but leaves a socket transport to the kernel driver. Commands go
 * through one helper that sends and blocks on a future, which the event watcher fulfils from the
 * received answer. Transmits call LpmWakeUp, and a timer thread puts the line back to sleep; both
 * work on one LpmState under its lock. Prepare has to run first, because the steps need an open
 * port.
 */
#include "hcibridge/bringup/bttolv_protocol.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "hcibridge/debug/debug_central.h"
#include "hcibridge/hci/hci_flow_control.h"
#include "platform/base_utils/logging.h"
#include "platform/base_utils/stringprintf.h"
#include "platform/device/device_path.h"
#include "platform/properties/properties.h"
#include "platform/wakelock/wakelock.h"

namespace corvane::hardware::bluetooth {
namespace {

constexpr const char* kTag = "bthal.tolvproto";
constexpr const char* kRfkillPrefix = "/sys/class/rfkill/rfkill";
constexpr const char* kSerialDevice = "/dev/ttySAC18";
constexpr const char* kPatchFolder = "/vendor/firmware/tolv/";
constexpr const char* kFirmwareProperty = "persist.bluetooth.firmware.selection";
constexpr const char* kDefaultPatch = "BTFW.hcd";
constexpr const char* kLpmWritePath = "/proc/bluetooth/sleep/btwrite";
constexpr const char* kLpmModePath = "/proc/bluetooth/sleep/lpm";
constexpr const char* kWakeLockName = "bthal_wakelock";
constexpr auto kCommandTimeout = std::chrono::seconds(2);
// Stands in for a controller status when no answer came in time or there is no flow to send
// through, so callers need to test only for nonzero.
constexpr uint8_t kTimeoutStatus = 0x03;
// A Command Complete without the status byte it must carry.
constexpr uint8_t kMalformedStatus = 0xFF;
constexpr uint16_t kLaunchRam = 0xFC4E;
// One period is 0.8 s. An expiry that finds activity just clears the flag, so the line sleeps one
// to two periods after its last use: with the timer armed at 0 and a last write at 0.1 s, the
// expiry at 0.8 s clears the flag and the one at 1.6 s suspends.
constexpr long kLpmPeriodNs = 800L * 1000 * 1000;

using platform::base::LogPrintf;
using platform::base::StringPrintf;
using platform::log::Priority;
namespace debug = V1_1::tolvbtlinux::debug;

void Record(debug::AnchorType kind, const std::string& text) { debug::DebugCentral::Get().UpdateRecord(kind, text); }

std::string Errno(int error) { return StringPrintf("%s (%d)", strerror(error), error); }

// WakeTimerThread
//
// The thread that runs the wake timer's expiries while low-power mode is on. The
// timer's signal is directed at this thread alone and blocked there, so it never
// reaches a handler or another thread: the thread reads it from a signal
// descriptor and runs LpmWakeUpTimeout for each expiry. (A timer that notifies
// through the C library's own threads would start helper threads that thread
// checkers cannot follow.) Stop() ends it through a descriptor of its own, so a
// stop needs no signal, which the kernel may refuse to queue.
class WakeTimerThread {
 public:
  static int Signal() { return SIGRTMIN; }

  ~WakeTimerThread() { Stop(); }

  // Starts the thread; false when it cannot start.
  bool Start() {
    // Made before the thread, which polls it from its first round. The counter keeps a stop
    // request, so a Stop() that comes before the thread reaches poll is not lost.
    _stop = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (_stop < 0) return false;
    // run() publishes its id under this mutex, and the wait below lets it in. Start must not
    // return before the id is known, because the timer is aimed at it.
    std::unique_lock<std::mutex> lock(_mutex);
    try {
      _thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      return false;
    }
    _started.wait(lock, [this] { return _tid != 0; });
    // With -1 the thread has already left run(), but it still has to be joined; Stop() does that.
    return _tid > 0;
  }

  // The thread's id (for the timer's notification).
  pid_t tid() const { return _tid; }

  // Ends the thread and waits for it. An expiry it runs takes the low-power
  // lock, so the caller must not hold that lock while an expiry can be due.
  void Stop() {
    // Also fits a Start that failed halfway: a thread that was never created is not joinable. The
    // descriptor is closed after the join because the thread polls it until then, and the -1 makes
    // a second call do nothing.
    if (_thread.joinable()) {
      eventfd_write(_stop, 1);
      _thread.join();
    }
    if (_stop >= 0) close(_stop);
    _stop = -1;
  }

 private:
  void run() {
    sigset_t timer_signal;
    sigemptyset(&timer_signal);
    sigaddset(&timer_signal, Signal());
    // Blocked before the id is published: a timer aimed at this thread earlier could deliver the
    // signal with its default action, which ends the process.
    pthread_sigmask(SIG_BLOCK, &timer_signal, nullptr);
    const int expiries = signalfd(-1, &timer_signal, SFD_CLOEXEC);
    {
      std::lock_guard<std::mutex> lock(_mutex);
      _tid = expiries < 0 ? -1 : gettid();
      _started.notify_all();
    }
    if (expiries < 0) return;
    for (;;) {
      pollfd ready[2] = {{_stop, POLLIN, 0}, {expiries, POLLIN, 0}};
      // An interrupted poll is simply repeated; the contents of ready are not used after a
      // failure.
      if (poll(ready, 2, -1) < 0) continue;
      // The stop is checked first, so when both are ready the loop ends and the waiting expiry is
      // dropped.
      if ((ready[0].revents & POLLIN) != 0) break;
      signalfd_siginfo info;
      if ((ready[1].revents & POLLIN) == 0 || read(expiries, &info, sizeof(info)) != sizeof(info)) continue;
      // The same signal number sent by kill or sigqueue does not carry the timer's object pointer,
      // so it must not reach the cast below.
      if (info.ssi_code != SI_TIMER) continue;
      sigval value;
      // The descriptor returns the timer's value as a 64-bit integer. This restores the object
      // pointer lpm_setup stored in the timer's event.
      value.sival_ptr = reinterpret_cast<void*>(static_cast<uintptr_t>(info.ssi_ptr));
      BtTolvProtocol::LpmWakeUpTimeout(value);
    }
    close(expiries);
  }

  std::mutex _mutex;
  std::condition_variable _started;
  pid_t _tid = 0;  // -1 when the thread could not read its signal
  int _stop = -1;
  std::thread _thread;
};

// Low-power state shared by the transmit thread, the timer thread and the main thread.
struct LpmState {
  // Recursive because holders call functions that lock it again: lpm_setup calls lpm_teardown, and
  // lpm_teardown_locked and lpmWakeUpTimeout call wakelock_release.
  std::recursive_mutex mutex;
  // Set by LpmWakeUp and cleared by an expiry; it tells the next expiry whether the line was used
  // since the last one.
  bool activity = false;
  // True from a successful wake in LpmWakeUp until an expiry suspends the line or the teardown
  // runs. While it is true, LpmWakeUp neither writes nor arms the timer.
  bool awake = false;
  bool timer_created = false;
  timer_t timer{};
  std::unique_ptr<WakeTimerThread> timer_thread;
  bool wakelock_held = false;
};

LpmState& Lpm() {
  // Allocated once and never deleted, so the lock and the flags still exist when the protocol
  // object's destructor runs a shutdown at process exit.
  static LpmState* state = new LpmState();
  return *state;
}

std::mutex& LastCompleteMutex() {
  static std::mutex mutex;
  return mutex;
}

// The latest Command Complete in full, for a caller that needs more than the status. Access it
// with LastCompleteMutex() held.
std::vector<uint8_t>& LastComplete() {
  static std::vector<uint8_t> event;
  return event;
}

}  // namespace

BttolvEventWatcher::BttolvEventWatcher(uint16_t opcode) : HciEventWatcher(kTag, hci::kCommandComplete, opcode) {}

// Reduces the answer to one status byte for the waiting sender. An event under 6 bytes has no byte
// 5 to read, so it counts as a failure with a status of its own. Returning true consumes the
// event.
bool BttolvEventWatcher::OnEventReceive(const std::vector<uint8_t>& event) {
  uint8_t status;
  if (event.size() < 6) {
    LogPrintf(Priority::kWarn, kTag, "%s: Recv VSE without status <%s>", __func__,
              hci::PacketText(event).c_str());
    status = kMalformedStatus;
  } else {
    status = event[5];
    LogPrintf(status != 0 ? Priority::kWarn : Priority::kVerbose, kTag, "%s: Recv %s VSE <%s>", __func__,
              status != 0 ? "Failure" : "Success", hci::PacketText(event).c_str());
  }
  {
    // Stored before the promise is fulfilled: the sender woken by the status may read the event
    // right away, as read_local_name does.
    std::lock_guard<std::mutex> lock(LastCompleteMutex());
    LastComplete() = event;
  }
  // A promise accepts one value. A repeated answer still replaces the stored event but must not
  // call set_value again, which would throw.
  if (!_answered) {
    _answered = true;
    _result.set_value(status);
  }
  return true;
}

namespace {

// Sends one command and blocks until its Command Complete arrives or the time is up. The result is
// 0 for success and otherwise the controller's status or one of the two substitute codes. The
// answer is delivered through the flow's event watchers, so a thread that has to deliver it must
// not call this. `params` may be null when `length` is 0.
uint8_t bttolv_send_command_wait_complete(hci::HciFlowControl* flow, uint16_t opcode, uint8_t length,
                                          const uint8_t* params) {
  BttolvEventWatcher watcher(opcode);
  std::future<uint8_t> result = watcher.future();
  // The opcode travels low byte first: 0xFC18 with six parameters starts 18 FC 06.
  std::vector<uint8_t> packet = {static_cast<uint8_t>(opcode & 0xFF), static_cast<uint8_t>(opcode >> 8), length};
  if (length > 0) packet.insert(packet.end(), params, params + length);

  uint8_t status = kTimeoutStatus;
  if (flow != nullptr) {
    // Registered before the send, so an answer that arrives before Send returns still finds its
    // watcher.
    flow->RegisterEventWatcher(&watcher);
    flow->Send(hci::HciPacketType::kCommand, packet.data(), packet.size());
    bool answered = result.wait_for(kCommandTimeout) == std::future_status::ready;
    // The watcher lives on this stack frame and must be out of the flow before the function
    // returns.
    flow->UnregisterEventWatcher(&watcher);
    // An answer may slip in between the end of the wait and the unregistering. The second look,
    // without waiting, still takes it, so a late success is not reported as a timeout.
    if (answered || result.wait_for(std::chrono::seconds(0)) == std::future_status::ready) status = result.get();
  }
  if (status != 0) {
    LogPrintf(Priority::kError, kTag, "%s: 0x%04x LEN 0x%02x Result 0x%02x", __func__,
              opcode, length, status);
    Record(debug::AnchorType::kCommandWaitComplete,
           StringPrintf("%s: opcode 0x%04x LEN 0x%02x Result 0x%02x", __func__, opcode,
                        length, status));
  } else {
    LogPrintf(Priority::kDebug, kTag, "%s: 0x%04x LEN 0x%02x Result 0x%02x", __func__,
              opcode, length, status);
  }
  return status;
}

// Reads `length` bytes with one read, retried only when interrupted.
ssize_t ReadOnce(int fd, void* buffer, size_t length) {
  // The count can be smaller than asked for, or 0 at the end of the file; callers compare it
  // themselves.
  ssize_t n;
  do {
    n = read(fd, buffer, length);
  } while (n < 0 && errno == EINTR);
  return n;
}

// Writes one byte, retried only when interrupted; true when it was written.
bool WriteByte(int fd, char byte) {
  ssize_t n;
  do {
    n = write(fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1;
}

// Walks the rfkill entries from 0 and returns the state path of the first one whose type is
// "bluetooth". The first type file that cannot be opened ends the search with "", which
// power_control takes to mean that power is handled elsewhere. The path comes back unresolved, so
// the caller has to pass it through Resolve.
std::string rfkill_state_finder() {
  for (int i = 0;; ++i) {
    std::string type_path = kRfkillPrefix + std::to_string(i) + "/type";
    int fd = open(platform::device::Resolve(type_path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      int error = errno;
      LogPrintf(Priority::kInfo, kTag, "%s: Open(%s): %s", __func__, type_path.c_str(),
                Errno(error).c_str());
      return "";
    }
    char text[16] = {};
    // One byte less than the buffer, so the zero fill always leaves a terminator.
    ssize_t n = ReadOnce(fd, text, 15);
    close(fd);
    // An empty or unreadable type is passed over, and the search goes on with the next index.
    if (n <= 0) continue;
    // The comparison below needs the bare word: "bluetooth\n" is 10 bytes, so text[9] becomes the
    // terminator.
    if (text[n - 1] == '\n') text[n - 1] = '\0';
    LogPrintf(Priority::kDebug, kTag, "%s: rfkill candidate %s is [%s]", __func__, type_path.c_str(),
              text);
    if (strcmp(text, "bluetooth") == 0) {
      std::string state_path = kRfkillPrefix + std::to_string(i) + "/state";
      LogPrintf(Priority::kInfo, kTag, "%s: Use rfkill %s.", __func__, state_path.c_str());
      return state_path;
    }
  }
}

constexpr int kNotRegular = -2;

// Opens `path` for reading when it is a regular file; -1 when it cannot be opened,
// kNotRegular when it is something else (a folder, a device, a pipe: opening
// without blocking, so a pipe cannot hold the bring-up).
int OpenRegularFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  // Checked on the open descriptor and not on the path, so the file examined is the one that gets
  // read.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return kNotRegular;
  }
  return fd;
}

// Changes the host's end of the line only. The current settings are read first, so the hardware
// flow control chosen in userial_open carries over; cfmakeraw does not touch it.
bool SetLineSpeed(int fd, speed_t speed) {
  termios settings{};
  tcgetattr(fd, &settings);
  cfmakeraw(&settings);
  cfsetospeed(&settings, speed);
  cfsetispeed(&settings, speed);
  tcsetattr(fd, TCSANOW, &settings);
  // Drops bytes still queued in either direction, which belong to the old rate.
  tcflush(fd, TCIOFLUSH);
  return true;
}

// Arms (period > 0) or disarms the wake timer.
int SetTimer(timer_t timer, long period_ns) {
  itimerspec spec{};
  // The nanosecond field must stay below one second, hence the split: 800000000 gives 0 s and
  // 800000000 ns. The interval equals the first delay, so the timer repeats until disarmed, and a
  // period of 0 gives a zero first delay, which disarms it.
  spec.it_value.tv_sec = period_ns / 1000000000L;
  spec.it_value.tv_nsec = period_ns % 1000000000L;
  spec.it_interval = spec.it_value;
  return timer_settime(timer, 0, &spec, nullptr);
}

// Gives the lock back only if the held flag is set, so repeated calls release it once; the extra
// ones are merely recorded.
void wakelock_release() {
  LpmState& lpm = Lpm();
  std::lock_guard<std::recursive_mutex> lock(lpm.mutex);
  if (lpm.wakelock_held) {
    Record(debug::AnchorType::kLpmWakelockRelease, "wakelock_release");
    platform::wakelock::release_wake_lock(kWakeLockName);
    lpm.wakelock_held = false;
  } else {
    Record(debug::AnchorType::kLpmWakelockDuplicate, StringPrintf("skip duplicated %s", __func__));
  }
}

}  // namespace

// The single instance is built on the first call and destroyed at process exit, where its
// destructor shuts down whatever is still open.
BtTolvProtocol* BtTolvProtocol::GetInstacne() {
  static BtTolvProtocol instance;
  return &instance;
}

BtTolvProtocol::~BtTolvProtocol() {
  // At process exit: only what is still open needs taking down.
  if (flow_control != nullptr || userial_fd >= 0 || lpm_fd >= 0) Shutdown();
}

// Returns a copy made under the lock, so an event arriving later does not change what the caller
// is reading.
std::vector<uint8_t> BtTolvProtocol::last_command_complete() {
  std::lock_guard<std::mutex> lock(LastCompleteMutex());
  return LastComplete();
}

// Switches the chip through the rfkill state file. A device without a Bluetooth rfkill entry
// counts as success, since there is nothing to switch here; false means that the entry exists but
// could not be opened or written.
bool BtTolvProtocol::power_control(bool on) {
  debug::DebugAnchor anchor(debug::AnchorType::kPowerControl, "power_control", debug::DebugCentral::Get());
  std::string state_path = rfkill_state_finder();
  if (state_path.empty()) {
    LogPrintf(Priority::kInfo, kTag, "%s: Power sequence is not controlled by Bluetooth HAL", __func__);
    return true;
  }
  int fd = open(platform::device::Resolve(state_path).c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    LogPrintf(Priority::kError, kTag, "%s: Unable to open rfkill state {%s}: %s", __func__, state_path.c_str(),
              Errno(error).c_str());
    return false;
  }
  const char* word = on ? "Enabling" : "Disabling";
  LogPrintf(Priority::kInfo, kTag, "%s: %s", __func__, word);
  Record(debug::AnchorType::kPowerControlState,
         StringPrintf("%s: %s, state_path: %s", __func__, word, state_path.c_str()));
  bool written = false;
  for (;;) {
    ssize_t n = write(fd, on ? "1" : "0", 1);
    if (n == 1) {
      written = true;
      break;
    }
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so EIO stands in for it.
    int error = n < 0 ? errno : EIO;
    LogPrintf(Priority::kError, kTag, "%s: Failed to change rfkill state: %s", __func__, Errno(error).c_str());
    // EAGAIN is logged and tried again, as an interrupted write is without the log; other errors
    // end the loop with false.
    if (error != EAGAIN) break;
  }
  close(fd);
  return written;
}

// Tries the kernel's HCI socket first and falls back to the serial port when the socket cannot be
// created or bound. userial_type records which one was opened, and later steps depend on it: only
// a serial port needs rate changes, the patch and sleep handling from here.
int BtTolvProtocol::userial_open() {
  debug::DebugAnchor anchor(debug::AnchorType::kUserialOpen, "userial_open", debug::DebugCentral::Get());
  int sock = socket(31 /* Bluetooth */, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, 1 /* HCI */);
  if (sock < 0) {
    int error = errno;
    // The texts name the way of opening, not this function.
    LogPrintf(Priority::kError, kTag, "%s: Can't create Bluetooth HCI socket: %s", "userial_socket_open",
              Errno(error).c_str());
  } else {
    // Laid out as the kernel's HCI socket address: three 16-bit fields, 6 bytes in all. Binding to
    // the user channel gives this process sole use of device 0, which the kernel refuses while the
    // device is otherwise in use.
    struct {
      uint16_t family;
      uint16_t device;
      uint16_t channel;
    } address = {31, 0, 1 /* user channel */};
    if (bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      userial_fd = sock;
      userial_type = UserialType::HciUartSocket;
      return userial_fd;
    }
    int error = errno;
    LogPrintf(Priority::kError, kTag, "%s: HCI User Channel Error: %s", "userial_socket_open", Errno(error).c_str());
    close(sock);
  }

  userial_fd = -1;
  debug::DebugCentral::Get().SetBtUartDebugPort(kSerialDevice);
  // The texts name the way of opening, not this function.
  Record(debug::AnchorType::kUserialOpenTty, StringPrintf("%s: open %s", "userial_tty_open", kSerialDevice));
  LogPrintf(Priority::kInfo, kTag, "%s: open %s", "userial_tty_open", kSerialDevice);
  // Non-blocking, so that a write to a controller that stopped reading waits in
  // poll for a bounded time (and a close can end it) instead of blocking for good.
  int fd = open(platform::device::Resolve(kSerialDevice).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    LogPrintf(Priority::kError, kTag, "%s: Can't open Bluetooth UART port: %s", "userial_tty_open",
              Errno(error).c_str());
  } else {
    termios settings{};
    tcflush(fd, TCIOFLUSH);
    tcgetattr(fd, &settings);
    cfmakeraw(&settings);
    // Hardware flow control, so that neither side overruns the other at the higher rates set
    // later.
    settings.c_cflag |= CRTSCTS;
    tcsetattr(fd, TCSANOW, &settings);
    tcflush(fd, TCIOFLUSH);
    tcsetattr(fd, TCSANOW, &settings);
    tcflush(fd, TCIOFLUSH);
    tcflush(fd, TCIOFLUSH);
    // The first reset goes out at this rate; baudrate_change raises it once the controller has
    // answered.
    cfsetospeed(&settings, B115200);
    cfsetispeed(&settings, B115200);
    tcsetattr(fd, TCSANOW, &settings);
    tcflush(fd, TCIOFLUSH);
  }
  userial_fd = fd;
  if (fd >= 0) {
    userial_type = UserialType::SerialUartPort;
    return fd;
  }
  LogPrintf(Priority::kError, kTag, "%s: Can't open USERIAL", __func__);
  Record(debug::AnchorType::kUserialOpenFailure, StringPrintf("%s: Can't open USERIAL!", __func__));
  return -1;
}

// Resets the descriptor along with closing it: the bring-up steps test for a negative value and
// refuse to run without a port.
void BtTolvProtocol::userial_close() {
  debug::DebugAnchor anchor(debug::AnchorType::kUserialClose, "userial_close", debug::DebugCentral::Get());
  if (userial_fd >= 0) close(userial_fd);
  userial_fd = -1;
  userial_type = UserialType::None;
}

// Power-cycles the chip and opens the transport. Switching off first makes the controller start
// afresh even if it was left powered. The result is the open descriptor, or -1 when neither
// transport could be opened, and Initialize relies on the transport type settled here.
int BtTolvProtocol::Prepare() {
  Record(debug::AnchorType::kPrepare, "Prepare");
  power_control(false);
  if (!power_control(true)) {
    debug::DebugCentral::Get().ReportBqrError(debug::BqrErrorCode::kHostPowerUpController,
                                              "Cannot power up the controller");
  }
  if (userial_open() < 0) {
    debug::DebugCentral::Get().ReportBqrError(debug::BqrErrorCode::kHostOpenUart, "Host Open Uart Port Error");
  }
  // Gives a serial controller time to start after power-on before the first command is sent.
  if (userial_type == UserialType::SerialUartPort) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  LogPrintf(Priority::kInfo, kTag, "%s: USERIAL (%d) Ready", __func__, static_cast<int>(userial_type));
  Record(debug::AnchorType::kUserialReady,
         StringPrintf("USERIAL Ready FD: <%d>, type: <%d>", userial_fd, static_cast<int>(userial_type)));
  return userial_fd;
}

// Runs the bring-up of a serial controller in a fixed order: reset, fast rate, patch, reset, fast
// rate again, name, low-power mode. A socket transport skips all of it, keeping only the flow
// pointer. Each step waits for the controller's answers, so the flow must already be delivering
// events.
bool BtTolvProtocol::Initialize(hci::HciFlowControl* flow) {
  Record(debug::AnchorType::kInitializeStart, "Initialize");
  flow_control = flow;
  if (userial_type == UserialType::HciUartSocket) {
    LogPrintf(Priority::kInfo, kTag, "%s: Do no-op for USERIAL (%d)", __func__, static_cast<int>(userial_type));
    Record(debug::AnchorType::kInitializeSocket,
           StringPrintf("%s: HCI_UART driver (HciUartSocket) handles BTTOLV protocol", __func__));
    return true;
  }

  // Keeps the system from suspending in the middle of the sequence; released once the low-power
  // setup has run.
  platform::wakelock::acquire_wake_lock(platform::wakelock::PARTIAL_WAKE_LOCK, kWakeLockName);
  auto fail = [this](debug::BqrErrorCode code, const char* details) {
    Shutdown();
    debug::DebugCentral::Get().ReportBqrError(code, details);
  };
  if (!bttolv_reset()) fail(debug::BqrErrorCode::kHostResetBeforeFw, "HCI Reset error before downloading firmware");
  // Raised before the download so that the patch data goes over at 4 Mbaud.
  if (!baudrate_change(B4000000, false)) {
    fail(debug::BqrErrorCode::kHostChangeBaudrate, "Unable to change to 4M baud rate before downloading firmware");
  }
  if (!firmware_download()) fail(debug::BqrErrorCode::kHostDownloadFw, "Unable to download firmware patchram");
  if (!bttolv_reset()) fail(debug::BqrErrorCode::kHostResetAfterFw, "HCI Reset error after firmware downloaded");
  // Needed a second time: the download ends with both sides back at 115200.
  if (!baudrate_change(B4000000, false)) {
    fail(debug::BqrErrorCode::kHostChangeBaudrate, "Unable to change to 4M baud rate after firmware downloaded");
  }
  // The name is informational, so a failure is logged and the bring-up goes on.
  if (!read_local_name(local_name)) {
    LogPrintf(Priority::kInfo, kTag, "%s: Unable to get local name information", __func__);
    Record(debug::AnchorType::kLocalNameFailure, StringPrintf("%s: Unable to get local name information", __func__));
  }
  lpm_setup();
  platform::wakelock::release_wake_lock(kWakeLockName);
  return true;
}

// Sends the standard HCI Reset, 0x0C03, and waits for its answer. Needs an open port.
bool BtTolvProtocol::bttolv_reset() {
  debug::DebugAnchor anchor(debug::AnchorType::kBttolvReset, "bttolv_reset", debug::DebugCentral::Get());
  if (userial_fd < 0) {
    LogPrintf(Priority::kError, kTag, "%s: Invalid USERIAL", __func__);
    return false;
  }
  LogPrintf(Priority::kDebug, kTag, "%s", __func__);
  uint8_t status = bttolv_send_command_wait_complete(flow_control, 0x0C03, 0, nullptr);
  LogPrintf(Priority::kInfo, kTag, "%s: Done (status:%d)", __func__, status);
  return status == 0;
}

// Moves the line to one of three rates. `speed_code` is a termios constant such as B4000000, not
// the number of bauds. With `local_only` the controller is not told, for the case where it has
// already changed by itself. A transport other than the serial port has no rate to set and
// succeeds at once.
bool BtTolvProtocol::baudrate_change(unsigned speed_code, bool local_only) {
  debug::DebugAnchor anchor(debug::AnchorType::kBaudrateChange, "baudrate_change", debug::DebugCentral::Get());
  if (userial_fd < 0) {
    LogPrintf(Priority::kError, kTag, "%s: Invalid USERIAL", __func__);
    return false;
  }
  if (userial_type != UserialType::SerialUartPort) {
    LogPrintf(Priority::kDebug, kTag, "%s: USERIAL (%d) not SerialUartPort", __func__,
              static_cast<int>(userial_type));
    return true;
  }
  uint32_t rate;
  switch (speed_code) {
    case B4000000: rate = 4000000; break;
    case B3000000: rate = 3000000; break;
    case B115200: rate = 115200; break;
    default:
      LogPrintf(Priority::kInfo, kTag, "%s: Baud rate (%u) unsupported", __func__, speed_code);
      return false;
  }
  LogPrintf(Priority::kInfo, kTag, "%s: Sending Update Baud Rate (%u) command", __func__, rate);
  if (!local_only) {
    // The rate goes low byte first from the third parameter: 4000000 is 0x3D0900, giving 00 00 00
    // 09 3D 00. The largest supported rate fits in three bytes, so the last one stays 0.
    const uint8_t params[6] = {0x00, 0x00, static_cast<uint8_t>(rate), static_cast<uint8_t>(rate >> 8),
                               static_cast<uint8_t>(rate >> 16), 0x00};
    // The host keeps the old rate until the answer has arrived and switches after that; switching
    // earlier would garble the answer. After a failure both sides stay at the old rate.
    uint8_t status = bttolv_send_command_wait_complete(flow_control, 0xFC18, sizeof(params), params);
    if (status != 0) {
      LogPrintf(Priority::kError, kTag, "%s: Update Baud Rate command failed: %d", __func__, status);
      Record(debug::AnchorType::kBaudrateChangeFailure,
             StringPrintf("%s: Update Baud Rate command failed: 0x%2X", __func__, status));
      return false;
    }
  }
  return SetLineSpeed(userial_fd, speed_code);
}

// Streams a patch file to the controller as a series of HCI commands, each acknowledged before the
// next is read, and then starts the patched firmware. A named patch that cannot be opened gives
// way to the default one. Failure at any command ends the download with false.
bool BtTolvProtocol::firmware_download() {
  debug::DebugAnchor anchor(debug::AnchorType::kFirmwareDownload, "firmware_download", debug::DebugCentral::Get());
  constexpr const char* kOp = "firmware_download";
  if (userial_fd < 0) {
    LogPrintf(Priority::kError, kTag, "%s: Invalid USERIAL", kOp);
    return false;
  }
  std::string name = platform::properties::Get(kFirmwareProperty, kDefaultPatch);
  // The property names a file of the patch folder; a name that could reach
  // outside it is not used.
  if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
    LogPrintf(Priority::kError, kTag, "%s: Refusing patchfile name [%s] outside %s, using %s", kOp, name.c_str(),
              kPatchFolder, kDefaultPatch);
    name = kDefaultPatch;
  }
  std::string path = std::string(kPatchFolder) + name;
  LogPrintf(Priority::kInfo, kTag, "%s: Looking for patchfile [%s]", kOp, path.c_str());
  int fd = OpenRegularFile(platform::device::Resolve(path));
  if (fd == kNotRegular) {
    // "." or the name of a folder: nothing to read there.
    LogPrintf(Priority::kError, kTag, "%s: Patchfile [%s] is not a regular file", kOp, path.c_str());
    fd = -1;
  }
  if (fd < 0) {
    LogPrintf(Priority::kError, kTag, "%s: Unable to open patchfile [%s]", kOp, path.c_str());
    Record(debug::AnchorType::kFirmwareDownloadFailure, StringPrintf("%s: Unable to open patchfile [%s]", kOp, path.c_str()));
    // The file just tried was the default, so there is nothing else to fall back on.
    if (name == kDefaultPatch) return false;
    path = std::string(kPatchFolder) + kDefaultPatch;
    LogPrintf(Priority::kInfo, kTag, "%s: Looking for the default patchfile [%s]", kOp, path.c_str());
    fd = OpenRegularFile(platform::device::Resolve(path));
    // Covers both results of OpenRegularFile, -1 and kNotRegular, as both are negative.
    if (fd < 0) {
      LogPrintf(Priority::kError, kTag, "%s: Unable to open the default patchfile [%s]", kOp, path.c_str());
      Record(debug::AnchorType::kFirmwareDownloadFailure,
             StringPrintf("%s: Unable to open the default patchfile [%s]", kOp, path.c_str()));
      return false;
    }
  }

  LogPrintf(Priority::kInfo, kTag, "%s: Sending Download Minidrv command", kOp);
  // Puts the controller into its download mode; the patch records are sent only after it accepts
  // this, followed by a short pause.
  uint8_t status = bttolv_send_command_wait_complete(flow_control, 0xFC2E, 0, nullptr);
  if (status != 0) {
    LogPrintf(Priority::kError, kTag, "%s: Download Minidrv command failed: %d", kOp, status);
    Record(debug::AnchorType::kFirmwareDownloadFailure,
           StringPrintf("%s: Download Minidrv command failed: 0x%2X", kOp, status));
    close(fd);
    return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  LogPrintf(Priority::kInfo, kTag, "%s: Downloading Firmware Patchram data", kOp);

  uint8_t preamble[3] = {};
  uint8_t params[255];
  uint16_t last_opcode = 0;
  for (;;) {
    ssize_t n = ReadOnce(fd, preamble, sizeof(preamble));
    // A clean end falls exactly between two records. One or two leftover bytes mean a cut-off file
    // and fail below.
    if (n == 0) break;
    if (n != 3) {
      int error = n < 0 ? errno : 0;
      LogPrintf(Priority::kError, kTag, "%s: Failed to read patchram preamble (%zd): %s", kOp, n, Errno(error).c_str());
      close(fd);
      return false;
    }
    // A record is the opcode low byte first, a length and that many parameters: 4E FC 04 is opcode
    // 0xFC4E with 4 parameter bytes.
    uint16_t opcode = static_cast<uint16_t>(preamble[0] | (preamble[1] << 8));
    uint8_t length = preamble[2];
    if (length > 0) {
      // The length is a single byte, so at most 255, the size of params. Fewer bytes than
      // announced means the file is cut off.
      ssize_t got = ReadOnce(fd, params, length);
      if (got != length) {
        int error = got < 0 ? errno : 0;
        LogPrintf(Priority::kError, kTag, "%s: Failed to read patchram parameters (%zd): %s", kOp, got,
                  Errno(error).c_str());
        close(fd);
        return false;
      }
    }
    if (opcode == kLaunchRam) {
      LogPrintf(Priority::kInfo, kTag, "%s: Sending 0x%04x 0x%02x Launch Ram command", kOp, opcode, length);
    } else {
      LogPrintf(Priority::kDebug, kTag, "%s: Sending 0x%04x 0x%02x", kOp, opcode, length);
    }
    status = bttolv_send_command_wait_complete(flow_control, opcode, length, params);
    if (status != 0) {
      LogPrintf(Priority::kError, kTag, "%s: Failed to write patchram: %d", kOp, status);
      Record(debug::AnchorType::kFirmwareDownloadFailure, StringPrintf("%s: Failed to write patchram: 0x%x", kOp, status));
      close(fd);
      return false;
    }
    // Remembered so that the code after the loop can tell whether the file launched the firmware
    // itself.
    last_opcode = opcode;
  }
  close(fd);
  // A patch that ends with its own launch record must not be launched twice. One that ends
  // otherwise, or is empty and leaves last_opcode at 0, is launched here.
  if (last_opcode != kLaunchRam) {
    LogPrintf(Priority::kInfo, kTag, "%s: Sending Launch Ram command", kOp);
    const uint8_t launch[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    status = bttolv_send_command_wait_complete(flow_control, kLaunchRam, sizeof(launch), launch);
    if (status != 0) {
      LogPrintf(Priority::kError, kTag, "%s: Launch Ram command failed: %d", kOp, status);
      Record(debug::AnchorType::kFirmwareDownloadFailure, StringPrintf("%s: Launch Ram command failed: 0x%x", kOp, status));
      return false;
    }
  }
  // No command is sent, since the controller changes its rate on its own; the host just follows so
  // that the next reset is understood.
  baudrate_change(B115200, true);  // the controller restarts at 115200
  // Time for the restarted controller to come up before Initialize sends that reset.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  LogPrintf(Priority::kInfo, kTag, "%s: Done", kOp);
  Record(debug::AnchorType::kFirmwareDownloadDone, StringPrintf("%s: Done", kOp));
  return true;
}

// Asks for the name with the standard command 0x0C14, then takes it out of the stored event,
// because the helper returns only the status. This holds as long as no other bring-up command runs
// in between. `out` is changed only on success.
bool BtTolvProtocol::read_local_name(std::string& out) {
  debug::DebugAnchor anchor(debug::AnchorType::kReadLocalName, "read_local_name", debug::DebugCentral::Get());
  // The texts keep the step's own name, which is not this function's.
  LogPrintf(Priority::kDebug, kTag, "%s", "bttolv_read_local_name");
  uint8_t status = bttolv_send_command_wait_complete(flow_control, 0x0C14, 0, nullptr);
  if (status != 0) {
    LogPrintf(Priority::kError, kTag, "%s: Read firmware version failed: %d", "bttolv_read_local_name", status);
    return false;
  }
  std::vector<uint8_t> event = last_command_complete();
  // The name starts at byte 6 and takes at most (length - 7) bytes: an event
  // shorter than that carries no name.
  if (event.size() < 7) {
    LogPrintf(Priority::kError, kTag, "%s: Read firmware version answer too short: %s", "bttolv_read_local_name",
              hci::PacketText(event).c_str());
    return false;
  }
  // The name ends at a zero byte or at this limit, whichever comes first. A 20-byte event allows
  // 13 characters, bytes 6 to 18, so the index stays inside the event.
  size_t limit = std::min<size_t>(event.size() - 7, 253);
  std::string name;
  for (size_t i = 0; i < limit && event[6 + i] != 0; ++i) name += static_cast<char>(event[6 + i]);
  LogPrintf(Priority::kInfo, kTag, "%s: local name info: %s", "bttolv_read_local_name", name.c_str());
  out = name;
  return true;
}

// Takes down the transport, then low-power mode, then the power. Clearing the flow pointer makes a
// later bring-up command return the timeout status without sending. It can run after a partial
// bring-up, because the closing steps check their own descriptors and flags.
void BtTolvProtocol::Shutdown() {
  Record(debug::AnchorType::kShutdown, "Shutdown");
  flow_control = nullptr;
  userial_close();
  lpm_teardown();
  power_control(false);
}

// Turns on sleep handling in three places: the kernel driver, the wake timer with its thread, and
// the controller. A failure in any of them leaves low-power mode off but does not fail the
// bring-up; lpm_fd is then -1 and LpmWakeUp lets transmits pass without further work.
void BtTolvProtocol::lpm_setup() {
  LpmState& lpm = Lpm();
  constexpr const char* kOp = "lpm_setup";
  LogPrintf(Priority::kInfo, kTag, "%s: LPM enabling", kOp);
  Record(debug::AnchorType::kLpmEnabling, StringPrintf("%s: LPM enabling", kOp));
  {
    // The descriptor and the timer change under the lock the transmit and timer
    // threads take; it is released before the sleep-mode command, whose write
    // needs LpmWakeUp.
    std::lock_guard<std::recursive_mutex> lock(lpm.mutex);
    lpm_fd = open(platform::device::Resolve(kLpmWritePath).c_str(), O_WRONLY | O_CLOEXEC);
    if (lpm_fd < 0) {
      int error = errno;
      LogPrintf(Priority::kWarn, kTag, "%s: Unable to open LPM control port (%s): %s", kOp, kLpmWritePath,
                Errno(error).c_str());
      Record(debug::AnchorType::kLpmSetupFailure,
             StringPrintf("%s: Unable to open LPM control port, %s (%d)", kOp, strerror(error), error));
      return;
    }
    int mode = open(platform::device::Resolve(kLpmModePath).c_str(), O_WRONLY | O_CLOEXEC);
    if (mode < 0) {
      int error = errno;
      LogPrintf(Priority::kWarn, kTag, "%s: Unable to open LPM driver (%s): %s", kOp, kLpmModePath, Errno(error).c_str());
      // Neither the driver nor the timer has been touched yet, so closing the one descriptor
      // undoes everything.
      close(lpm_fd);
      lpm_fd = -1;
      Record(debug::AnchorType::kLpmSetupFailure,
             StringPrintf("%s: Unable to open LPM driver, %s (%d)", kOp, strerror(error), error));
      return;
    }
    bool enabled = WriteByte(mode, '1');
    // Saved before close(), which may overwrite errno.
    int error = errno;
    close(mode);
    if (!enabled) {
      LogPrintf(Priority::kWarn, kTag, "%s: Unable to enable LPM driver (%s): %s", kOp, kLpmModePath,
                Errno(error).c_str());
      lpm_teardown();
      return;
    }
    if (!WriteByte(lpm_fd, '1')) {
      error = errno;
      LogPrintf(Priority::kError, kTag, "%s: Unable to wake up LPM:%s", kOp, Errno(error).c_str());
      Record(debug::AnchorType::kLpmSetupFailure,
             StringPrintf("%s: Unable to wake up LPM: %s (%d)", kOp, strerror(error), error));
      lpm_teardown();
      return;
    }
    // Each expiry runs LpmWakeUpTimeout on the timer thread.
    lpm.timer_thread = std::make_unique<WakeTimerThread>();
    const bool started = lpm.timer_thread->Start();
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeTimerThread::Signal();
    event.sigev_value.sival_ptr = this;
    // The timer signals this thread alone, so the thread must be running and its id known first.
    // If it failed to start, the check below returns before the timer is created with an invalid
    // id.
    event._sigev_un._tid = lpm.timer_thread->tid();
    if (!started || timer_create(CLOCK_MONOTONIC, &event, &lpm.timer) != 0) {
      LogPrintf(Priority::kError, kTag, "%s: cannot create lpm_wake_timer", kOp);
      Record(debug::AnchorType::kLpmTimerFailure, StringPrintf("%s: cannot create lpm_wake_timer", kOp));
      lpm_teardown();
      return;
    }
    lpm.timer_created = true;
  }
  static const uint8_t kSleepMode[12] = {0x01, 0x18, 0x18, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Sending this wakes the line through LpmWakeUp, which arms the timer; the timer therefore has
  // to exist by now.
  uint8_t status = bttolv_send_command_wait_complete(flow_control, 0xFC27, sizeof(kSleepMode), kSleepMode);
  if (status == 0) {
    LogPrintf(Priority::kDebug, kTag, "%s: LPM Enabled", kOp);
    return;
  }
  int error = errno;
  LogPrintf(Priority::kError, kTag, "%s: Unable to enable LPM controller:%s", kOp, Errno(error).c_str());
  Record(debug::AnchorType::kLpmSetupFailure,
         StringPrintf("%s: Unable to enable LPM controller: %s (%d)", kOp, strerror(error), error));
  lpm_teardown();
}

void BtTolvProtocol::lpm_teardown() {
  // The timer thread ends once the lock is released: an expiry it runs may be
  // waiting for the lock.
  std::unique_ptr<WakeTimerThread> timer_thread;
  {
    std::lock_guard<std::recursive_mutex> lock(Lpm().mutex);
    lpm_teardown_locked();
    timer_thread = std::move(Lpm().timer_thread);
  }
  // lpm_setup may call this with the lock still held. At those points it has created no timer, so
  // no expiry can be waiting for the lock and the join does not block.
  if (timer_thread) timer_thread->Stop();
}

// The caller must hold the low-power lock. Besides undoing the setup, it clears the awake flag, so
// a later setup starts with a line that has to be woken again.
void BtTolvProtocol::lpm_teardown_locked() {
  LpmState& lpm = Lpm();
  constexpr const char* kOp = "lpm_teardown";
  LogPrintf(Priority::kInfo, kTag, "%s: LPM disabling", kOp);
  Record(debug::AnchorType::kLpmDisabling, StringPrintf("%s: LPM disabling", kOp));
  // The timer goes first: an expiry must not find the descriptor closed (or reused).
  if (lpm.timer_created) {
    SetTimer(lpm.timer, 0);
    timer_delete(lpm.timer);
    lpm.timer_created = false;
  }
  if (lpm_fd >= 0) close(lpm_fd);
  lpm_fd = -1;
  // Done even when the setup stopped early, so the driver is switched off whatever state it was
  // left in.
  int mode = open(platform::device::Resolve(kLpmModePath).c_str(), O_WRONLY | O_CLOEXEC);
  if (mode < 0) {
    int error = errno;
    LogPrintf(Priority::kWarn, kTag, "%s: Unable to close LPM driver (%s): %s", kOp, kLpmModePath, Errno(error).c_str());
    Record(debug::AnchorType::kLpmCloseFailure,
           StringPrintf("%s: Unable to close LPM driver, %s (%d)", kOp, strerror(error), error));
  } else {
    if (!WriteByte(mode, '0')) {
      int error = errno;
      LogPrintf(Priority::kWarn, kTag, "%s: Unable to disable LPM driver (%s): %s", kOp, kLpmModePath,
                Errno(error).c_str());
    }
    close(mode);
    LogPrintf(Priority::kDebug, kTag, "%s: LPM Disabled", kOp);
  }
  // The timer that would have released it is gone, so the wake lock has to be given back here.
  if (lpm.wakelock_held) wakelock_release();
  lpm.awake = false;
}

// Makes sure the line is awake before a transmit. The first call after a sleep takes the wake
// lock, writes '1' and arms the timer; further calls only mark activity. False means that the wake
// write failed.
bool BtTolvProtocol::LpmWakeUp() {
  LpmState& lpm = Lpm();
  std::lock_guard<std::recursive_mutex> lock(lpm.mutex);
  // Low-power mode is off, so there is nothing to wake and the transmit may go ahead.
  if (lpm_fd < 0) return true;
  // Set even when the line is already awake: this is what makes the next expiry postpone the
  // sleep.
  lpm.activity = true;
  if (lpm.awake) return true;

  Record(debug::AnchorType::kLpmWakeUp, "LpmWakeUp");
  {
    std::lock_guard<std::recursive_mutex> wakelock(lpm.mutex);
    // A wake whose write failed leaves the lock held while awake is still false, so a retry comes
    // through here and must not take it again.
    if (lpm.wakelock_held) {
      // Recorded under the step's own name, which is not this function's.
      Record(debug::AnchorType::kLpmWakelockDuplicate, StringPrintf("skip duplicated %s", "wakelock_acquire"));
    } else {
      Record(debug::AnchorType::kLpmWakelockAcquire, "wakelock_acquire");
      platform::wakelock::acquire_wake_lock(platform::wakelock::PARTIAL_WAKE_LOCK, kWakeLockName);
      lpm.wakelock_held = true;
    }
  }
  if (!WriteByte(lpm_fd, '1')) {
    int error = errno;
    LogPrintf(Priority::kError, kTag, "%s: Unable to wake up LPM:%s", __func__, Errno(error).c_str());
    Record(debug::AnchorType::kLpmWakeFailure,
           StringPrintf("%s: Unable to wake up LPM, %s (%d)", __func__, strerror(error), error));
    return false;
  }
  // Set only after the write succeeded, so a failed wake is attempted again by the next transmit.
  lpm.awake = true;
  if (lpm.timer_created && SetTimer(lpm.timer, kLpmPeriodNs) != 0) {
    LogPrintf(Priority::kError, kTag, "%s: cannot arm lpm_wake_timer", __func__);
    Record(debug::AnchorType::kLpmTimerFailure, StringPrintf("%s: cannot arm lpm_wake_timer", __func__));
  }
  return true;
}

// The timer thread calls this static function; the value carries the object that lpm_setup put
// into the timer's event.
void BtTolvProtocol::LpmWakeUpTimeout(sigval value) { static_cast<BtTolvProtocol*>(value.sival_ptr)->lpmWakeUpTimeout(); }

// Decides at each expiry whether the line may sleep. It runs on the timer thread and takes the
// same lock as LpmWakeUp, so a transmit either marks its activity before the check or finds the
// line asleep and wakes it again.
void BtTolvProtocol::lpmWakeUpTimeout() {
  LpmState& lpm = Lpm();
  std::lock_guard<std::recursive_mutex> lock(lpm.mutex);
  // Used since the last expiry: the flag is cleared and the repeating timer, left armed, checks
  // again one period later.
  if (lpm.activity) {
    lpm.activity = false;
    return;
  }
  if (lpm_fd < 0) return;  // torn down while this expiry waited for the lock
  Record(debug::AnchorType::kLpmWakeUpTimeout, "LpmWakeUpTimeout");
  if (WriteByte(lpm_fd, '0')) {
    // The next LpmWakeUp now writes '1' and arms the timer again, so the timer can be stopped
    // while the line sleeps.
    lpm.awake = false;
    if (lpm.timer_created) SetTimer(lpm.timer, 0);
    // Released after the line is asleep; until then the system must stay awake to finish the
    // write.
    wakelock_release();
    lpm.activity = false;
    return;
  }
  // After a failed write the line still counts as awake, and the timer and the wake lock are kept,
  // so the next expiry without activity tries again.
  int error = errno;
  // Logged as from LpmWakeUpTimeout, the timer's callback that calls this.
  LogPrintf(Priority::kError, kTag, "%s: Unable to suspend LPM:%s", "LpmWakeUpTimeout", Errno(error).c_str());
  Record(debug::AnchorType::kLpmWakeFailure,
         StringPrintf("%s: Unable to suspend LPM, %s (%d)", "LpmWakeUpTimeout", strerror(error), error));
}

}  // namespace corvane::hardware::bluetooth
