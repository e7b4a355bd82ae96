// The gamma block: per-channel tone curves as the pipeline record and as the
// register table, tied to the capture request's tone map.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "cadmo/str_cat.h"
#include "cadmo/trace.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/colour_translators.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::GammaTuning;
using translators::kInvalidTuningBlock;
using translators::kNoRegionInfo;
using translators::kNoStaticInfo;
using translators::kTraceLevel;
using translators::RoundClamp;
using Values = google::protobuf::RepeatedField<float>;

namespace {

constexpr int kNodes = GammaItpOutput::kNodes;  // 65
constexpr int kResamplePoints = 64;
constexpr int kLutPositions = 81;

// A real with six significant digits.
std::string Real(float v) {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(v));
  return buffer;
}

// The record's node code: v x 16384 limited to 0 .. 16384, then rounded with
// halves away from zero. Limiting first keeps a value above 2 or below 0 from
// wrapping (2.5 would become 8192, a negative value full white).
uint32_t NodeCode(float v) { return static_cast<uint32_t>(RoundClamp(std::clamp(v * 16384.0, 0.0, 16384.0), 0, 16384)); }

// The register table's code: unsigned, 15 fraction bits, at most 32767.
uint32_t LutCode(float y) {
  const double v = y > 0 ? std::min(static_cast<double>(y), 1.0) : 0.0;
  return static_cast<uint32_t>(RoundClamp(v * 32768.0, 0, 32767));
}

// 0 below 0, 1 above 1 (not-a-number reads as 0).
float Limit(float y) { return y > 0 ? std::min(y, 1.0f) : 0.0f; }

// Finds the segment of `x` (at least 2 nodes) whose upper node is the first not
// below `t`, searching from `from`; ends before the first and past the last
// node extend the outer segments. Returns the upper node index.
int UpperNode(const Values& x, int from, float t) {
  int lo = from;
  int hi = x.size();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (x.Get(mid) < t) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return std::clamp(lo, 1, x.size() - 1);
}

Status DegenerateNodes(const Values& x, int k) {
  return InvalidArgumentError(StrCat("gamma_x[", std::to_string(k), "] must be larger than [", std::to_string(k - 1),
                                     "] in tuning data. ", Real(x.Get(k)), " ", Real(x.Get(k - 1))));
}

// The weight of the lower node of segment (k - 1, k) at `t`.
float LowerWeight(const Values& x, int k, float t) { return (x.Get(k) - t) / (x.Get(k) - x.Get(k - 1)); }

float Interpolate(const Values& c, int k, float w) { return Limit(w * c.Get(k - 1) + (1 - w) * c.Get(k)); }

// The curve sampled at `points` evenly spaced inputs from 0 to 1. The lists hold
// as many values as `gamma_x`, at least 2.
StatusOr<TonemapCurve> ResampleTonemap(const GammaTuning& tuning, int points) {
  const Values& x = tuning.static_param().gamma_x();
  const auto& d = tuning.dynamic_param();
  TonemapCurve curve;
  int k = 0;
  for (int i = 0; i < points; ++i) {
    const float xi = static_cast<float>(i) / static_cast<float>(points - 1);
    k = UpperNode(x, std::max(k - 1, 0), xi);
    if (x.Get(k) <= x.Get(k - 1)) return DegenerateNodes(x, k);
    const float w = LowerWeight(x, k, xi);
    curve.red.push_back({xi, Interpolate(d.gamma_r(), k, w)});
    curve.green.push_back({xi, Interpolate(d.gamma_g(), k, w)});
    curve.blue.push_back({xi, Interpolate(d.gamma_b(), k, w)});
  }
  return curve;
}

