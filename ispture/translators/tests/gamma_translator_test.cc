// Gamma curves and the request's tone curve.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/colour_translators.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/gamma_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::GammaTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using GammaOut = GammaItpOutput;

// 65 nodes at i / 64 with a straight curve on every channel.
GammaTuning Straight() {
  GammaTuning t;
  t.set_enable(true);
  auto* d = t.mutable_dynamic_param();
  for (int i = 0; i < 65; ++i) {
    // i / 64 is exact in binary, so at a scale of 16384 the stored codes are whole multiples of
    // 256.
    const float v = static_cast<float>(i) / 64.0f;
    t.mutable_static_param()->add_gamma_x(v);
    d->add_gamma_r(v);
    d->add_gamma_g(v);
    d->add_gamma_b(v);
  }
  return t;
}

// With mode 2 the curve comes from the tuning block; with mode 0, as in Request(), it comes from
// the tonemap itself.
Tonemap Keep() {
  Tonemap t;
  t.mode = 2;
  return t;
}

Tonemap Request(std::vector<GenericPoint<float>> points) {
  Tonemap t;
  t.mode = 0;
  t.curve.red = t.curve.green = t.curve.blue = std::move(points);
  return t;
}

// Lists the fields that a translation may write. UnnamedBitsKept() takes them as the exceptions,
// so an empty list demands that the whole record still holds the fill pattern.
std::vector<BitField> GammaRecordFields() {
  std::vector<BitField> f = {GammaOut::kBypass, GammaOut::LastStepNegative(0), GammaOut::LastStepNegative(1),
                             GammaOut::LastStepNegative(2)};
  for (int i = 0; i < 65; ++i) {
    f.push_back(GammaOut::GammaX(i));
    for (int c = 0; c < 3; ++c) f.push_back(GammaOut::Gamma(c, i));
  }
  return f;
}

// The record starts out filled with the pattern, which makes untouched bits recognisable after the
// call.
struct RecordRun {
  GammaOut out = PatternFilled<GammaOut>();
  TonemapCurve curve;
  Status status;
};

RecordRun RunRecord(const GammaTuning& t, const Tonemap& tonemap = Keep()) {
  RecordRun r;
  // A lone point at (9, 9) marks the curve as not yet written: the failure tests expect it to be
  // still there, while a successful call replaces it.
  r.curve.red = {{9.0f, 9.0f}};
  r.status = TranslateGamma(*MakeBlock(t), tonemap, r.out, r.curve);
  return r;
}

TEST(GammaDefaults, RecordHoldsThePowerCurveAndItsLastSteps) {
  auto out = PatternFilled<GammaOut>();
  auto fixed = PatternFilled<GammaItpFixedOutput>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultGamma", [&] { ASSERT_TRUE(GetDefaultGamma(out, fixed).ok()); }));
  // Nodes 0 to 63 are stored as codes, but slot 64 holds the step from node 63 to node 64: 16384 -
  // 16128 = 256.
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(out.Get(GammaOut::GammaX(static_cast<int>(i))), 256 * i) << i;
  EXPECT_EQ(out.Get(BitField::Half(72)), 256u);
  // The values fit (i / 64)^(1 / 2.2) at a scale of 16384: node 1 gives 0.1510 * 16384 = 2474.
  const std::vector<uint64_t> first = {0, 2474, 3390, 4077};
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out.Get(GammaOut::Gamma(c, i)), first[i]) << c << " " << i;
    EXPECT_EQ(out.Get(GammaOut::Gamma(c, 63)), 16267u);
    // The last step again: 16384 - 16267 = 117. The curve rises, so the negative flags stay 0.
    EXPECT_EQ(out.Get(GammaOut::Gamma(c, 64)), 117u);
    EXPECT_EQ(out.Get(GammaOut::LastStepNegative(c)), 0u);
  }
  EXPECT_EQ(out.Get(BitField::Half(137)), 117u);
  EXPECT_EQ(out.Get(GammaOut::kBypass), 0u);
  EXPECT_TRUE(UnnamedBitsKept(out, GammaRecordFields()));
  // Only bit 0 of the first word is cleared. In the second word bits 15 and 31 keep the pattern
  // and the others become 0.
  EXPECT_EQ(fixed.words[0], kPattern & ~1u);
  EXPECT_EQ(fixed.words[1], kPattern & 0x80008000u);
}

