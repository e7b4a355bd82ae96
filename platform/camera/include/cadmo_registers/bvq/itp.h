// cadmo_registers/bvq/itp.h
//
// Register values of the ITP front end (see cadmo_registers/bit_field.h):
//  - PrcConfigurationValue: the region shift's two configuration bits;
//  - EdgedetMagnitudeControlValue: the edge detector's magnitude control.
#pragma once

#include "cadmo_registers/bit_field.h"

namespace cadmo_registers::bvq::itp {

struct PrcConfigurationValue : WordRecord<1> {
  static constexpr BitField kConfig = BitField::Bits(0, 1);
};

struct EdgedetMagnitudeControlValue : WordRecord<1> {
  static constexpr BitField kEnable = BitField::Bits(0, 0);
  static constexpr BitField kMode = BitField::Bits(8, 9);
};

}  // namespace cadmo_registers::bvq::itp