// The request's curve sampled at the 65 nodes i / 65.
StatusOr<GammaTuning> GenerateTuningParams(const TonemapCurve& curve) {
  if (curve.red.size() < 2 || curve.green.size() < 2 || curve.blue.size() < 2) {
    return InvalidArgumentError("Tone map curve should have at least 2 data!");
  }
  GammaTuning tuning;
  tuning.set_enable(true);
  auto* x = tuning.mutable_static_param()->mutable_gamma_x();
  auto* d = tuning.mutable_dynamic_param();
  struct Channel {
    const char* name;
    const std::vector<GenericPoint<float>>* points;
    Values* out;
    int position = 0;
  };
  Channel channels[] = {{"red", &curve.red, d->mutable_gamma_r()},
                        {"green", &curve.green, d->mutable_gamma_g()},
                        {"blue", &curve.blue, d->mutable_gamma_b()}};
  for (int i = 0; i < kNodes; ++i) {
    const float xi = static_cast<float>(i) / 65.0f;
    x->Add(xi);
    for (Channel& c : channels) {
      const auto& p = *c.points;
      const int n = static_cast<int>(p.size());
      int idx = c.position;
      if (xi < p.front().x) {
        idx = 0;
      } else if (xi > p.back().x) {
        idx = n - 1;
      } else {
        for (int j = c.position; j < n - 1; ++j) {
          if (p[j].x <= xi && xi <= p[j + 1].x) {
            idx = j;
            break;
          }
        }
      }
      const int seg = idx == n - 1 ? idx - 1 : idx;
      c.position = seg;
      const float x0 = p[seg].x, x1 = p[seg + 1].x;
      if (x1 <= x0) {
        return InvalidArgumentError(StrCat("tonemap_curve.", c.name, "[", std::to_string(seg + 1),
                                           "].x must be larger than [", std::to_string(seg), "].x in tuning data. ",
                                           Real(x1), " ", Real(x0)));
      }
      const float t = (x1 - xi) / (x1 - x0);
      c.out->Add(Limit(t * p[seg].y + (1 - t) * p[seg + 1].y));
    }
  }
  return tuning;
}

void SetDefaultTuning(GammaTuning* tuning) {
  tuning->set_enable(true);
  auto* x = tuning->mutable_static_param()->mutable_gamma_x();
  auto* d = tuning->mutable_dynamic_param();
  for (int i = 0; i < kNodes; ++i) {
    const float xi = static_cast<float>(i) / 64.0f;
    const float y = std::pow(xi, 1.0f / 2.2f);
    x->Add(xi);
    d->add_gamma_r(y);
    d->add_gamma_g(y);
    d->add_gamma_b(y);
  }
}

// The working tuning: the block's message, or the request's own curve when the
// tone map's mode is 0.
StatusOr<GammaTuning> SelectTuning(const TuningBlock& tuning_block, const Tonemap& tonemap) {
  if (tonemap.mode == 0) return GenerateTuningParams(tonemap.curve);
  const GammaTuning* tuning = GetTuningProto<GammaTuning>(tuning_block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(kNoRegionInfo);
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  return *tuning;
}

// Register table position k: steps of 1/256 to 0.125, 1/128 to 0.25, 1/64 to
// 0.5 and 1/32 to 1, each written to six decimals with ties to even.
float LutPosition(int k) {
  double p = 0;
  if (k <= 32) {
    p = k / 256.0;
  } else if (k <= 48) {
    p = 0.125 + (k - 32) / 128.0;
  } else if (k <= 64) {
    p = 0.25 + (k - 48) / 64.0;
  } else {
    p = 0.5 + (k - 64) / 32.0;
  }
  return static_cast<float>(std::nearbyint(p * 1e6) / 1e6);
}

Status TooFew(const char* list, int size) {
  return InvalidArgumentError(StrCat("Tuning data has too few ", list, " values: ", std::to_string(size)));
}

Status WriteRecord(const GammaTuning& tuning, GammaItpOutput& out) {
  using O = GammaItpOutput;
  const Values& x = tuning.static_param().gamma_x();
  const auto& d = tuning.dynamic_param();
  const Values* channels[] = {&d.gamma_r(), &d.gamma_g(), &d.gamma_b()};
  out.Set(O::kBypass, !tuning.enable());
  for (int i = 0; i < kNodes; ++i) {
    out.Set(O::GammaX(i), NodeCode(x.Get(i)));
    for (int c = 0; c < 3; ++c) out.Set(O::Gamma(c, i), NodeCode(channels[c]->Get(i)));
  }
  int steps[3] = {};
  for (int c = 0; c < 3; ++c) {
    steps[c] = static_cast<int>(NodeCode(channels[c]->Get(kNodes - 1))) -
               static_cast<int>(NodeCode(channels[c]->Get(kNodes - 2)));
    out.Set(O::LastStepNegative(c), steps[c] < 0);
  }
  const int dx = static_cast<int>(NodeCode(x.Get(kNodes - 1))) - static_cast<int>(NodeCode(x.Get(kNodes - 2)));
  if (dx < 0) return InvalidArgumentError("Last gamma_x can't be negative!");
  out.Set(O::GammaX(kNodes - 1), static_cast<uint32_t>(dx));
  for (int c = 0; c < 3; ++c) out.Set(O::Gamma(c, kNodes - 1), static_cast<uint32_t>(std::abs(steps[c])));
  return OkStatus();
}

Status WriteRegisters(const GammaTuning& tuning, GammaConfigValue& config, GammaLutValue& lut) {
  config.Set(GammaConfigValue::kEnable, tuning.enable() ? 1 : 0);
  if (!tuning.enable()) return OkStatus();
  if (!tuning.has_dynamic_param()) return InvalidArgumentError(kNoRegionInfo);
  const Values& x = tuning.static_param().gamma_x();
  const Values& g = tuning.dynamic_param().gamma_g();
  if (x.size() < 2) return TooFew("gamma_x", x.size());
  if (g.size() < x.size()) return TooFew("gamma_g", g.size());
  for (int i = 0; i < GammaLutValue::kEntries; ++i) lut.Set(GammaLutValue::Entry(i), 0);
  int k = 0;
  for (int i = 0; i < kLutPositions; ++i) {
    const float p = LutPosition(i);
    k = UpperNode(x, std::max(k - 1, 0), p);
    if (x.Get(k) <= x.Get(k - 1)) return DegenerateNodes(x, k);
    lut.Set(GammaLutValue::Entry(i), LutCode(Interpolate(g, k, LowerWeight(x, k, p))));
  }
  return OkStatus();
}

// The default tuning in a local block, under a tone map that keeps it.
struct DefaultGamma {
  DefaultGamma() {
    GammaTuning message;
    SetDefaultTuning(&message);
    block = std::make_unique<IspTuningBlock<GammaTuning>>(std::move(message));
    tonemap.mode = 2;
  }
  std::unique_ptr<IspTuningBlock<GammaTuning>> block;
  Tonemap tonemap;
};

}  // namespace

