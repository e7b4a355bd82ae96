// hcibridge/hci/hci_packetizer.h
//
// HciPacketType: the H4 packet-type bytes. HciPacketizer: rebuilds one HCI packet of
// a known type from a byte stream that may be cut anywhere.
//
// Example (an event 0x0E 0x01 0x05 arriving in two reads):
//   HciPacketizer p([&] { Use(p.GetPacket()); });
//   p.OnDataReady(HciPacketType::kEvent, bytes, 1);      // 1: header incomplete
//   p.OnDataReady(HciPacketType::kEvent, bytes + 1, 2);  // 1 (header) then 1 (payload): Use()
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace corvane::hardware::bluetooth::hci {

enum class HciPacketType : uint8_t {
  kUnknown = 0x00,  // no packet in progress
  kCommand = 0x01,
  kAclData = 0x02,
  kScoData = 0x03,
  kEvent = 0x04,
  kIsoData = 0x05,
};

// HeaderSize()
//
// Header bytes of a packet of `type` (0 for an unknown type).
size_t HeaderSize(HciPacketType type);

// PayloadLength()
//
// The payload length declared by a complete header of `type`: one byte for
// command, SCO and event; 16 bits little-endian for ACL; the low 14 bits of the
// 16-bit field for ISO.
size_t PayloadLength(HciPacketType type, const uint8_t* header);

class HciPacketizer {
 public:
  explicit HciPacketizer(std::function<void()> packet_ready);

  // OnDataReady()
  //
  // Consumes up to `length` bytes of the packet of `type` in progress and returns
  // how many it took. When the packet completes (also at once when its header
  // announces an empty payload) the packet-ready function runs before it returns.
  size_t OnDataReady(HciPacketType type, const uint8_t* bytes, size_t length);

  // GetPacket()
  //
  // Header and payload of the packet in progress; complete inside packet-ready.
  const std::vector<uint8_t>& GetPacket() const { return _packet; }

 private:
  enum class State { kHeader, kPayload };

  void completePacket();

  State _state = State::kHeader;
  uint8_t _preamble[4] = {};
  std::vector<uint8_t> _packet;
  uint64_t _bytesRemaining = 0;
  uint64_t _bytesRead = 0;
  std::function<void()> _packetReady;
};

}  // namespace corvane::hardware::bluetooth::hci
