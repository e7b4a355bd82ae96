/*
 * Sends HCI packets through a transmit queue and sorts incoming events between the stack and
 * registered watchers. For tracked opcodes it keeps a list of sent commands with their owners, in
 * send order; a Command Complete takes the oldest entry of its opcode, which tells whose answer it
 * is. An incoming event first refreshes the credits, then has its owner looked up, then visits the
 * watchers, and reaches the stack if none of them consumed it. Separate mutexes guard the send
 * order, the owner list and the watchers.
 */
#include "hcibridge/hci/hci_flow_control.h"

#include <algorithm>
#include <utility>

#include "hcibridge/debug/debug_central.h"
#include "platform/base_utils/logging.h"

namespace corvane::hardware::bluetooth::hci {
namespace {

constexpr const char* kTag = "bthal.flowcontrol";
constexpr size_t kMaxTrackedCommands = 256;
// The error code of a command refused for want of room.
constexpr uint8_t kMemoryCapacityExceeded = 0x07;

using platform::base::IsLoggable;
using platform::base::LogPrintf;
using platform::log::Priority;
namespace debug = V1_1::tolvbtlinux::debug;

// Loopback events carry an opcode too but are left out, so the opcode filter and the
// missing-credit error do not apply to them.
bool IsCommandEvent(uint8_t code) { return code == kCommandComplete || code == kCommandStatus; }

}  // namespace

// Prints the length and the bytes in decimal: 0E 04 gives "[2]{14, 4}", and an empty packet
// "[0]{}".
std::string PacketText(const uint8_t* data, size_t length) {
  std::string text = "[" + std::to_string(length) + "]{";
  for (size_t i = 0; i < length; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(data[i]);
  }
  text += "}";
  return text;
}

std::string PacketText(const std::vector<uint8_t>& packet) { return PacketText(packet.data(), packet.size()); }

// Finds the opcode by event type and joins it low byte first: 0E 04 05 3F 0C 00 has it at offset
// 3, giving 0x0C3F. Empty events and other types give 0.
uint16_t hci_event_extract_command_opcode(const std::vector<uint8_t>& event) {
  if (event.empty()) return 0;
  size_t offset;
  switch (event[0]) {
    case kCommandComplete: offset = 3; break;
    case kCommandStatus: offset = 4; break;
    case kLoopbackCommand: offset = 2; break;
    default: return 0;
  }
  // Both opcode bytes must be present: at least 5 bytes for a Command Complete, 6 for a Command
  // Status and 4 for a loopback.
  if (event.size() < offset + 2) {
    debug::DebugCentral::Get().ReportBqrError(debug::BqrErrorCode::kHostInvalidHciEvent,
                                              "Invalid HCI event: " + PacketText(event));
  }
  return static_cast<uint16_t>(event[offset] | (event[offset + 1] << 8));
}

HciFlowControl::HciFlowControl(int fd, PacketReadyCallback on_event, PacketReadyCallback on_acl,
                               PacketReadyCallback on_sco, PacketReadyCallback on_iso)
    : H4Protocol([this](const std::vector<uint8_t>& packet) { OnHciEventReady(packet, _onEvent); },
                 std::move(on_acl), std::move(on_sco), std::move(on_iso)),
      _onEvent(std::move(on_event)),
      _tx(fd) {}

HciFlowControl::~HciFlowControl() {
  std::lock_guard<std::mutex> lock(_watchersMutex);
  // Repeats still being counted would otherwise never be logged.
  logWatchedRepeats();
}

Queued HciFlowControl::Send(HciPacketType type, const uint8_t* data, size_t length) {
  if (type != HciPacketType::kCommand || length < 2) {
    // With fewer than two bytes there is no opcode to track, so such a command goes straight to
    // the queue, like data packets.
    return _tx.Enqueue(static_cast<uint8_t>(type), data, length, type == HciPacketType::kCommand);
  }
  const uint16_t opcode = static_cast<uint16_t>(data[0] | (data[1] << 8));
  // Held over both the note and the enqueue, so that two sending threads cannot put their commands
  // in the queue in one order and in the owner list in the other.
  std::lock_guard<std::mutex> order(_sendOrderMutex);
  bool tracked;
  {
    std::lock_guard<std::mutex> lock(_ownersMutex);
    tracked = std::find(_trackedOpcodes.begin(), _trackedOpcodes.end(), opcode) != _trackedOpcodes.end();
    // A null owner stands for the stack. The entry is made before the enqueue, because the answer
    // may arrive on the reading thread before Enqueue() returns.
    if (tracked) noteSentLocked(opcode, nullptr);
  }
  const Queued queued = _tx.Enqueue(static_cast<uint8_t>(type), data, length, true);
  if (tracked && queued != Queued::kAccepted) forgetSent(opcode, nullptr);
  return queued;
}

Queued HciFlowControl::SendNoAck(HciPacketType type, const uint8_t* data, size_t length) {
  return _tx.Enqueue(static_cast<uint8_t>(type), data, length, false);
}

std::vector<uint8_t> HciFlowControl::QueueFullStatus(const uint8_t* command, size_t length) {
  // The credit field is one byte, so a larger count is capped: 300 is reported as 255.
  const uint8_t credits = static_cast<uint8_t>(std::min<uint32_t>(_tx.AvailableCredits(), 255));
  // A Command Status with four parameter bytes: status, credits and the refused command's opcode.
  // Missing opcode bytes become 0.
  return {kCommandStatus, 0x04,         kMemoryCapacityExceeded, credits, length > 0 ? command[0] : uint8_t{0},
          length > 1 ? command[1] : uint8_t{0}};
}

// Adding an opcode twice has no effect. Commands sent earlier with it have no entry, so tracking
// must start before the first send whose answer has to be told apart.
void HciFlowControl::TrackCommandOwners(uint16_t opcode) {
  std::lock_guard<std::mutex> lock(_ownersMutex);
  if (std::find(_trackedOpcodes.begin(), _trackedOpcodes.end(), opcode) == _trackedOpcodes.end()) {
    _trackedOpcodes.push_back(opcode);
  }
}

Queued HciFlowControl::SendOwned(HciEventWatcher* owner, const uint8_t* data, size_t length) {
  if (length < 2) return Queued::kRefusedLength;
  const uint16_t opcode = static_cast<uint16_t>(data[0] | (data[1] << 8));
  // From here on the stack's own sends of this opcode are recorded as well, which keeps the
  // matching by order right.
  TrackCommandOwners(opcode);
  std::lock_guard<std::mutex> order(_sendOrderMutex);
  {
    std::lock_guard<std::mutex> lock(_ownersMutex);
    noteSentLocked(opcode, owner);
  }
  const Queued queued = _tx.Enqueue(static_cast<uint8_t>(HciPacketType::kCommand), data, length, true);
  if (queued != Queued::kAccepted) forgetSent(opcode, owner);
  return queued;
}

void HciFlowControl::forgetSent(uint16_t opcode, HciEventWatcher* owner) {
  std::lock_guard<std::mutex> lock(_ownersMutex);
  // Searches from the newest entry, since the refused command was noted last; an older one with
  // the same opcode and owner may still await its answer.
  for (auto it = _sentCommands.rbegin(); it != _sentCommands.rend(); ++it) {
    if (it->opcode == opcode && it->owner == owner) {
      // A reverse iterator's base() points one element past it, so the next one's base() is the
      // matched element itself.
      _sentCommands.erase(std::next(it).base());
      return;
    }
  }
}

// The caller holds _ownersMutex. At 256 entries the oldest is dropped, and a late answer to it
// would then match a younger entry of that opcode or none.
void HciFlowControl::noteSentLocked(uint16_t opcode, HciEventWatcher* owner) {
  // A controller that stopped answering must not make the list grow without end.
  if (_sentCommands.size() >= kMaxTrackedCommands) {
    // The text names SendOwned, whichever of the senders called.
    LogPrintf(Priority::kWarn, kTag, "%s: %zu commands unanswered, forgetting the oldest", "SendOwned",
              _sentCommands.size());
    _sentCommands.pop_front();
  }
  _sentCommands.push_back({opcode, owner});
}

void HciFlowControl::noteCompletionOwner(const std::vector<uint8_t>& event) {
  // Null covers both the stack's commands and answers with no recorded command.
  _completionOwner = nullptr;
  if (event[0] != kCommandComplete) return;
  const uint16_t opcode = hci_event_extract_command_opcode(event);
  std::lock_guard<std::mutex> lock(_ownersMutex);
  // Takes the oldest match. With the stack's and then a service's 0xFF00 outstanding, the first
  // answer yields null and the second the service.
  for (auto it = _sentCommands.begin(); it != _sentCommands.end(); ++it) {
    if (it->opcode == opcode) {
      _completionOwner = it->owner;
      _sentCommands.erase(it);
      return;
    }
  }
}

void HciFlowControl::RegisterEventWatcher(HciEventWatcher* watcher) {
  std::lock_guard<std::mutex> lock(_watchersMutex);
  // A second registration is ignored, so a watcher gets an event once.
  if (std::find(_watchers.begin(), _watchers.end(), watcher) == _watchers.end()) _watchers.push_back(watcher);
}

void HciFlowControl::UnregisterEventWatcher(HciEventWatcher* watcher) {
  {
    std::lock_guard<std::mutex> lock(_watchersMutex);
    _watchers.remove(watcher);
  }
  std::lock_guard<std::mutex> lock(_ownersMutex);
  // The entries stay in the list with no owner. Erasing them would shift the later answers of the
  // same opcode to the wrong sender.
  for (SentCommand& sent : _sentCommands) {
    if (sent.owner == watcher) sent.owner = nullptr;  // its answers go to the stack now
  }
}

void HciFlowControl::OnHciEventReady(const std::vector<uint8_t>& event, const PacketReadyCallback& deliver) {
  // Byte 1 counts the bytes after the two-byte header: 0E 04 05 3F 0C 00 has 4 + 2 = 6 bytes and
  // passes.
  if (event.size() < 2 || static_cast<size_t>(event[1]) + 2 != event.size()) {
    debug::DebugCentral::Get().ReportBqrError(debug::BqrErrorCode::kHostInvalidHciEvent,
                                              "Invalid / un-reassembled HCI event: " + PacketText(event));
  }
  creditUpdate(event);
  noteCompletionOwner(event);
  bool watched = hciEventWatched(event);
  // The owner is valid just while the watchers run, so it cannot leak into the next event.
  _completionOwner = nullptr;
  if (!watched) {
    deliver(event);
  } else if (IsLoggable(Priority::kDebug, kTag)) {
    LogPrintf(Priority::kDebug, kTag, "%s: HCI Event <%s> handled", __func__, PacketText(event).c_str());
  }
}

void HciFlowControl::creditUpdate(const std::vector<uint8_t>& event) {
  uint8_t code = event[0];
  uint16_t opcode = hci_event_extract_command_opcode(event);
  uint8_t credits = 0;
  if (code == kCommandComplete) {
    credits = event[2];
  } else if (code == kCommandStatus) {
    credits = event[3];
  } else if (code == kLoopbackCommand) {
    credits = 1;
  }
  if (IsLoggable(Priority::kVerbose, kTag)) {
    LogPrintf(Priority::kVerbose, kTag, "%s: HCI Event %#hx Opcode %#x credits %d <%s>", __func__,
              static_cast<unsigned short>(code), opcode, credits, PacketText(event).c_str());
  }
  // A count of 0 in a command event is logged as an error; for events that carry no credits it is
  // normal and passes silently.
  if (credits != 0) {
    _tx.CreditRefresh(credits);
  } else if (IsCommandEvent(code)) {
    LogPrintf(Priority::kError, kTag, "%s: No credit received HCI Event 0x%02x Opcode 0x%04x", __func__, code,
              opcode);
  }
}

bool HciFlowControl::hciEventWatched(const std::vector<uint8_t>& event) {
  uint8_t code = event[0];
  uint16_t opcode = hci_event_extract_command_opcode(event);
  // Held while the watchers run, so OnEventReceive() must not register or unregister a watcher
  // here: that would lock the same mutex again.
  std::lock_guard<std::mutex> lock(_watchersMutex);
  bool handled = false;
  for (HciEventWatcher* watcher : _watchers) {
    if (watcher->event_code() != code) continue;
    // An opcode of 0 in the watcher means any opcode, and the filter applies to Command Complete
    // and Command Status alone.
    if (IsCommandEvent(code) && watcher->opcode() != 0 && watcher->opcode() != opcode) continue;
    bool consumed = watcher->OnEventReceive(event);
    // The loop goes on after a watcher consumed the event, so later matching watchers see it too.
    handled = handled || consumed;
    logWatched(watcher, code, opcode, event.size(), consumed);
  }
  if (IsLoggable(Priority::kVerbose, kTag)) {
    LogPrintf(Priority::kVerbose, kTag, "%s: HCI Event 0x%02x Opcode 0x%04x %s <%s>", __func__, code,
              opcode, handled ? "handled" : "unhandled", PacketText(event).c_str());
  }
  return handled;
}

// Folds runs of equal lines; the caller holds _watchersMutex. Five equal events, each less than a
// second after the one before, give one line at once and "4 more times" when a different line
// follows or the object is destroyed.
void HciFlowControl::logWatched(const HciEventWatcher* watcher, uint8_t code, uint16_t opcode, size_t length,
                                bool consumed) {
  constexpr auto kBurstGap = std::chrono::seconds(1);
  const auto now = std::chrono::steady_clock::now();
  WatchedLine& line = _watchedLine;
  if (line.watcher == watcher && line.name == watcher->name() && line.code == code && line.opcode == opcode &&
      line.consumed == consumed && now - line.last < kBurstGap) {
    ++line.repeats;
    // The gap is measured from the latest repeat, so a steady run may last far longer than a
    // second and still be folded.
    line.last = now;
    return;
  }
  logWatchedRepeats();
  // Logged as from hciEventWatched, whose event this is.
  LogPrintf(Priority::kInfo, kTag, "%s: HCI Event 0x%02x Opcode 0x%04x Length %zu%s%s", "hciEventWatched", code,
            opcode, length, consumed ? " handled by " : " unhandled by ", watcher->name().c_str());
  line = {watcher, watcher->name(), code, opcode, consumed, now, 0};
}

void HciFlowControl::logWatchedRepeats() {
  WatchedLine& line = _watchedLine;
  if (line.repeats == 0) return;
  // Logged as from hciEventWatched, whose events these are.
  LogPrintf(Priority::kInfo, kTag, "%s: HCI Event 0x%02x Opcode 0x%04x%s%s %zu more times", "hciEventWatched",
            line.code, line.opcode, line.consumed ? " handled by " : " unhandled by ", line.name.c_str(),
            line.repeats);
  // Reset so that a second flush does not log the same count again.
  line.repeats = 0;
}

}  // namespace corvane::hardware::bluetooth::hci