TEST(GammaDefaults, RegisterTableSamplesTheGreenCurveAtItsPositions) {
  auto config = PatternFilled<GammaConfigValue>();
  auto lut = PatternFilled<GammaLutValue>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultGamma", [&] { ASSERT_TRUE(GetDefaultGamma(config, lut).ok()); }));
  EXPECT_EQ(config.words[0], (kPattern & ~0xFFu) | 1u);
  // Entries use a scale of 32768, twice that of the record, so entry 4, at node 1 / 64, is 2 *
  // 2474 = 4948. Entries 1 to 3 lie on the straight line from 0 to it. Entry 80 would be 32768 and
  // is held at 32767.
  const std::vector<std::pair<int, uint64_t>> entries = {{0, 0},      {1, 1237},   {2, 2474},   {3, 3711},
                                                         {4, 4948},   {5, 5406},   {32, 12734}, {48, 17450},
                                                         {64, 23912}, {80, 32767}};
  for (auto [k, v] : entries) EXPECT_EQ(lut.Get(GammaLutValue::Entry(k)), v) << k;
  for (int k = 81; k < 96; ++k) EXPECT_EQ(lut.Get(GammaLutValue::Entry(k)), 0u) << k;
}

TEST(Gamma, NodeCodesAreLimitedBeforeTheyAreStored) {
  GammaTuning t = Straight();
  auto* r = t.mutable_dynamic_param()->mutable_gamma_r();
  const std::vector<std::pair<float, uint64_t>> cases = {{1.0f, 16384}, {1.5f, 16384}, {2.5f, 16384},
                                                         {-0.25f, 0},   {0.5f, 8192},  {std::nanf(""), 0}};
  // Inner nodes are used because slot 64 would hold a step instead of the code. Values above 1 end
  // at 16384, negative ones and NaN at 0, and the call still succeeds: unlike gamma_x, a channel
  // may fall.
  for (int i = 0; i < static_cast<int>(cases.size()); ++i) r->Set(10 + i, cases[i].first);
  RecordRun run = RunRecord(t);
  ASSERT_TRUE(run.status.ok()) << run.status.message();
  for (int i = 0; i < static_cast<int>(cases.size()); ++i) {
    EXPECT_EQ(run.out.Get(GammaOut::Gamma(0, 10 + i)), cases[i].second) << cases[i].first;
  }
}

TEST(Gamma, RequestCurveOfModeZeroBecomesTheTuningAndComesBack) {
  const Tonemap request = Request({{0.0f, 0.0f}, {1.0f, 1.0f}});
  // Mode 2 rejects a block of this type, so success here shows that the block is ignored.
  kestcam::brindlecove::BlcTuning other;  // not read in mode 0
  auto out = PatternFilled<GammaOut>();
  TonemapCurve curve;
  ASSERT_TRUE(TranslateGamma(*MakeBlock(other), request, out, curve).ok());
  for (int i : {0, 1, 13, 63}) {
    // The request is sampled at i / 65, not i / 64: node 13 lies at 0.2, and 0.2 * 16384 = 3276.8
    // rounds to 3277.
    const auto q = static_cast<uint64_t>(std::round(static_cast<float>(i) / 65.0f * 16384.0));
    EXPECT_EQ(out.Get(GammaOut::GammaX(i)), q) << i;
    for (int c = 0; c < 3; ++c) EXPECT_EQ(out.Get(GammaOut::Gamma(c, i)), q) << c << " " << i;
  }
  EXPECT_EQ(out.Get(GammaOut::GammaX(1)), 252u);
  EXPECT_EQ(out.Get(GammaOut::GammaX(13)), 3277u);
  EXPECT_EQ(out.Get(GammaOut::GammaX(64)), 16132u - 15880u);
  // The curve handed back holds the request's own two points, not the 65 sampled nodes.
  ASSERT_EQ(curve.green.size(), 2u);
  EXPECT_EQ(curve.green[1].x, 1.0f);
  EXPECT_EQ(curve.blue[1].y, 1.0f);

  // The register pair follows the same curve.
  auto config = PatternFilled<GammaConfigValue>();
  auto lut = PatternFilled<GammaLutValue>();
  ASSERT_TRUE(TranslateGamma(*MakeBlock(other), request, config, lut).ok());
  // The line passes through 0.5 at this entry, and 0.5 * 32768 = 16384.
  EXPECT_EQ(lut.Get(GammaLutValue::Entry(64)), 16384u);  // 0.5
}

