#include "hcibridge/hci/hci_tx.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>

#include "hcibridge/bringup/bttolv_protocol.h"
#include "hcibridge/debug/debug_central.h"
#include "platform/base_utils/logging.h"
#include "platform/base_utils/stringprintf.h"

namespace corvane::hardware::bluetooth::hci {
namespace {

constexpr const char* kTag = "bthal.hci_tx";
// How long a write waits for a full transport to take bytes again.
constexpr int kWriteWaitMs = 1000;
// A writer blocked this long without progress is stuck in the kernel.
constexpr auto kStuckWrite = std::chrono::milliseconds(100);
// However the wait goes, a stop ends (fatally) after this: only a real hang takes it.
constexpr auto kStopHangGuard = std::chrono::seconds(10);
// How often a waiting stop looks at the writer.
constexpr auto kStopSampleInterval = std::chrono::milliseconds(10);
// Packets waiting ahead of a new one that make a backlog worth a warning.
constexpr size_t kBacklogWarning = 10;

using platform::base::LogPrintf;
using platform::log::Priority;
namespace debug = V1_1::tolvbtlinux::debug;

}  // namespace

void H4PacketQueue::insert(uint8_t type, const uint8_t* data, size_t length, bool needs_credit) {
  auto packet = std::make_unique<H4Packet>();
  packet->data = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
  if (length > 0) std::memcpy(packet->data.get(), data, length);
  packet->length = length;
  packet->type = type;
  packet->needs_credit = needs_credit;
  _packets.push_back(std::move(packet));
}

std::unique_ptr<H4Packet> H4PacketQueue::pop() {
  if (_packets.empty()) return nullptr;
  std::unique_ptr<H4Packet> packet = std::move(_packets.front());
  _packets.pop_front();
  return packet;
}

std::chrono::nanoseconds WriterStall::Add(const Sample& now) {
  const bool same_write = _sampled && now.writer != 0 && now.writer == _last.writer && now.progress == _last.progress;
  if (!same_write) {
    _blocked = std::chrono::nanoseconds(0);
  } else {
    std::chrono::nanoseconds stretch = now.wall - _last.wall;
    if (now.scheduled.count() >= 0 && _last.scheduled.count() >= 0) stretch -= now.scheduled - _last.scheduled;
    if (stretch.count() > 0) _blocked += stretch;
  }
  _sampled = true;
  _last = now;
  return _blocked;
}

std::chrono::nanoseconds ScheduledTime(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof(path), "/proc/self/task/%d/schedstat", static_cast<int>(tid));
  FILE* file = std::fopen(path, "re");
  if (file == nullptr) return std::chrono::nanoseconds(-1);
  // "<ns on a CPU> <ns runnable, waiting for a CPU> <time slices>"
  uint64_t running = 0;
  uint64_t waiting = 0;
  const int fields = std::fscanf(file, "%" SCNu64 " %" SCNu64, &running, &waiting);
  std::fclose(file);
  if (fields != 2) return std::chrono::nanoseconds(-1);
  return std::chrono::nanoseconds(static_cast<int64_t>(running + waiting));
}

HciTx::HciTx(int fd) : _fd(fd), _stopEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) { start(); }

HciTx::~HciTx() {
  stop();
  if (_stopEvent >= 0) close(_stopEvent);
}

void HciTx::start() {
  LogPrintf(Priority::kInfo, kTag, "%s: starting tx thread", __func__);
  try {
    _thread = std::thread([this] { threadRoutine(); });
  } catch (const std::system_error&) {
    debug::DebugCentral::Get().ReportBqrError(debug::BqrErrorCode::kHostTxThreadFail, "Unable to start TX thread");
  }
  std::unique_lock<std::mutex> lock(_queueMutex);
  _queueCondition.wait(lock, [this] { return _started; });
}

void HciTx::stop() {
  if (_stopped) return;
  _stopped = true;
  LogPrintf(Priority::kInfo, kTag, "%s: stopping tx thread", __func__);
  bool ended = false;
  {
    std::unique_lock<std::mutex> lock(_queueMutex);
    _exit = true;
    _queueCondition.notify_all();
    if (_stopEvent >= 0) eventfd_write(_stopEvent, 1);
    // The thread ends, and a caller's write in progress finishes. Only a writer
    // that is blocked without progress is stuck; one that waits for a CPU is not.
    const auto started = std::chrono::steady_clock::now();
    WriterStall stall;
    while (!(ended = _queueCondition.wait_for(lock, kStopSampleInterval, [this] { return _ended && !_writing; }))) {
      lock.unlock();
      WriterStall::Sample sample;
      sample.writer = _writer.load();
      sample.progress = _progress.load();
      if (sample.writer != 0) sample.scheduled = ScheduledTime(sample.writer);
      const auto now = std::chrono::steady_clock::now();
      sample.wall = now.time_since_epoch();
      const bool stuck = stall.Add(sample) >= kStuckWrite || now - started >= kStopHangGuard;
      lock.lock();
      if (stuck) {
        ended = _ended && !_writing;
        break;
      }
    }
  }
  if (ended) {
    if (_thread.joinable()) _thread.join();
    return;
  }
  debug::DebugCentral::Get().ReportBqrError(debug::BqrErrorCode::kHostTxThreadStuck, "Unable to stop TX thread");
}

