/*
 * Turns the byte stream of the transport descriptor into typed packets. OnDataReady() does one
 * read, ProcessBytes() alternates between taking a type byte and feeding the packetizer, and the
 * packetizer calls back OnPacketReady() when a packet is whole. The current type is kept between
 * reads, so a packet may be split anywhere.
 */
#include "hcibridge/hci/h4_protocol.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "hcibridge/bringup/bttolv_protocol.h"
#include "hcibridge/debug/debug_central.h"
#include "platform/base_utils/logging.h"
#include "platform/base_utils/stringprintf.h"

namespace corvane::hardware::bluetooth::hci {
namespace {

constexpr const char* kTag = "bthal.hci_h4";
constexpr size_t kReadSize = 65536;

// Atomic because a test may set the pause while the reading thread loads it.
std::atomic<int64_t>& ReadErrorPauseMs() {
  static std::atomic<int64_t> pause_ms{5000};
  return pause_ms;
}

using platform::base::LogPrintf;
using platform::log::Priority;
namespace debug = V1_1::tolvbtlinux::debug;

void PauseAfterReadError() { std::this_thread::sleep_for(std::chrono::milliseconds(ReadErrorPauseMs().load())); }

}  // namespace

H4Protocol::H4Protocol(PacketReadyCallback on_event, PacketReadyCallback on_acl, PacketReadyCallback on_sco,
                       PacketReadyCallback on_iso)
    : _onEvent(std::move(on_event)),
      _onAcl(std::move(on_acl)),
      _onSco(std::move(on_sco)),
      _onIso(std::move(on_iso)),
      _packetizer([this] { OnPacketReady(); }),
      _readBuffer(kReadSize) {}

void H4Protocol::SetReadErrorPauseForTesting(std::chrono::milliseconds pause) { ReadErrorPauseMs() = pause.count(); }

void H4Protocol::OnDataReady(int fd) {
  ssize_t bytes_read;
  do {
    bytes_read = read(fd, _readBuffer.data(), _readBuffer.size());
  } while (bytes_read < 0 && errno == EINTR);

  if (bytes_read == 0) {
    LogPrintf(Priority::kError, kTag, "%s: Unexpected EOF reading the packet type!", __func__);
    debug::DebugCentral::Get().UpdateRecord(
        debug::AnchorType::kReadError,
        platform::base::StringPrintf("%s: Unexpected EOF reading the packet type!", __func__));
    // A descriptor at end of stream stays readable, so without the pause a polling caller would
    // come straight back and flood the log.
    PauseAfterReadError();
    return;
  }
  if (bytes_read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // nothing there after all
  if (bytes_read < 0) {
    // Saved at once, because the calls below may overwrite errno.
    int error = errno;
    BtTolvProtocol* bringup = BtTolvProtocol::GetInstacne();
    // Either condition means the transport is not up, so a failed read is tolerated; with both in
    // place the error is fatal.
    if (bringup->flow_control == nullptr || bringup->userial_fd < 0) {
      LogPrintf(Priority::kError, kTag, "%s: read failed (%s), not ready to read!", __func__, strerror(error));
      debug::DebugCentral::Get().UpdateRecord(
          debug::AnchorType::kReadError,
          platform::base::StringPrintf("%s: read failed (%s), not reay to read!", __func__, strerror(error)));
      PauseAfterReadError();
      return;
    }
    BASE_LOG_TAG(FATAL, kTag) << "OnDataReady: Read packet type error: " << strerror(error);
  }
  ProcessBytes(_readBuffer.data(), static_cast<size_t>(bytes_read));
}

void H4Protocol::ProcessBytes(const uint8_t* data, size_t length) {
  size_t offset = 0;
  while (offset < length) {
    if (_packetType == HciPacketType::kUnknown) {
      uint8_t type = data[offset];
      // 0x01, a command, is refused too, since commands go from host to controller.
      if (type < 0x02 || type > 0x05) {
        // Logged as from OnDataReady, which reads the bytes.
        LogPrintf(Priority::kError, kTag, "%s: Unimplemented packet type %d", "OnDataReady", type);
        size_t remaining = length - offset;
        uint8_t shown[6] = {};
        // Copies at most six bytes and leaves the rest zero: with two bytes left, the text shows
        // them and four times 00.
        std::memcpy(shown, data + offset, remaining < 6 ? remaining : 6);
        std::string text = platform::base::StringPrintf(
            "Host Received Unimplemented Packet Type: %d, bytes_read: %zd, packet: %02x, %02x, %02x, %02x, %02x, "
            "%02x",
            type, static_cast<ssize_t>(remaining), shown[0], shown[1], shown[2], shown[3], shown[4], shown[5]);
        BtTolvProtocol::GetInstacne()->Shutdown();
        debug::DebugCentral::Get().ReportBqrError(debug::BqrErrorCode::kHostUnimplementedPacketType, text);
      }
      _packetType = static_cast<HciPacketType>(type);
      ++offset;
      continue;
    }
    // Advances by what the packetizer took. If a read ends after 04 0E, the type stays kEvent and
    // the next call continues the same packet; bytes beyond a finished packet stay for the loop,
    // which reads the next one as a type.
    offset += _packetizer.OnDataReady(_packetType, data + offset, length - offset);
  }
}

void H4Protocol::OnPacketReady() {
  const std::vector<uint8_t>& packet = _packetizer.GetPacket();
  switch (_packetType) {
    case HciPacketType::kAclData: _onAcl(packet); break;
    case HciPacketType::kScoData: _onSco(packet); break;
    case HciPacketType::kEvent: _onEvent(packet); break;
    case HciPacketType::kIsoData: _onIso(packet); break;
    default:
      BASE_LOG_TAG(FATAL, kTag) << "OnPacketReady: Unimplemented packet type " << static_cast<int>(_packetType);
  }
  // Makes ProcessBytes() take the following byte as a type. It comes after the receiver has run,
  // because the switch needs the old value.
  _packetType = HciPacketType::kUnknown;
}

}  // namespace corvane::hardware::bluetooth::hci
