// cadmo/fixed_point_codec.h
//
// A signed Qm.n fixed-point format: m integer bits, n fraction bits and a sign
// bit, at most 64 bits in all.
//
// Example:
//   cadmo::QCodec q(3, 10);
//   q.Encode(1.5);  // 1536
#pragma once

#include <cmath>
#include <cstdint>

#include "cadmo/check.h"

namespace cadmo {

inline constexpr const char* kFixedPointCodecFile = "cadmo/api/math/fixed_point_codec";

class QCodec {
 public:
  QCodec(int32_t m, int32_t n) : m_(m), n_(n) {
    CADMO_CHECK_GE_AT(kFixedPointCodecFile, 97, m_, 0);
    CADMO_CHECK_GE_AT(kFixedPointCodecFile, 98, n_, 0);
    CADMO_CHECK_LE_AT(kFixedPointCodecFile, 99, m_ + n_ + 1, 64);
  }
  int32_t m() const { return m_; }
  int32_t n() const { return n_; }

  // The unsigned code of a non-negative value: value * 2^n rounded to nearest,
  // held to the m + n magnitude bits.
  uint64_t Encode(double value) const {
    if (!(value > 0)) return 0;
    const int bits = m_ + n_;
    const double max = std::ldexp(1.0, bits) - 1;
    const double scaled = std::round(std::ldexp(value, n_));
    return scaled >= max ? static_cast<uint64_t>(max) : static_cast<uint64_t>(scaled);
  }

 private:
  int32_t m_;
  int32_t n_;
};

}  // namespace cadmo
