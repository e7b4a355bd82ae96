// The colour lookup table: YUV-to-RGB matrix, input curves and the UV table.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "cadmo/fixed_point_codec.h"
#include "cadmo/trace.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/translators/colour_translators.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/clut_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::ClutStaticParam;
using kestcam::brindlecove::ClutTuning;
using translators::kInvalidTuningBlock;
using translators::kNoDynamicInfo;
using translators::kNoStaticInfo;
using translators::kTraceLevel;
using translators::Masked;
using translators::RoundClamp;

namespace {

constexpr int kMatrixValues = 9;
constexpr int kInputLutValues = 64;
constexpr int kGridSide = 17;
constexpr int kUvEntries = kGridSide * kGridSide * kGridSide;  // 4913

// round(v x 1024), halves away from zero, as a 64-bit integer (the masks below
// keep the bits the record holds).
int64_t Q10(double v) { return RoundClamp(v * 1024.0, INT32_MIN, INT32_MAX); }

void WriteInputLut(const ClutStaticParam::InputLut& lut, int channel, ClutDnsOutput& out) {
  std::array<uint32_t, kInputLutValues> q{};
  for (int i = 0; i < kInputLutValues; ++i) q[i] = Masked(Q10(lut.lut(i)), 10);
  for (int w = 0; w < 21; ++w) {
    out.Set(ClutDnsOutput::InputLut(channel, w), q[3 * w] | q[3 * w + 1] << 10 | q[3 * w + 2] << 20);
  }
  // The step from the last entry to full scale, at most 1023.
  const int64_t step = std::min<int64_t>(1024 - Q10(lut.lut(kInputLutValues - 1)), 1023);
  out.Set(ClutDnsOutput::InputLut(channel, 21), q[63] | Masked(step, 10) << 10);
}

Status TranslateStatic(const ClutStaticParam& param, ClutDnsOutput& out) {
  const auto& yuv2rgb = param.yuv2rgb();
  out.Set(ClutDnsOutput::kYuvToRgbEnable, yuv2rgb.enable());
  if (yuv2rgb.enable() && yuv2rgb.matrix_size() != kMatrixValues) {
    return InvalidArgumentError("Tuning data has invalid yuv2rgb matrix.");
  }
  if (yuv2rgb.matrix_size() == kMatrixValues) {
    const QCodec codec(3, 10);
    for (int i = 0; i < kMatrixValues; ++i) {
      const float m = yuv2rgb.matrix(i);
      const auto code = static_cast<int64_t>(codec.Encode(std::fabs(m)));
      out.Set(ClutDnsOutput::Matrix(i), Masked(m < 0 ? -code : code, 13));
    }
  }
  for (const auto& lut : param.input_lut()) {
    if (lut.enable() && lut.lut_size() != kInputLutValues) {
      return InvalidArgumentError("Tuning data has invalid input lut.");
    }
    const int channel = lut.channel_index();
    if (channel < 0 || channel > 2) return InvalidArgumentError("Tuning data has invalid input lut channel index.");
    out.Set(ClutDnsOutput::InputLutEnable(channel), lut.enable());
    if (lut.lut_size() != kInputLutValues) continue;
    WriteInputLut(lut, channel, out);
  }
  return OkStatus();
}

// A UV value in the table's unsigned form: -0.5 gives 0, 0 gives 512 and 0.5
// gives 1024. Values beyond the table's range are limited to it: their low 16
// bits would reach the packed word's tag (and -1 would read as saturated high).
uint16_t UvCode(float v) { return static_cast<uint16_t>(RoundClamp((v + 0.5) * 1024.0, 0, 1024)); }

// The built-in UV tables. Node k of the grid has coordinates x = k mod 17,
// y = (k / 17) mod 17 and z = k / 289, each read as t = coordinate / 16. A
// table is a * g(x) + b * g(y) + c * g(z) with g(t) = p t + (1 - p) t^2 and
// a + b + c = 0, so every grey node (x = y = z, the grid centre and the last
// node among them) is zero; the coefficients put the table through the
// published nodes 1, 16 and 17 and close to nodes 2 and 3, and those eight
// published nodes, with the pure-red node (0, 0, 16) whose chroma is stated
// too, are then set to their values. Values are limited to -0.5 .. 0.499999,
// the largest value of each table: V reaches it at pure red and U at the
// blue just short of full (node 15), full blue itself (node 16) being set
// lower; each packs as the saturated value 1024.
struct UvModel {
  double p, a, b, c;
};
constexpr UvModel kUModel{1.45074, 0.461705, -0.243436, -0.218269};
constexpr UvModel kVModel{0.907502, -0.116952, -0.479245, 0.596197};

// A node's stated values; an empty one keeps the model's.
struct PublishedNode {
  int k;
  std::optional<float> u, v;
};
constexpr PublishedNode kPublished[] = {
    {0, 0.0f, 0.0f},
    {1, 0.0410501f, -0.00667582f},
    {2, 0.080718f, -0.0131269f},
    {3, 0.118963f, -0.0193465f},
    {16, 0.461705f, -0.116952f},
    {17, -0.0216437f, -0.0273556f},
    {2456, -1.49012e-8f, -1.49012e-8f},
    {4912, -2.98023e-8f, -2.98023e-8f},
    // Pure red (index 289 x 16): the BT.601 chroma of red, V saturated.
    {4624, -0.1687f, 0.499999f},
    // Blue at 15/16: U saturated; V as the model gives it.
    {15, 0.499999f, std::nullopt},
};

float ModelValue(const UvModel& m, int k) {
  const auto g = [&](int coordinate) {
    const double t = coordinate / 16.0;
    return m.p * t + (1 - m.p) * t * t;
  };
  const double v = m.a * g(k % kGridSide) + m.b * g(k / kGridSide % kGridSide) + m.c * g(k / (kGridSide * kGridSide));
  return static_cast<float>(std::clamp(v, -0.5, 0.499999));
}

}  // namespace