Queued HciTx::Enqueue(uint8_t type, const uint8_t* data, size_t length, bool needs_credit) {
  if (_exit) return Queued::kDropped;
  if (length > kMaxHciPacketLength) {
    LogPrintf(Priority::kError, kTag, "%s: packet of %zu bytes (type %u) is longer than %zu bytes, dropped",
              __func__, length, type, kMaxHciPacketLength);
    return Queued::kRefusedLength;
  }
  size_t waiting;
  bool warn = false;
  {
    std::unique_lock<std::mutex> lock(_queueMutex);
    if (_exit) return Queued::kDropped;
    if (!_writing && !_rest && _dataQueue.empty() && _commandQueue.empty() && takeCredit(needs_credit)) {
      // Nothing waits ahead of it: written from here, without a copy or a hand-off
      // to the transmit thread, as far as the line takes it at once.
      _writing = true;
      lock.unlock();
      _writer = gettid();
      BtTolvProtocol::GetInstacne()->LpmWakeUp();
      int error = 0;
      bool stopping = false;
      const size_t written = writeFrom(type, data, length, 0, /*wait=*/false, error, stopping);
      _writer = 0;
      ++_progress;
      const bool full = written < length + 1 && error == 0 && !stopping;
      if (!full && written < length + 1 && !stopping) reportShortWrite(written, length + 1, error, needs_credit);
      lock.lock();
      if (full && !_exit) {
        // The line is full: the transmit thread writes the rest, first of all.
        _rest = std::make_unique<H4Packet>();
        _rest->data = std::make_unique<uint8_t[]>(length == 0 ? 1 : length);
        if (length > 0) std::memcpy(_rest->data.get(), data, length);
        _rest->length = length;
        _rest->type = type;
        _rest->needs_credit = needs_credit;
        _rest->sent = written;
      }
      _writing = false;
      // The rest of this packet, packets queued meanwhile, or a stop waiting for
      // this write.
      if (_rest || !_dataQueue.empty() || !_commandQueue.empty() || _exit) _queueCondition.notify_all();
      return Queued::kAccepted;
    }
    if (_queuedPackets >= kMaxQueuedPackets || length > kMaxQueuedBytes - _queuedBytes) {
      // Refused before anything is copied: the queue stays within its bounds
      // whatever the senders do. The first refusal of a full queue is logged.
      const size_t packets = _queuedPackets;
      const size_t bytes = _queuedBytes;
      const bool first = _refusedSinceFull < 0;
      ++_refusedSinceFull;
      lock.unlock();
      if (first) {
        LogPrintf(Priority::kError, kTag,
                  "%s: transmit queue full (%zu packets, %zu bytes waiting), packet of %zu bytes (type %u) refused",
                  __func__, packets, bytes, length, type);
      }
      return Queued::kRefusedFull;
    }
    waiting = _dataQueue.size();
    _dataQueue.insert(type, data, length, needs_credit);
    ++_queuedPackets;
    _queuedBytes += length;
    if (waiting == 0) _queueCondition.notify_all();
    // Once when the backlog reaches the mark, not for every packet that joins it;
    // again only after the queue has drained.
    if (waiting >= kBacklogWarning && !_backlogWarned) {
      _backlogWarned = true;
      warn = true;
    }
  }
  if (warn) {
    LogPrintf(Priority::kWarn, kTag, "%s: %d HCI packets waiting to be transmitted", __func__,
              static_cast<int>(waiting));
  }
  return Queued::kAccepted;
}

uint32_t HciTx::AvailableCredits() {
  std::lock_guard<std::mutex> lock(_creditMutex);
  return _granted - _sent;
}

void HciTx::unqueued(const H4Packet& packet) {
  --_queuedPackets;
  _queuedBytes -= packet.length;
}

void HciTx::logRefusedSummary(size_t refused) {
  // Logged as from Enqueue, whose refusals these are.
  LogPrintf(Priority::kWarn, kTag, "%s: %zu more packets were refused while the transmit queue was full", "Enqueue",
            refused);
}

