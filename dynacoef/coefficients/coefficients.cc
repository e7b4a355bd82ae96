#include "dynacoef/coefficients/coefficients.h"

#include <algorithm>

namespace auralift {
namespace {

// Per-band constants. Base and tilt shape the gain profile, offset is the band's
// level offset and cut is applied when the full-range flag is off. Bands 0 and 10
// take their values from fixed rules, so their offset and cut are never read.
struct BandConstants {
  float frequency_hz;
  float base;
  float tilt;
  float offset;
  float cut;
};

constexpr std::array<BandConstants, kChannelCount> kBands = {{
    {100.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {375.0f, 37.253f, -12.45f, 27.0f, -7.0f},
    {775.0f, 39.403f, -13.306f, 13.0f, -4.0f},
    {1250.0f, 45.307f, -10.898f, 8.0f, -3.0f},
    {1800.0f, 52.18f, -6.071f, 7.0f, 0.0f},
    {2550.0f, 54.733f, -1.646f, 10.0f, 0.0f},
    {3600.0f, 58.761f, 4.148f, 12.0f, 0.0f},
    {5000.0f, 65.523f, 7.106f, 13.0f, 0.0f},
    {7200.0f, 70.536f, 8.195f, 15.0f, 0.0f},
    {12000.0f, 71.95f, 8.359f, 25.0f, 0.0f},
    {16000.0f, 0.0f, 0.0f, 0.0f, 0.0f},
}};

// Written as "value < bound ? bound : value" so that a NaN passes through
// unchanged instead of being replaced by the bound.
float AtLeast(float value, float bound) { return value < bound ? bound : value; }
float AtMost(float value, float bound) { return bound < value ? bound : value; }

}  // namespace

std::array<BandCoefficients, kChannelCount> ComputeBands(bool full_range, float a, float b) {
  const float g1 = 1.2f * a + 0.1f;
  const float g2 = (1.25f * a + 1.25f) * ((b + b) - 1.0f);

  std::array<BandCoefficients, kChannelCount> bands{};
  for (int j = 1; j <= 9; ++j) {
    const BandConstants& c = kBands[j];
    const float target_gain = g1 * c.base + g2 * c.tilt;
    const float level = 0.1f * target_gain + 85.0f;
    const float headroom = level - c.offset;
    const float divisor = AtLeast(std::min(headroom - 1.0f, headroom - target_gain), 1.0f);
    BandCoefficients& band = bands[j];
    band.threshold = (c.offset + 30.0f) + (-112.35f);
    band.ratio = AtMost(AtLeast(headroom / divisor, 1.0f), 5.0f);
    band.gain = (level - (c.offset + 30.0f)) * (1.0f + (-1.0f / band.ratio));
    if (!full_range) band.gain = band.gain + c.cut;
  }
  bands[0] = {-55.0f, 1.0f, full_range ? -6.0f : -8.0f};
  bands[10] = {bands[9].threshold, bands[9].ratio, bands[9].gain - 6.0f};
  return bands;
}

DynamicsProcessorChannelInfo MakeChannelInfo(bool full_range, float a, float b) {
  const std::array<BandCoefficients, kChannelCount> computed = ComputeBands(full_range, a, b);
  DynamicsProcessorChannelInfo channel;
  for (int j = 0; j < kChannelCount; ++j) {
    CompressionBandInfo* band = channel.add_bands();
    band->set_band_index(j);
    band->set_threshold(computed[j].threshold);
    band->set_ratio(computed[j].ratio);
    band->set_gain(computed[j].gain);
    band->set_pre_gain(0.0f);
    band->set_frequency_hz(kBands[j].frequency_hz);
    band->set_release_time(0.04f);
    band->set_knee_width(0.0f);
    band->set_noise_gate_threshold(-90.0f);
    band->set_expander_ratio(0.0f);
    band->set_attack_time(0.01f);
  }
  return channel;
}

LimiterInfo MakeLimiterInfo() {
  LimiterInfo limiter;
  limiter.set_link_group(0);
  limiter.set_attack_time(0.001f);
  limiter.set_release_time(0.01f);
  limiter.set_ratio(10.0f);
  limiter.set_threshold(-1.0f);
  limiter.set_post_gain(0.0f);
  return limiter;
}

}  // namespace auralift