void FillDefaultClutUv(kestcam::brindlecove::ClutDynamicParam& d) {
  std::vector<float> u(kUvEntries), v(kUvEntries);
  for (int k = 0; k < kUvEntries; ++k) {
    u[k] = ModelValue(kUModel, k);
    v[k] = ModelValue(kVModel, k);
  }
  for (const auto& node : kPublished) {
    u[node.k] = node.u.value_or(u[node.k]);
    v[node.k] = node.v.value_or(v[node.k]);
  }
  d.mutable_lut_u()->Add(u.begin(), u.end());
  d.mutable_lut_v()->Add(v.begin(), v.end());
}

uint32_t ClutPacking(uint16_t a, uint16_t b, uint16_t c) {
  const uint32_t ua = a, ub = b, uc = c;
  if (ua < 1024 && ub < 1024 && uc < 1024) return uc | ub << 10 | ua << 20;
  if (ua >= 1024) return 0xA0000000u | (ua & 127) << 22 | ub << 11 | uc;
  if (ub < 1024) return 0xE0000000u | uc << 22 | ua << 11 | ub;
  return 0xC0000000u | ub << 22 | ua << 11 | uc;
}

Status TranslateClut(const TuningBlock& tuning_block, ClutDnsOutput& out, TonemapMode mode) {
  auto trace = PerfTrace(kTraceLevel, "TranslateClut");
  if (mode == 0) {
    out.Set(ClutDnsOutput::kBypass, 1);
    return OkStatus();
  }
  const ClutTuning* tuning = GetTuningProto<ClutTuning>(tuning_block);
  if (tuning == nullptr) return InvalidArgumentError(kInvalidTuningBlock);
  if (!tuning->has_static_param()) return InvalidArgumentError(kNoStaticInfo);
  if (!tuning->has_dynamic_param()) return InvalidArgumentError(kNoDynamicInfo);
  out.Set(ClutDnsOutput::kBypass, !tuning->enable());
  if (Status status = TranslateStatic(tuning->static_param(), out); !status.ok()) return status;

  const auto& d = tuning->dynamic_param();
  if (d.lut_u_size() != kUvEntries || d.lut_v_size() != kUvEntries) {
    return InvalidArgumentError("Tuning data has invalid UV luts.");
  }
  // The sequence U0, V0, U1, V1, ... packed three to a word, latest value high.
  const auto s = [&](int n) { return UvCode(n % 2 == 0 ? d.lut_u(n / 2) : d.lut_v(n / 2)); };
  for (int n = 0; n < ClutDnsOutput::kUvLutWords - 1; ++n) {
    out.Set(ClutDnsOutput::UvLut(n), ClutPacking(s(3 * n + 2), s(3 * n + 1), s(3 * n)));
  }
  const uint16_t last = s(2 * kUvEntries - 1);
  out.Set(ClutDnsOutput::UvLut(ClutDnsOutput::kUvLutWords - 1), ClutPacking(last, last, last));
  return OkStatus();
}

Status GetDefaultClut(ClutDnsOutput& out) {
  auto trace = PerfTrace(kTraceLevel, "GetDefaultClut");
  ClutTuning message;
  message.set_enable(true);
  auto* s = message.mutable_static_param();
  s->mutable_yuv2rgb()->set_enable(true);
  for (float m : {1.0f, 0.0f, 1.402f, 1.0f, -0.34414f, -0.71414f, 1.0f, 1.772f, 0.0f}) {
    s->mutable_yuv2rgb()->add_matrix(m);
  }
  for (int channel = 0; channel < 3; ++channel) {
    auto* lut = s->add_input_lut();
    lut->set_enable(false);
    lut->set_channel_index(channel);
    for (int i = 0; i < kInputLutValues; ++i) lut->add_lut(static_cast<float>(i) * 0.015625f);
  }
  FillDefaultClutUv(*message.mutable_dynamic_param());
  return translators::DefaultsThroughTranslator(std::move(message), [&](const TuningBlock& block) {
    return TranslateClut(block, out, static_cast<TonemapMode>(2));
  });
}

}  // namespace cadmo
