// hcibridge/hci/h4_protocol.h
//
// H4Protocol: the receive side of the H4 transport. It reads what the transport
// descriptor has, takes each packet-type byte, feeds the following bytes to the
// packetizer and hands every complete packet to the receiver of its type. Commands
// (type 0x01) and unknown types from the controller end the process (crash reason
// 0x83) after the controller is shut down.
//
// Example:
//   H4Protocol h4(on_event, on_acl, on_sco, on_iso);
//   watcher.WatchFdForNonBlockingReads(fd, [&](int fd) { h4.OnDataReady(fd); });
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "hcibridge/hci/hci_packetizer.h"

namespace corvane::hardware::bluetooth::hci {

using PacketReadyCallback = std::function<void(const std::vector<uint8_t>&)>;

class H4Protocol {
 public:
  H4Protocol(PacketReadyCallback on_event, PacketReadyCallback on_acl, PacketReadyCallback on_sco,
             PacketReadyCallback on_iso);
  virtual ~H4Protocol() = default;
  H4Protocol(const H4Protocol&) = delete;
  H4Protocol& operator=(const H4Protocol&) = delete;

  // OnDataReady()
  //
  // One read of up to 64 KiB from `fd`, then ProcessBytes(). End of stream, and a
  // read error while the transport is being closed, are logged, recorded and
  // followed by a pause (5 s) on the calling thread; any other read error is fatal.
  void OnDataReady(int fd);

  // ProcessBytes()
  //
  // Walks bytes already read: type bytes and packet bytes, in any split.
  void ProcessBytes(const uint8_t* data, size_t length);

  // The pause after a failed read; tests shorten it.
  static void SetReadErrorPauseForTesting(std::chrono::milliseconds pause);

 protected:
  void OnPacketReady();

 private:
  PacketReadyCallback _onEvent;
  PacketReadyCallback _onAcl;
  PacketReadyCallback _onSco;
  PacketReadyCallback _onIso;
  HciPacketType _packetType = HciPacketType::kUnknown;
  HciPacketizer _packetizer;
  std::vector<uint8_t> _readBuffer;
};

}  // namespace corvane::hardware::bluetooth::hci