TEST(Gamma, RequestCurveFailuresTouchNothing) {
  struct Case {
    Tonemap tonemap;
    std::string message;
  };
  Tonemap green_flat = Request({{0.0f, 0.0f}, {1.0f, 1.0f}});
  // Red and blue stay valid, so the message has to name the channel at fault. Equal x values are
  // refused too; they must strictly increase.
  green_flat.curve.green = {{0.5f, 0.0f}, {0.5f, 1.0f}};
  const std::vector<Case> cases = {
      {Request({{0.0f, 0.0f}}), "Tone map curve should have at least 2 data!"},
      {Request({}), "Tone map curve should have at least 2 data!"},
      {green_flat, "tonemap_curve.green[1].x must be larger than [0].x in tuning data. 0.5 0.5"},
  };
  for (const Case& c : cases) {
    RecordRun run;
    run.curve.red = {{9.0f, 9.0f}};
    EXPECT_EQ(TranslateGamma(*MakeBlock(Straight()), c.tonemap, run.out, run.curve), InvalidArgumentError(c.message));
    EXPECT_TRUE(UnnamedBitsKept(run.out, {}));
    ASSERT_EQ(run.curve.red.size(), 1u);
    EXPECT_EQ(run.curve.red[0].x, 9.0f);
  }
}

TEST(Gamma, RecordFailures) {
  struct Case {
    std::string name;
    std::function<void(GammaTuning&)> edit;
    std::string message;
  };
  // Each edit breaks one thing in a tuning that is otherwise accepted. For the channels of 64 and
  // 66 values the message shows 65, which is the number of gamma_x nodes and not the length of the
  // edited channel.
  const std::vector<Case> cases = {
      {"no dynamic part", [](GammaTuning& t) { t.clear_dynamic_param(); }, "Tuning data doesn't have region info."},
      {"no static part", [](GammaTuning& t) { t.clear_static_param(); }, "Tuning data doesn't have static info."},
      {"gamma_x of 64", [](GammaTuning& t) { t.mutable_static_param()->mutable_gamma_x()->RemoveLast(); },
       "Gamma size is wrong: 64"},
      {"gamma_r of 64", [](GammaTuning& t) { t.mutable_dynamic_param()->mutable_gamma_r()->RemoveLast(); },
       "Gamma size is wrong: 65"},
      {"gamma_b of 66", [](GammaTuning& t) { t.mutable_dynamic_param()->add_gamma_b(1); }, "Gamma size is wrong: 65"},
      {"first two nodes 0", [](GammaTuning& t) { t.mutable_static_param()->set_gamma_x(1, 0); },
       "gamma_x[1] must be larger than [0] in tuning data. 0 0"},
  };
  for (const Case& c : cases) {
    GammaTuning t = Straight();
    c.edit(t);
    RecordRun run = RunRecord(t);
    EXPECT_EQ(run.status, InvalidArgumentError(c.message)) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(run.out, {})) << c.name;
    EXPECT_EQ(run.curve.red.size(), 1u) << c.name;
  }
  // In mode 2 the block is read, so one of another type is an error.
  kestcam::brindlecove::BlcTuning other;
  auto out = PatternFilled<GammaOut>();
  TonemapCurve curve;
  EXPECT_EQ(TranslateGamma(*MakeBlock(other), Keep(), out, curve), InvalidArgumentError("Invalid TuningBlock!"));
}

