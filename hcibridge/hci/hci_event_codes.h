// hcibridge/hci/hci_event_codes.h
//
// The HCI event codes (byte 0 of an event packet) and the sub-event codes of the
// vendor-specific event (its byte 2) that the service reads: named once here, for
// the flow control and every event watcher.
//
// Example:
//   HciEventWatcher(kTag, kCommandComplete, 0x0C3F)  // the Command Completes of 0x0C3F
//   event[0] == kVendorSpecific && event[2] == kQualityReportSubEvent
#pragma once

#include <cstdint>

namespace corvane::hardware::bluetooth::hci {

enum HciEventCode : uint8_t {
  kCommandComplete = 0x0E,  // byte 2 the controller's command credits, bytes 3-4 the opcode
  kCommandStatus = 0x0F,    // byte 2 the status, byte 3 the credits, bytes 4-5 the opcode
  kHardwareError = 0x10,    // byte 2 the hardware code
  kLoopbackCommand = 0x19,  // a command sent back; one credit, bytes 2-3 its opcode
  kVendorSpecific = 0xFF,   // byte 2 a sub-event code below
};

// The vendor-specific event's sub-event codes.
enum VendorSubEvent : uint8_t {
  kDebugInfoSubEvent = 0x57,      // a fragment of the controller's debug information
  kQualityReportSubEvent = 0x58,  // a quality report, its id in byte 3
};

}  // namespace corvane::hardware::bluetooth::hci
