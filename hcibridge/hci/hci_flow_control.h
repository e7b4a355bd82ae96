// hcibridge/hci/hci_flow_control.h
//
// HciFlowControl: the transport object of one HCI connection. It is the H4 receive
// side; every complete event first updates the command credits, is then offered to
// the registered event watchers, and reaches the stack only when no watcher
// consumed it. It owns the transmit queue on the same descriptor.
//
// HciEventWatcher: how other components see controller events. A watcher names an
// event code and, for Command Complete (0x0E) and Command Status (0x0F), a command
// opcode (0 for any); returning true from OnEventReceive keeps the event from the
// stack.
//
// Example:
//   HciFlowControl flow(fd, to_stack_event, to_stack_acl, to_stack_sco, to_stack_iso);
//   flow.RegisterEventWatcher(&my_watcher);
//   flow.Send(HciPacketType::kCommand, reset, 3);  // waits for a command credit
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "hcibridge/hci/h4_protocol.h"
#include "hcibridge/hci/hci_event_codes.h"
#include "hcibridge/hci/hci_tx.h"

namespace corvane::hardware::bluetooth::hci {

// PacketText()
//
// The log form of a packet: the count in brackets, then the bytes in decimal.
//   PacketText({0x0E, 0x01, 0x05})  // "[3]{14, 1, 5}"
std::string PacketText(const uint8_t* data, size_t length);
std::string PacketText(const std::vector<uint8_t>& packet);

class HciEventWatcher {
 public:
  HciEventWatcher(std::string name, uint8_t event_code, uint16_t opcode)
      : _name(std::move(name)), _eventCode(event_code), _opcode(opcode) {}
  virtual ~HciEventWatcher() = default;

  // OnEventReceive()
  //
  // Sees one complete event packet; true keeps it from the stack. Runs on the
  // receive thread with the flow control's watchers mutex held, so it must not
  // register or unregister watchers.
  virtual bool OnEventReceive(const std::vector<uint8_t>& event) = 0;

  const std::string& name() const { return _name; }
  uint8_t event_code() const { return _eventCode; }
  uint16_t opcode() const { return _opcode; }

 private:
  std::string _name;
  uint8_t _eventCode;
  uint16_t _opcode;
};

// hci_event_extract_command_opcode()
//
// The command opcode of a Command Complete (at byte 3), Command Status (byte 4) or
// Loopback Command (byte 2) event; 0 for other events. An event too short to hold
// it is fatal (crash reason 0x82).
uint16_t hci_event_extract_command_opcode(const std::vector<uint8_t>& event);

class HciFlowControl : public H4Protocol {
 public:
  HciFlowControl(int fd, PacketReadyCallback on_event, PacketReadyCallback on_acl, PacketReadyCallback on_sco,
                 PacketReadyCallback on_iso);
  ~HciFlowControl() override;

  // Send() / SendNoAck()
  //
  // Queue a packet (without its type byte). Send() makes a command (type 0x01) wait
  // for a command credit; SendNoAck() never does. Both return what became of it:
  // a command refused by a full transmit queue is for its sender to be told of
  // (see QueueFullStatus()).
  Queued Send(HciPacketType type, const uint8_t* data, size_t length);
  Queued SendNoAck(HciPacketType type, const uint8_t* data, size_t length);

  // QueueFullStatus()
  //
  // The Command Status event with which the controller would refuse `command`
  // for want of room: status Memory Capacity Exceeded (0x07), the command
  // credits free now, and the command's opcode. The stack is given it for a
  // command of its own that a full transmit queue refused, so that it does not
  // wait for an answer that never comes.
  //   QueueFullStatus({0x03, 0x0C, 0x00}, 3)  // {0x0F, 0x04, 0x07, <credits>, 0x03, 0x0C}
  std::vector<uint8_t> QueueFullStatus(const uint8_t* command, size_t length);

  // The function that passes events to the stack (the constructor's on_event).
  const PacketReadyCallback& event_receiver() const { return _onEvent; }

  // TrackCommandOwners() / SendOwned()
  //
  // The stack and a service may send commands of one opcode, and the controller
  // answers them in the order they were sent. For a tracked opcode every command
  // sent is noted with its sender (null for Send(), `owner` for SendOwned()), and
  // each Command Complete of the opcode is matched to the oldest one (see
  // completion_owner()). SendOwned() tracks its opcode if it was not yet; a
  // command the transmit queue refuses is forgotten again.
  void TrackCommandOwners(uint16_t opcode);
  Queued SendOwned(HciEventWatcher* owner, const uint8_t* data, size_t length);

  // completion_owner()
  //
  // While watchers see a Command Complete: the watcher whose SendOwned() command it
  // answers, or null when it answers a command of the stack. Receive thread only.
  HciEventWatcher* completion_owner() const { return _completionOwner; }

  void RegisterEventWatcher(HciEventWatcher* watcher);
  void UnregisterEventWatcher(HciEventWatcher* watcher);

  // OnHciEventReady()
  //
  // The event path of one complete event; `deliver` passes it to the stack. A
  // malformed event is fatal (crash reason 0x82).
  void OnHciEventReady(const std::vector<uint8_t>& event, const PacketReadyCallback& deliver);

 private:
  void creditUpdate(const std::vector<uint8_t>& event);
  bool hciEventWatched(const std::vector<uint8_t>& event);

  void logWatched(const HciEventWatcher* watcher, uint8_t code, uint16_t opcode, size_t length, bool consumed);
  void logWatchedRepeats();

  void noteCompletionOwner(const std::vector<uint8_t>& event);
  void noteSentLocked(uint16_t opcode, HciEventWatcher* owner);
  // Forgets the newest command noted for `opcode` and `owner` (the transmit
  // queue refused it).
  void forgetSent(uint16_t opcode, HciEventWatcher* owner);

  PacketReadyCallback _onEvent;
  // Commands of opcodes with an owned command outstanding, in send order.
  struct SentCommand {
    uint16_t opcode;
    HciEventWatcher* owner;  // null: the stack's
  };
  // Held from noting a command to queueing it, so commands reach the transport in
  // the order they were noted; the owners' list itself has its own lock, which the
  // receive thread takes and which is never held while a packet is written.
  std::mutex _sendOrderMutex;
  std::mutex _ownersMutex;
  std::deque<SentCommand> _sentCommands;
  std::vector<uint16_t> _trackedOpcodes;
  HciEventWatcher* _completionOwner = nullptr;

  std::mutex _watchersMutex;
  std::list<HciEventWatcher*> _watchers;
  // The info line of a watched event is written for the first of a burst of alike
  // events (same code, opcode, watcher and outcome, each within a second of the
  // one before, as a controller's dump comes); the rest of the burst is counted
  // and summed up in one line when it ends. Under _watchersMutex.
  struct WatchedLine {
    const HciEventWatcher* watcher = nullptr;
    std::string name;
    uint8_t code = 0;
    uint16_t opcode = 0;
    bool consumed = false;
    std::chrono::steady_clock::time_point last;
    size_t repeats = 0;
  };
  WatchedLine _watchedLine;
  HciTx _tx;
};

}  // namespace corvane::hardware::bluetooth::hci
