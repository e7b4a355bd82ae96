// Register setters of the v9aa register values.
#include <string>

#include "cadmo/log.h"
#include "cadmo_registers/bvq/v9aa.h"

namespace cadmo_registers::bvq::v9aa {

namespace {
// Has to run before `kSwDgain` is indexed, since the array has just four elements.
void CheckChannel(int channel) {
  if (channel < 0 || channel > 3) {
    cadmo::LogLine(cadmo::LogSeverity::kFatal, "cadmo_registers/bvq/v9aa", 30,
                   "sw_dgain_channel index out of range in DgConfigValue");
  }
}
}  // namespace

void DgConfigValue::SetSwDgainChannel(int channel, unsigned value) {
  CheckChannel(channel);
  // Keeps the value to the field's 24 bits: 0x1000001 is stored as 1, while a gain of 1.0 is
  // 0x10000.
  Set(kSwDgain[channel], value & 0xFFFFFFu);
}

unsigned DgConfigValue::GetSwDgainChannel(int channel) const {
  CheckChannel(channel);
  return static_cast<unsigned>(Get(kSwDgain[channel]));
}

}  // namespace cadmo_registers::bvq::v9aa
