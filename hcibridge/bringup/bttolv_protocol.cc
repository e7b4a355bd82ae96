#include "bringup/bttolv_protocol.h"

#include <unistd.h>

#include "debug/debug_central.h"

namespace corvane::hardware::bluetooth {
namespace {
namespace debug = V1_1::tolvbtlinux::debug;
}  // namespace

BtTolvProtocol* BtTolvProtocol::GetInstacne() {
  static BtTolvProtocol instance;
  return &instance;
}

BtTolvProtocol::~BtTolvProtocol() { Shutdown(); }

void BtTolvProtocol::Shutdown() {
  debug::DebugCentral::Get().UpdateRecord(debug::AnchorType::kShutdown, "Shutdown");
  flow_control = nullptr;
  userial_close();
}

void BtTolvProtocol::userial_close() {
  if (userial_fd >= 0) close(userial_fd);
  userial_fd = -1;
  userial_type = UserialType::None;
}

bool BtTolvProtocol::LpmWakeUp() { return lpm_fd < 0 ? true : true; }

}  // namespace corvane::hardware::bluetooth