bool HciTx::takeCredit(bool needs_credit) {
  if (!needs_credit) return true;
  std::lock_guard<std::mutex> credit_lock(_creditMutex);
  if (_sent >= _granted) return false;
  ++_sent;
  return true;
}

void HciTx::CreditRefresh(uint8_t credits) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(_creditMutex);
    uint32_t available = _granted - _sent;
    if (available < credits) {
      if (_granted == std::numeric_limits<uint32_t>::max() ||
          _sent > std::numeric_limits<uint32_t>::max() - credits) {
        _sent = 0;
        _granted = available;
      }
      _granted = _sent + credits;
      changed = true;
    }
  }
  if (changed) {
    wakeForBacklog();
    LogPrintf(Priority::kVerbose, kTag, "%s: %d", __func__, credits);
  }
}

void HciTx::wakeForBacklog() {
  // Only a queued packet waits for a credit: with nothing queued (the common case,
  // a credit coming back with each answer) the transmit thread is left asleep.
  std::lock_guard<std::mutex> lock(_queueMutex);
  if (!_commandQueue.empty() || !_dataQueue.empty()) _queueCondition.notify_all();
}

// The transmit thread's next packet, or null after a wake-up that found none
// (txLoop() asks again). Enqueue() appends every packet it does not write
// itself to the data queue, commands included, so the data queue holds them in
// the order they came. The thread takes, in this order:
// - nothing while a caller writes a packet of its own (`_writing`): what is
//   queued follows that packet, never overtakes it;
// - `_rest`, what the line did not take at once of a packet a caller began
//   writing (all of it when the line took nothing). What did go out is on the
//   line, so nothing may go between it and the rest; the caller has taken the
//   credit, if the packet needed one, and `sent` says where to go on;
// - the oldest command waiting for a credit, when one is free;
// - the head of the data queue. A command that needs a credit is handed over
//   to the command queue instead of being written (the loop then looks again):
//   there it waits for its credit behind the commands handed over before it,
//   so commands keep their order, while the data and credit-free commands
//   behind it in the data queue go on without waiting for the controller.
std::unique_ptr<H4Packet> HciTx::getPacket() {
  std::unique_lock<std::mutex> lock(_queueMutex);
  for (;;) {
    if (_writing) {
      // A caller is writing a packet: the ones queued behind it follow when it is done.
      if (!_exit) _queueCondition.wait(lock);
      return nullptr;
    }
    if (_rest) {
      _writing = true;
      return std::move(_rest);
    }
    if (!_commandQueue.empty() && takeCredit(true)) {
      _writing = true;
      std::unique_ptr<H4Packet> packet = _commandQueue.pop();
      unqueued(*packet);
      return packet;
    }
    if (!_dataQueue.empty()) {
      std::unique_ptr<H4Packet> packet = _dataQueue.pop();
      if (_dataQueue.empty()) _backlogWarned = false;
      if (packet->needs_credit) {
        // The hand-off: from here it waits for a credit (see above).
        _commandQueue.push(std::move(packet));
        continue;
      }
      _writing = true;
      unqueued(*packet);
      return packet;
    }
    if (!_exit) _queueCondition.wait(lock);
    return nullptr;
  }
}

void HciTx::txLoop() {
  while (!_exit) {
    std::unique_ptr<H4Packet> packet = getPacket();
    if (!packet) continue;
    size_t refused = 0;
    {
      // The queue has room again once it drained: the next full queue is logged anew.
      std::lock_guard<std::mutex> lock(_queueMutex);
      if (_queuedPackets == 0 && _refusedSinceFull >= 0) {
        refused = static_cast<size_t>(_refusedSinceFull);
        _refusedSinceFull = -1;
      }
    }
    if (refused > 0) logRefusedSummary(refused);
    send(packet->type, packet->data.get(), packet->length, packet->needs_credit, packet->sent);
    std::lock_guard<std::mutex> lock(_queueMutex);
    _writing = false;
  }
}

void HciTx::returnCredit() {
  {
    std::lock_guard<std::mutex> lock(_creditMutex);
    if (_sent > 0) --_sent;
  }
  wakeForBacklog();
}

void HciTx::send(uint8_t type, const uint8_t* data, size_t length, bool needs_credit, size_t from) {
  _writer = gettid();
  BtTolvProtocol::GetInstacne()->LpmWakeUp();
  write(type, data, length, needs_credit, from);
  _writer = 0;
  ++_progress;
}

