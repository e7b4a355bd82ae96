// hci/hci_tx.h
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

#include <atomic>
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

struct H4Packet {
  std::unique_ptr<uint8_t[]> data;  // the packet without the type byte
  size_t length = 0;
  uint8_t type = 0;
  bool needs_credit = false;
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

class HciTx {
 public:
  explicit HciTx(int fd);
  ~HciTx();
  HciTx(const HciTx&) = delete;
  HciTx& operator=(const HciTx&) = delete;

  // stop()
  //
  // Ends the thread: packets still queued are discarded, and a write waiting for a
  // full transport gives up. A thread that does not end, or a caller's write that
  // does not finish, within 100 ms is fatal (crash reason 0xA1): a write blocked in
  // the kernel. Calling it again does nothing.
  void stop();

  // Enqueue()
  //
  // Writes the packet, or queues a copy when others wait ahead of it or it needs a
  // credit that is not free. Dropped once stopping began; refused with a log line
  // when longer than kMaxHciPacketLength.
  void Enqueue(uint8_t type, const uint8_t* data, size_t length, bool needs_credit);

  // CreditRefresh()
  //
  // The controller accepts `credits` commands now (a count, not an increment).
  void CreditRefresh(uint8_t credits);

 private:
  void start();
  std::unique_ptr<H4Packet> getPacket();
  void txLoop();
  // Under the queue mutex: takes a command credit when the packet needs one; false
  // when none is free.
  bool takeCredit(bool needs_credit);
  void write(uint8_t type, const uint8_t* data, size_t length, bool needs_credit);
  void returnCredit();
  // Wakes the transmit thread when packets wait in the queues.
  void wakeForBacklog();
  void threadRoutine();

  std::thread _thread;
  std::mutex _queueMutex;
  std::condition_variable _queueCondition;
  std::atomic_bool _exit{false};
  H4PacketQueue _dataQueue;
  H4PacketQueue _commandQueue;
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
  bool _stopped = false;
};

}  // namespace corvane::hardware::bluetooth::hci