Status TranslateGamma(const TuningBlock& tuning_block, const Tonemap& tonemap, GammaItpOutput& out,
                      TonemapCurve& out_curve) {
  auto trace = PerfTrace(kTraceLevel, "TranslateGamma");
  StatusOr<GammaTuning> tuning = SelectTuning(tuning_block, tonemap);
  if (!tuning.ok()) return tuning.status();
  if (tonemap.mode != 0) {
    const Values& x = tuning->static_param().gamma_x();
    const auto& d = tuning->dynamic_param();
    if (x.size() != kNodes || d.gamma_r_size() != kNodes || d.gamma_g_size() != kNodes ||
        d.gamma_b_size() != kNodes) {
      return InvalidArgumentError(StrCat("Gamma size is wrong: ", std::to_string(x.size())));
    }
    StatusOr<TonemapCurve> curve = ResampleTonemap(*tuning, kResamplePoints);
    if (!curve.ok()) return curve.status();
    out_curve = std::move(*curve);
  } else if (&out_curve != &tonemap.curve) {
    out_curve.red = tonemap.curve.red;
    out_curve.green = tonemap.curve.green;
    out_curve.blue = tonemap.curve.blue;
  }
  return WriteRecord(*tuning, out);
}

Status TranslateGamma(const TuningBlock& tuning_block, const Tonemap& tonemap, GammaConfigValue& config,
                      GammaLutValue& lut) {
  auto trace = PerfTrace(kTraceLevel, "TranslateGamma");
  StatusOr<GammaTuning> tuning = SelectTuning(tuning_block, tonemap);
  if (!tuning.ok()) return tuning.status();
  return WriteRegisters(*tuning, config, lut);
}

Status GetDefaultGamma(GammaItpOutput& out, GammaItpFixedOutput& fixed) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultGamma");
  fixed.Set(GammaItpFixedOutput::kWord0, 0);
  fixed.Set(GammaItpFixedOutput::kWord1Low, 0);
  fixed.Set(GammaItpFixedOutput::kWord1High, 0);
  DefaultGamma defaults;
  TonemapCurve curve;
  return TranslateGamma(*defaults.block, defaults.tonemap, out, curve);
}

Status GetDefaultGamma(GammaConfigValue& config, GammaLutValue& lut) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultGamma");
  DefaultGamma defaults;
  return TranslateGamma(*defaults.block, defaults.tonemap, config, lut);
}

}  // namespace cadmo