size_t HciTx::writeFrom(uint8_t type, const uint8_t* data, size_t length, size_t from, bool wait, int& error,
                        bool& stopping) {
  const size_t total = length + 1;
  iovec parts[2] = {{&type, 1}, {const_cast<uint8_t*>(data), length}};
  iovec* next = parts;
  int count = 2;
  size_t written = 0;
  error = 0;
  stopping = false;
  // Skips what is already on the line.
  for (size_t skip = from; count > 0 && skip > 0;) {
    if (skip >= next->iov_len) {
      skip -= next->iov_len;
      written += next->iov_len;
      ++next;
      --count;
    } else {
      next->iov_base = static_cast<uint8_t*>(next->iov_base) + skip;
      next->iov_len -= skip;
      written += skip;
      skip = 0;
    }
  }

  while (written < total) {
    ssize_t n = writev(_fd, next, count);
    ++_progress;
    if (n > 0) {
      // A partial write on a full transport: go on with the rest of the packet.
      written += static_cast<size_t>(n);
      size_t skip = static_cast<size_t>(n);
      while (count > 0 && skip >= next->iov_len) {
        skip -= next->iov_len;
        ++next;
        --count;
      }
      if (count > 0) {
        next->iov_base = static_cast<uint8_t*>(next->iov_base) + skip;
        next->iov_len -= skip;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait) break;  // the line is full; error stays 0
      pollfd ready_fds[2] = {{_fd, POLLOUT, 0}, {_stopEvent, POLLIN, 0}};
      int ready;
      do {
        ready = poll(ready_fds, 2, kWriteWaitMs);
        ++_progress;
      } while (ready < 0 && errno == EINTR);
      if (ready > 0 && (ready_fds[1].revents & POLLIN) != 0) {
        // Closing: the line goes away, so the rest of this packet no longer matters.
        // Logged as from write, as every text of a packet's write is.
        LogPrintf(Priority::kInfo, kTag, "%s: stopping, %zu / %zu bytes written", "write", written, total);
        stopping = true;
        break;
      }
      if (ready > 0 && (ready_fds[0].revents & POLLOUT) != 0) continue;
      error = ready == 0 ? ETIMEDOUT : (ready < 0 ? errno : EIO);
      break;
    }
    error = n < 0 ? errno : EIO;
    break;
  }
  return written;
}

void HciTx::write(uint8_t type, const uint8_t* data, size_t length, bool needs_credit, size_t from) {
  int error = 0;
  bool stopping = false;
  const size_t written = writeFrom(type, data, length, from, /*wait=*/true, error, stopping);
  if (written == length + 1 || stopping) return;
  reportShortWrite(written, length + 1, error, needs_credit);
}

void HciTx::reportShortWrite(size_t written, size_t total, int error, bool needs_credit) {

  if (written == 0) {
    // Logged as from write, as every text of a packet's write is.
    LogPrintf(Priority::kError, kTag, "%s error writing to UART (%s)", "write", strerror(error));
    debug::DebugCentral::Get().UpdateRecord(
        debug::AnchorType::kWriteError,
        platform::base::StringPrintf("%s: error writing to UART (%s)", "write", strerror(error)));
    if (needs_credit) {
      // The controller never saw this command, so it will not answer it: the credit
      // it took is still the controller's to grant.
      LogPrintf(Priority::kError, kTag, "%s: command credit of the lost packet returned", "write");
      returnCredit();
    }
    return;
  }
  LogPrintf(Priority::kError, kTag, "%s: %zd / %zu bytes written - something went wrong...", "write",
            static_cast<ssize_t>(written), total);
  debug::DebugCentral::Get().ReportBqrError(
      debug::BqrErrorCode::kHosHcitH4TxError,
      "Host Hci H4 TX Error - " +
          platform::base::StringPrintf("%zd / %zu bytes written - something went wrong...",
                                       static_cast<ssize_t>(written), total));
}

void HciTx::threadRoutine() {
  LogPrintf(Priority::kInfo, kTag, "%s: started", __func__);
  {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _started = true;
    _queueCondition.notify_all();
  }
  txLoop();
  LogPrintf(Priority::kInfo, kTag, "%s: stopped", __func__);
  std::unique_lock<std::mutex> lock(_queueMutex);
  _dataQueue.clear();
  _commandQueue.clear();
  _queuedPackets = 0;
  _queuedBytes = 0;
  const int64_t refused = _refusedSinceFull;
  _refusedSinceFull = -1;
  _rest.reset();
  _ended = true;
  _queueCondition.notify_all();
  lock.unlock();
  if (refused > 0) logRefusedSummary(static_cast<size_t>(refused));
}

}  // namespace corvane::hardware::bluetooth::hci
