/*
 * Cuts a byte stream into whole HCI packets in two steps: header bytes gather in _preamble until
 * the length field can be read, then the payload is copied behind them in _packet. A call stops at
 * the end of its step, so the caller passes the leftover bytes again. The type must not change
 * before the packet completes.
 */
#include "hcibridge/hci/hci_packetizer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane::hardware::bluetooth::hci {

size_t HeaderSize(HciPacketType type) {
  switch (type) {
    case HciPacketType::kCommand: return 3;
    case HciPacketType::kAclData: return 4;
    case HciPacketType::kScoData: return 3;
    case HciPacketType::kEvent: return 2;
    case HciPacketType::kIsoData: return 4;
    case HciPacketType::kUnknown: break;
  }
  return 0;
}

size_t PayloadLength(HciPacketType type, const uint8_t* header) {
  switch (type) {
    case HciPacketType::kCommand:
    case HciPacketType::kScoData: return header[2];
    case HciPacketType::kEvent: return header[1];
    case HciPacketType::kAclData: return static_cast<size_t>(header[2] | (header[3] << 8));
    // Bytes 0x05 0x40 read as 0x4005; the mask drops the top two bits, leaving 5.
    case HciPacketType::kIsoData: return static_cast<size_t>((header[2] | (header[3] << 8)) & 0x3FFF);
    case HciPacketType::kUnknown: break;
  }
  return 0;
}

HciPacketizer::HciPacketizer(std::function<void()> packet_ready) : _packetReady(std::move(packet_ready)) {}

size_t HciPacketizer::OnDataReady(HciPacketType type, const uint8_t* bytes, size_t length) {
  const size_t header_size = HeaderSize(type);
  if (header_size == 0) return 0;

  if (_state == State::kHeader) {
    size_t take = std::min<size_t>(header_size - _bytesRead, length);
    std::memcpy(_preamble + _bytesRead, bytes, take);
    _bytesRead += take;
    if (_bytesRead < header_size) return take;

    size_t payload = PayloadLength(type, _preamble);
    _packet.resize(header_size + payload);
    std::memcpy(_packet.data(), _preamble, header_size);
    _bytesRemaining = payload;
    // From here it counts payload bytes, as the offset behind the header.
    _bytesRead = 0;
    _state = State::kPayload;
    // A packet without payload is complete with its header; waiting for the next
    // read would hold it back until the controller happens to send more.
    if (payload == 0) completePacket();
    return take;
  }

  // With 6 bytes outstanding and 10 given, takes 6; the other 4 belong to the next packet.
  size_t take = static_cast<size_t>(std::min<uint64_t>(_bytesRemaining, length));
  std::memcpy(_packet.data() + header_size + _bytesRead, bytes, take);
  _bytesRemaining -= take;
  _bytesRead += take;
  if (_bytesRemaining == 0) completePacket();
  return take;
}

void HciPacketizer::completePacket() {
  // Runs before the state is reset, so the callback must not call OnDataReady() itself.
  _packetReady();
  _state = State::kHeader;
  _bytesRead = 0;
}

}  // namespace corvane::hardware::bluetooth::hci
