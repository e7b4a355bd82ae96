// dynacoef/coefficients/coefficients.h
//
// The eleven compressor bands and the fixed limiter of the hearing-assistance
// dynamics processor. Everything here is pure: each call computes its result from
// its arguments and the constant band table, so calls may run on any thread.
//
// Example:
//   auralift::DynamicsProcessorChannelInfo channel =
//       auralift::MakeChannelInfo(true, 0.5f, 0.5f);
//   channel.bands(1).ratio();  // 1.7552 (to four decimals)
#pragma once

#include <array>

#include "dynamics_processor.pb.h"

namespace auralift {

// Number of compressor bands (channels of the coefficient set).
inline constexpr int kChannelCount = 11;

// Threshold, ratio and gain of one band.
struct BandCoefficients {
  float threshold = 0;
  float ratio = 0;
  float gain = 0;
};

// ComputeBands()
//
// The three computed values of every band for the flag `full_range` and the two
// shaping arguments `a` and `b`. Single-precision arithmetic, one operation at a
// time in a fixed order (this file is built without fused multiply-add, so the
// results are bit-exact across compilers). Arguments are not validated: a NaN
// propagates into the bands.
std::array<BandCoefficients, kChannelCount> ComputeBands(bool full_range, float a, float b);

// MakeChannelInfo()
//
// The channel message with the eleven bands in band order, every band field set
// (also those equal to their defaults). Fields 2 and 3 of the channel stay unset.
DynamicsProcessorChannelInfo MakeChannelInfo(bool full_range, float a, float b);

// MakeLimiterInfo()
//
// The fixed limiter, all six fields set.
LimiterInfo MakeLimiterInfo();

}  // namespace auralift
