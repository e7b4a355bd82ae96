// hcibridge/hci/hci_tx.h
//
// HciTx: the transmit queue and thread of one HCI connection. Packets are written
// as H4 (type byte, then the packet) with one gathered write each, one packet at a
// time. A packet with nothing queued ahead of it (and, for a command that needs a
// credit, a credit free) is written at once by the caller; otherwise it is copied
// into the queue, which the transmit thread drains. Commands that need a command
// credit wait, in order, until the controller has granted one; data and
// credit-free commands never wait.
//
// Example:
//   HciTx tx(fd);                                   // thread started
//   tx.Enqueue(0x01, reset, 3, /*needs_credit=*/true);  // goes out: one credit at start
//   tx.Enqueue(0x01, read, 3, true);                // waits ...
//   tx.CreditRefresh(1);                            // ... until the controller grants one
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace corvane::hardware::bluetooth::hci {

// The largest HCI packet: an ACL header with a payload of 65,535 bytes.
inline constexpr size_t kMaxHciPacketLength = 4 + 65535;

// The packets that may wait in the transmit queue, and the bytes they may hold;
// a packet past either is refused. Ordinary traffic keeps a handful waiting
// (commands wait for the controller's credits, data only for the line), so these
// are reached only when the controller keeps a credit or stops reading while the
// senders go on.
inline constexpr size_t kMaxQueuedPackets = 1024;
inline constexpr size_t kMaxQueuedBytes = 1024 * 1024;

// What became of a packet handed to HciTx::Enqueue().
enum class Queued {
  kAccepted,        // written, or queued to be
  kRefusedFull,     // the queue holds kMaxQueuedPackets or kMaxQueuedBytes already
  kRefusedLength,   // longer than kMaxHciPacketLength, or a command without its opcode
  kDropped,         // stopping began
};

struct H4Packet {
  std::unique_ptr<uint8_t[]> data;  // the packet without the type byte
  size_t length = 0;
  uint8_t type = 0;
  bool needs_credit = false;
  // Bytes of the packet (its type byte first) already on the line: a caller's
  // write that found the line full leaves the rest to the transmit thread.
  size_t sent = 0;
};

class H4PacketQueue {
 public:
  void insert(uint8_t type, const uint8_t* data, size_t length, bool needs_credit);
  void push(std::unique_ptr<H4Packet> packet) { _packets.push_back(std::move(packet)); }
  std::unique_ptr<H4Packet> pop();
  bool empty() const { return _packets.empty(); }
  size_t size() const { return _packets.size(); }
  void clear() { _packets.clear(); }

 private:
  std::deque<std::unique_ptr<H4Packet>> _packets;
};

// WriterStall
//
// How long the writer of a packet has been blocked without progress, from samples
// taken while stop() waits for it. Only time the writer spent neither on a CPU nor
// waiting for one counts: on a busy machine a writer that is merely slow to be
// scheduled is not stuck, one asleep in a write the transport never takes is.
// Progress (a write call returning), another writer or none resets it.
class WriterStall {
 public:
  struct Sample {
    pid_t writer = 0;                        // thread writing a packet; 0 for none
    uint64_t progress = 0;                   // the writers' progress count
    std::chrono::nanoseconds wall{0};        // steady clock
    std::chrono::nanoseconds scheduled{-1};  // writer's time on and waiting for a CPU; negative when unknown
  };

  // Adds the stretch since the previous sample; returns the time blocked so far.
  std::chrono::nanoseconds Add(const Sample& now);

 private:
  bool _sampled = false;
  Sample _last;
  std::chrono::nanoseconds _blocked{0};
};

// The time thread `tid` of this process spent on a CPU plus the time it spent
// runnable waiting for one; negative when the kernel does not tell.
std::chrono::nanoseconds ScheduledTime(pid_t tid);

class HciTx {
 public:
  explicit HciTx(int fd);
  ~HciTx();
  HciTx(const HciTx&) = delete;
  HciTx& operator=(const HciTx&) = delete;

  // stop()
  //
  // Ends the thread: packets still queued are discarded, and a write waiting for a
  // full transport gives up. A write (or controller wake-up) of the thread or of a
  // caller that stays blocked for 100 ms without progress is fatal (crash reason
  // 0xA1): a write blocked in the kernel. Time the writer is runnable but waits for
  // a CPU does not count, so a busy machine alone never makes it fatal; a stop
  // that has not finished after 10 s is fatal all the same. Calling it again does
  // nothing.
  void stop();

  // Enqueue()
  //
  // Writes the packet, or queues a copy when others wait ahead of it or it needs a
  // credit that is not free. The caller's own write takes only what the line
  // accepts at once (the transport is non-blocking): when the line is full the
  // rest of the packet goes to the transmit thread, ahead of everything queued,
  // so a caller never waits for the controller to read. Dropped once stopping
  // began; refused with a log line when longer than kMaxHciPacketLength. A packet
  // that finds 10 waiting ahead of it logs a warning, once per backlog: the next
  // only after the queue drained. A packet that would be queued past
  // kMaxQueuedPackets or kMaxQueuedBytes is refused: the first refusal of a
  // backlog is logged, and how many followed it when the queue has drained.
  Queued Enqueue(uint8_t type, const uint8_t* data, size_t length, bool needs_credit);

  // CreditRefresh()
  //
  // The controller accepts `credits` commands now (a count, not an increment).
  void CreditRefresh(uint8_t credits);

  // The command credits free now.
  uint32_t AvailableCredits();

 private:
  void start();
  std::unique_ptr<H4Packet> getPacket();
  void txLoop();
  // Under the queue mutex: takes a command credit when the packet needs one; false
  // when none is free.
  bool takeCredit(bool needs_credit);
  // Writes the packet from byte `from` on (its type byte is byte 0); with `wait`,
  // waits for a full transport, else stops where the line is full. Returns the
  // bytes of the packet on the line in all; sets `error` (0 when the line was only
  // full) and `stopping` (stop() began while it waited).
  size_t writeFrom(uint8_t type, const uint8_t* data, size_t length, size_t from, bool wait, int& error,
                   bool& stopping);
  // Writes the rest of the packet, waiting for the line, and reports what failed.
  void write(uint8_t type, const uint8_t* data, size_t length, bool needs_credit, size_t from);
  // Logs and records a packet that did not reach the line whole.
  void reportShortWrite(size_t written, size_t total, int error, bool needs_credit);
  // Wakes the controller and writes the packet, marked as the writer in progress.
  void send(uint8_t type, const uint8_t* data, size_t length, bool needs_credit, size_t from = 0);
  void returnCredit();
  // Wakes the transmit thread when packets wait in the queues.
  void wakeForBacklog();
  // Under the queue mutex: a packet taken out of the queues to be written.
  void unqueued(const H4Packet& packet);
  // Logs how many packets the last full queue refused after its first, once it drained.
  void logRefusedSummary(size_t refused);
  void threadRoutine();

  std::thread _thread;
  std::mutex _queueMutex;
  std::condition_variable _queueCondition;
  std::atomic_bool _exit{false};
  H4PacketQueue _dataQueue;
  H4PacketQueue _commandQueue;
  // Under the queue mutex: the rest of a packet a caller began, which the line
  // did not take at once; it goes out before anything else (its credit, if it
  // needed one, is already taken).
  std::unique_ptr<H4Packet> _rest;
  std::mutex _creditMutex;
  uint32_t _sent = 0;
  uint32_t _granted = 1;
  int _fd;
  // Readable once stop() began: a write waiting for a full transport gives up.
  int _stopEvent = -1;
  // Under the queue mutex: the thread has started (start() waits for it) and has
  // ended (stop() waits for it, at most 100 ms).
  bool _started = false;
  bool _ended = false;
  // Under the queue mutex: a packet is being written (by a caller or the thread);
  // the next waits until it is done, so packets never interleave or overtake.
  bool _writing = false;
  // Under the queue mutex: the backlog warning was given; cleared when the data
  // queue drains.
  bool _backlogWarned = false;
  // Under the queue mutex: what the two queues hold, and the refusals of a full
  // queue since its first (-1: none since the queue last drained).
  size_t _queuedPackets = 0;
  size_t _queuedBytes = 0;
  int64_t _refusedSinceFull = -1;
  bool _stopped = false;
  // The thread in send() (0 for none), and a count that grows with every write
  // call that returns: what stop() watches to tell a stuck writer from a slow one.
  std::atomic<pid_t> _writer{0};
  std::atomic<uint64_t> _progress{0};
};

}  // namespace corvane::hardware::bluetooth::hci