TEST(Gamma, LastStepsAndTheResampledCurve) {
  GammaTuning t = Straight();
  t.mutable_dynamic_param()->set_gamma_r(64, 0.75f);  // below node 63 (0.984375)
  RecordRun run = RunRecord(t);
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(run.out.Get(GammaOut::LastStepNegative(0)), 1u);
  EXPECT_EQ(run.out.Get(GammaOut::LastStepNegative(1)), 0u);
  // The step is stored as a magnitude with its sign in a flag of its own: 0.75 * 16384 = 12288
  // lies 3840 below node 63 at 16128.
  EXPECT_EQ(run.out.Get(GammaOut::Gamma(0, 64)), 16128u - 12288u);
  EXPECT_EQ(run.out.Get(GammaOut::Gamma(1, 64)), 256u);
  // The returned curve has 64 points at i / 63, so the last one sits at x = 1 and point 21 at
  // exactly one third.
  ASSERT_EQ(run.curve.green.size(), 64u);
  EXPECT_EQ(run.curve.green[63].x, 1.0f);
  EXPECT_FLOAT_EQ(run.curve.green[21].y, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(run.curve.red[63].y, 0.75f);

  // A last node below its previous one, with the resampling still possible.
  t = Straight();
  t.mutable_static_param()->set_gamma_x(63, 1.0f);
  t.mutable_static_param()->set_gamma_x(64, 0.5f);
  run = RunRecord(t);
  EXPECT_EQ(run.status, InvalidArgumentError("Last gamma_x can't be negative!"));
  // The error comes after part of the record is written. The x slot already holds the magnitude of
  // the step, 16384 - 8192, while the red slot still holds the plain code of 1.0 and not the step
  // of 256. Callers can't expect an untouched record from this failure.
  EXPECT_EQ(run.out.Get(GammaOut::GammaX(64)), 8192u);
  EXPECT_EQ(run.out.Get(GammaOut::Gamma(0, 64)), 16384u);
}

TEST(Gamma, RegisterTranslator) {
  // Disabled: only the config byte.
  GammaTuning t = Straight();
  t.set_enable(false);
  auto config = PatternFilled<GammaConfigValue>();
  auto lut = PatternFilled<GammaLutValue>();
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateGamma", [&] {
    ASSERT_TRUE(TranslateGamma(*MakeBlock(t), Keep(), config, lut).ok());
  }));
  // The low byte is 0 when disabled and 1 when enabled; the upper bits keep the pattern in both
  // cases.
  EXPECT_EQ(config.words[0], kPattern & ~0xFFu);
  EXPECT_TRUE(UnnamedBitsKept(lut, {}));

  struct Case {
    std::string name;
    std::function<void(GammaTuning&)> edit;
    std::string message;
  };
  // The number of gamma_x values sets how many green values are needed, so 40 are too few for 65
  // nodes. These checks come before the table is cleared, and the pattern in it survives.
  const std::vector<Case> cases = {
      {"one node", [](GammaTuning& t) { t.mutable_static_param()->mutable_gamma_x()->Truncate(1); },
       "Tuning data has too few gamma_x values: 1"},
      {"short green", [](GammaTuning& t) { t.mutable_dynamic_param()->mutable_gamma_g()->Truncate(40); },
       "Tuning data has too few gamma_g values: 40"},
      {"no dynamic part", [](GammaTuning& t) { t.clear_dynamic_param(); }, "Tuning data doesn't have region info."},
  };
  for (const Case& c : cases) {
    t = Straight();
    c.edit(t);
    lut = PatternFilled<GammaLutValue>();
    EXPECT_EQ(TranslateGamma(*MakeBlock(t), Keep(), config, lut), InvalidArgumentError(c.message)) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(lut, {})) << c.name;
  }

  // Fewer, uneven nodes; a degenerate segment stops the table where it is met.
  t.Clear();
  t.set_enable(true);
  for (float x : {0.0f, 0.25f, 0.5f, 0.5f}) t.mutable_static_param()->add_gamma_x(x);
  // Red and blue stay empty, which is accepted because the register table is sampled from green.
  for (float y : {0.0f, 0.5f, 0.75f, 0.75f}) t.mutable_dynamic_param()->add_gamma_g(y);
  lut = PatternFilled<GammaLutValue>();
  EXPECT_EQ(TranslateGamma(*MakeBlock(t), Keep(), config, lut),
            InvalidArgumentError("gamma_x[3] must be larger than [2] in tuning data. 0.5 0.5"));
  // Halfway along the first segment the curve reaches 0.25, and 0.25 * 32768 = 8192.
  EXPECT_EQ(lut.Get(GammaLutValue::Entry(32)), 8192u);   // 0.125 -> 0.25
  EXPECT_EQ(lut.Get(GammaLutValue::Entry(48)), 16384u);  // 0.25 -> 0.5
  EXPECT_EQ(lut.Get(GammaLutValue::Entry(64)), 24576u);  // 0.5 -> 0.75
  // Entries past 0.5 need the segment between nodes 2 and 3, which has no width. The table is
  // zeroed before it is filled, so after this error it holds valid entries up to 64 and 0 here.
  EXPECT_EQ(lut.Get(GammaLutValue::Entry(65)), 0u);      // cleared, not reached
}

}  // namespace
}  // namespace cadmo
