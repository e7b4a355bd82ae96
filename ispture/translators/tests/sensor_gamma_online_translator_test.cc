// Sensor gamma.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cadmo/log.h"
#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/testing/fixed_record_checks.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/sensor_gamma_param.pb.h"
#include "platform/log/log.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::SensorGammaTuning;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using SensorGammaOut = SensorGammaIppOutput;
using LinConfig = LinearizationConfigValue;
using LinLut = LinearizationLutValue;

// On leaves the decision to the message's enable flag. Off turns the block off in both
// translators, but they differ in when they look at the block's type.
constexpr auto kSensorGammaOn = static_cast<TonemapMode>(1);
constexpr auto kSensorGammaOff = static_cast<TonemapMode>(0);
// Has to match the translator's log text exactly, since the tests search for it inside the
// captured line.
constexpr const char* kFallbackLine = "Sensor Gamma doesn't have dynamic parameters. Set it to linear.";

// A square-root curve of `points` values.
SensorGammaTuning SensorGammaMessage(int points = 129) {
  // Point i is sqrt(i / 128), so the default 129 points run from 0 to 1.0 and point 32 is exactly
  // 0.5. Other counts serve the size checks. With 0 points the dynamic part is still present,
  // which leads to the size error and not to the linear fallback used when that part is missing.
  SensorGammaTuning t;
  t.set_enable(true);
  t.mutable_static_param();
  t.mutable_dynamic_param();  // present even when empty
  for (int i = 0; i < points; ++i) t.mutable_dynamic_param()->add_gamma_y(std::sqrt(static_cast<float>(i) / 128.0f));
  return t;
}

// The curve's end value has no point of its own in the record; it shows up only through
// kLastSegment, the rise from point 127 to the end.
std::vector<BitField> SensorGammaCurveFields() {
  std::vector<BitField> f = {SensorGammaOut::kBypass, SensorGammaOut::kLastSegment};
  for (int i = 0; i < SensorGammaOut::kPoints; ++i) f.push_back(SensorGammaOut::Point(i));
  return f;
}

TEST(SensorGammaPipeline, CurvePointsAndLastSegment) {
  SensorGammaTuning m = SensorGammaMessage();
  auto* y = m.mutable_dynamic_param()->mutable_gamma_y();
  y->Set(1, 2.5f);    // clamps to 32767
  y->Set(2, -0.25f);  // clamps to 0
  auto block = MakeBlock(m);
  auto out = PatternFilled<SensorGammaOut>();
  // The status is kept outside the lambda so that its message can be printed once the scope check
  // has passed.
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateSensorGammaPro",
                                  [&] { s = TranslateSensorGammaPro(*block, out, kSensorGammaOn); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(out.Get(SensorGammaOut::kBypass), 0u);
  EXPECT_EQ(out.Get(SensorGammaOut::Point(0)), 0u);
  EXPECT_EQ(out.Get(SensorGammaOut::Point(1)), 32767u);
  EXPECT_EQ(out.Get(SensorGammaOut::Point(2)), 0u);
  EXPECT_EQ(out.Get(SensorGammaOut::Point(32)), 8192u);     // sqrt(1/4)
  EXPECT_EQ(out.Get(SensorGammaOut::Point(127)), 16320u);   // sqrt(127/128) x 16384 = 16319.9
  EXPECT_EQ(out.Get(SensorGammaOut::kLastSegment), 64u);    // 16384 - 16320
  EXPECT_EQ(out.words[1] >> 16, 32767u);       // point 1 in the high half of word 1
  EXPECT_TRUE(UnnamedBitsKept(out, SensorGammaCurveFields()));

  // A falling end gives a last segment of 0.
  y->Set(128, 0.5f);
  // The block is built again after each edit, so the test does not depend on whether a block
  // follows later changes to the message.
  block = MakeBlock(m);
  ASSERT_TRUE(TranslateSensorGammaPro(*block, out, kSensorGammaOn).ok());
  // The end is now 0.5 x 16384 = 8192, below point 127 at 16320; the difference of -8128 is raised
  // to 0.
  EXPECT_EQ(out.Get(SensorGammaOut::kLastSegment), 0u);

  // The end is not clamped before point 127 is taken from it: 40960 - 16320.
  y->Set(128, 2.5f);
  block = MakeBlock(m);
  ASSERT_TRUE(TranslateSensorGammaPro(*block, out, kSensorGammaOn).ok());
  EXPECT_EQ(out.Get(SensorGammaOut::kLastSegment), 24640u);
  // Only the difference is limited to the field.
  y->Set(128, 4.0f);
  block = MakeBlock(m);
  ASSERT_TRUE(TranslateSensorGammaPro(*block, out, kSensorGammaOn).ok());
  // 4.0 x 16384 = 65536, less 16320 is 49216, which is over the limit of 32767.
  EXPECT_EQ(out.Get(SensorGammaOut::kLastSegment), 32767u);
}

TEST(SensorGammaPipeline, ModeOffDisabledWrongSizeAndOtherBlocks) {
  // Mode 0 sets only bypass, even for a block of another type.
  auto other = MakeBlock(kestcam::brindlecove::DpcTuning());
  auto out = PatternFilled<SensorGammaOut>();
  ASSERT_TRUE(TranslateSensorGammaPro(*other, out, kSensorGammaOff).ok());
  EXPECT_EQ(out.Get(SensorGammaOut::kBypass), 1u);
  EXPECT_TRUE(UnnamedBitsKept(out, {SensorGammaOut::kBypass}));
  // The same foreign block that passed with mode 0 is refused once the mode is on, so this
  // translator looks at the mode before the type.
  EXPECT_EQ(TranslateSensorGammaPro(*other, out, kSensorGammaOn).message(), "Invalid TuningBlock!");

  SensorGammaTuning disabled = SensorGammaMessage();
  // The curve in the message is valid, so the flag alone is what keeps it from being written.
  disabled.set_enable(false);
  auto block = MakeBlock(disabled);
  out = PatternFilled<SensorGammaOut>();
  ASSERT_TRUE(TranslateSensorGammaPro(*block, out, kSensorGammaOn).ok());
  EXPECT_EQ(out.Get(SensorGammaOut::kBypass), 1u);
  EXPECT_TRUE(UnnamedBitsKept(out, {SensorGammaOut::kBypass}));  // the curve is left as it was

  // One too few, one too many and none at all: the length must be exactly 129, and a longer curve
  // is not cut down.
  for (int points : {128, 130, 0}) {
    block = MakeBlock(SensorGammaMessage(points));
    out = PatternFilled<SensorGammaOut>();
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateSensorGammaPro",
                                    [&] { s = TranslateSensorGammaPro(*block, out, kSensorGammaOn); }));
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
    EXPECT_EQ(s.message(), "Gamma y size is wrong! can't be converted to hardware lut: " + std::to_string(points));
    // Bypass is left out of the comparison, so this check allows it to change on a failure; the
    // curve bits may not.
    EXPECT_TRUE(UnnamedBitsKept(out, {SensorGammaOut::kBypass}));
  }
}

// A missing dynamic part is not an error, unlike an empty one: the call succeeds with a straight
// line. In steps of 128 point 127 is 16256, and the last segment of 128 brings the end to 16384,
// or 1.0.
TEST(SensorGammaPipeline, MissingCurveLogsAndUsesTheIdentity) {
  SensorGammaTuning m = SensorGammaMessage();
  m.clear_dynamic_param();
  auto block = MakeBlock(m);
  auto out = PatternFilled<SensorGammaOut>();
  // Must exist before the call so that it can catch the line logged during it.
  platform::log::CaptureSink capture;
  ASSERT_TRUE(TranslateSensorGammaPro(*block, out, kSensorGammaOn).ok());
  for (int i = 0; i < SensorGammaOut::kPoints; ++i)
    EXPECT_EQ(out.Get(SensorGammaOut::Point(i)), static_cast<uint64_t>(128 * i)) << i;
  EXPECT_EQ(out.Get(SensorGammaOut::kLastSegment), 128u);
  // An ASSERT, because the lines below index the first entry and must not run on an empty list.
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_NE(capture.Lines()[0].text.find(kFallbackLine), std::string::npos);
  EXPECT_NE(capture.Lines()[0].text.find("sensor_gamma_online_translator"), std::string::npos);
}

// In this table 1.0 is 32768 and also the ceiling, while the pipeline record scales 1.0 to 16384
// and lets values go above it. One curve is written alike to the four channels of an entry.
TEST(SensorGammaRegister, TableClampsAtOneAndKeepsFourChannels) {
  SensorGammaTuning m = SensorGammaMessage();
  m.mutable_dynamic_param()->mutable_gamma_y()->Set(5, 2.5f);
  auto block = MakeBlock(m);
  auto config = PatternFilled<LinConfig>();
  auto lut = PatternFilled<LinLut>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses(
      "TranslateSensorGamma", [&] { s = TranslateSensorGamma(*block, kestcam::BGGR, config, lut, kSensorGammaOn); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(config.Get(LinConfig::kEnable), 1u);
  EXPECT_EQ(config.Get(LinConfig::kPixelOrder), 3u);  // BGGR in v9aa order
  EXPECT_TRUE(UnnamedBitsKept(config, {LinConfig::kEnable, LinConfig::kPixelOrder}));
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(lut.Get(LinLut::Entry(5, c)), 32768u) << c;     // 2.5 clamps to 1.0
    EXPECT_EQ(lut.Get(LinLut::Entry(32, c)), 16384u) << c;    // sqrt(1/4)
    EXPECT_EQ(lut.Get(LinLut::Entry(128, c)), 32768u) << c;
  }
  // An entry takes two words with two 16-bit channels in each, so entry 32 starts at word 64.
  // Shift binds tighter than OR, so the value is 16384 in both halves.
  EXPECT_EQ(lut.words[2 * 32], 16384u | 16384u << 16);
}

// The order of checks is the reverse of the pipeline translator's: a foreign block fails here even
// with the mode off. Both outputs carry over from step to step and are refilled only where an
// earlier write would hide the result.
TEST(SensorGammaRegister, ModeOffDisabledSizesAndFallback) {
  // The block's type is checked before the mode.
  auto other = MakeBlock(kestcam::brindlecove::DpcTuning());
  auto config = PatternFilled<LinConfig>();
  auto lut = PatternFilled<LinLut>();
  EXPECT_EQ(TranslateSensorGamma(*other, kestcam::RGGB, config, lut, kSensorGammaOff).message(),
            "Invalid TuningBlock!");
  EXPECT_TRUE(UnnamedBitsKept(config, {}));

  auto block = MakeBlock(SensorGammaMessage());
  ASSERT_TRUE(TranslateSensorGamma(*block, kestcam::RGGB, config, lut, kSensorGammaOff).ok());
  EXPECT_EQ(config.Get(LinConfig::kEnable), 0u);
  // With the mode off the pixel order is not written either, only the enable bit.
  EXPECT_TRUE(UnnamedBitsKept(config, {LinConfig::kEnable}));
  EXPECT_TRUE(UnnamedBitsKept(lut, {}));

  SensorGammaTuning disabled = SensorGammaMessage();
  disabled.set_enable(false);
  block = MakeBlock(disabled);
  // The previous call already wrote enable as 0, so a fresh pattern is needed to see this call's
  // effect on the register.
  config = PatternFilled<LinConfig>();
  ASSERT_TRUE(TranslateSensorGamma(*block, kestcam::RGGB, config, lut, kSensorGammaOn).ok());
  EXPECT_EQ(config.Get(LinConfig::kEnable), 0u);
  EXPECT_TRUE(UnnamedBitsKept(config, {LinConfig::kEnable}));
  EXPECT_TRUE(UnnamedBitsKept(lut, {}));

  block = MakeBlock(SensorGammaMessage(128));
  EXPECT_EQ(TranslateSensorGamma(*block, kestcam::RGGB, config, lut, kSensorGammaOn).message(),
            "Gamma y size is wrong! can't be converted to hardware lut: 128");
  // The table has not been refilled since the start, so this shows that none of the calls so far
  // wrote to it.
  EXPECT_TRUE(UnnamedBitsKept(lut, {}));

  SensorGammaTuning no_curve = SensorGammaMessage();
  no_curve.clear_dynamic_param();
  block = MakeBlock(no_curve);
  platform::log::CaptureSink capture;
  ASSERT_TRUE(TranslateSensorGamma(*block, kestcam::RGGB, config, lut, kSensorGammaOn).ok());
  // The fallback line climbs 256 per entry: 256 at entry 1, 32512 at entry 127 and 32768, or 1.0,
  // at entry 128.
  EXPECT_EQ(lut.Get(LinLut::Entry(1, 3)), 256u);
  EXPECT_EQ(lut.Get(LinLut::Entry(127, 0)), 256u * 127);
  EXPECT_EQ(lut.Get(LinLut::Entry(128, 2)), 32768u);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_NE(capture.Lines()[0].text.find(kFallbackLine), std::string::npos);
}

// The defaults are active straight lines: the pipeline record is not bypassed and the register
// table is enabled.
TEST(SensorGammaDefaults, IdentityCurves) {
  auto out = PatternFilled<SensorGammaOut>();
  auto fixed = PatternFilled<SensorGammaIppFixedOutput>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultSensorGammaPro", [&] { s = GetDefaultSensorGammaPro(out, fixed); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(out.Get(SensorGammaOut::kBypass), 0u);
  for (int i = 0; i < SensorGammaOut::kPoints; ++i)
    EXPECT_EQ(out.Get(SensorGammaOut::Point(i)), static_cast<uint64_t>(128 * i)) << i;
  EXPECT_EQ(out.Get(SensorGammaOut::kLastSegment), 128u);

  auto config = PatternFilled<LinConfig>();
  auto lut = PatternFilled<LinLut>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultSensorGamma", [&] { s = GetDefaultSensorGamma(config, lut); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(config.Get(LinConfig::kEnable), 1u);
  EXPECT_EQ(config.Get(LinConfig::kPixelOrder), 0u);
  for (int i = 0; i < LinLut::kEntries; ++i) {
    for (int c = 0; c < 4; ++c) {
      // Entry 128 lies on the same line as the others, since 256 x 128 is 32768, the table's 1.0.
      EXPECT_EQ(lut.Get(LinLut::Entry(i, c)), i == 128 ? 32768u : static_cast<uint64_t>(256 * i)) << i;
    }
  }
}

// The fixed record as published, word by word, over the 0xA5A5A5A5 pattern.
constexpr uint32_t kSensorGammaFixedWords[] = {
    0x84008400u, 0xA5A5A5A4u, 0x00800000u, 0x01800100u, 0x02800200u, 0x03800300u,
    0x04800400u, 0x05800500u, 0x06800600u, 0x07800700u, 0x08800800u, 0x09800900u,
    0x0A800A00u, 0x0B800B00u, 0x0C800C00u, 0x0D800D00u, 0x0E800E00u, 0x0F800F00u,
    0x10801000u, 0x11801100u, 0x12801200u, 0x13801300u, 0x14801400u, 0x15801500u,
    0x16801600u, 0x17801700u, 0x18801800u, 0x19801900u, 0x1A801A00u, 0x1B801B00u,
    0x1C801C00u, 0x1D801D00u, 0x1E801E00u, 0x1F801F00u, 0x20802000u, 0x21802100u,
    0x22802200u, 0x23802300u, 0x24802400u, 0x25802500u, 0x26802600u, 0x27802700u,
    0x28802800u, 0x29802900u, 0x2A802A00u, 0x2B802B00u, 0x2C802C00u, 0x2D802D00u,
    0x2E802E00u, 0x2F802F00u, 0x30803000u, 0x31803100u, 0x32803200u, 0x33803300u,
    0x34803400u, 0x35803500u, 0x36803600u, 0x37803700u, 0x38803800u, 0x39803900u,
    0x3A803A00u, 0x3B803B00u, 0x3C803C00u, 0x3D803D00u, 0x3E803E00u, 0x3F803F00u,
    0xA5A50080u,
};

// Compares whole words, so bits the defaults leave alone must show the pattern too, such as the
// upper half of the last word. The single reads after it tie a few fields to their place in the
// table.
TEST(SensorGammaDefaults, FixedRecordHoldsItsPublishedWords) {
  auto out = PatternFilled<SensorGammaOut>();
  auto fixed = PatternFilled<SensorGammaIppFixedOutput>();
  ASSERT_TRUE(GetDefaultSensorGammaPro(out, fixed).ok());
  EXPECT_TRUE(translators::testing::RecordWordsAre(fixed, kSensorGammaFixedWords));
  // The low half of word 0 is 0x8400; without its top bit, which lies outside this field, 0x0400 =
  // 1024 remains.
  EXPECT_EQ(fixed.Get(BitField::InWord(0, 0, 13)), 1024u);
  // 128 x 127 = 16256 = 0x3F80, the upper half of word 65, because the points are packed two to a
  // word from word 2 on.
  EXPECT_EQ(fixed.Get(SensorGammaIppFixedOutput::Point(127)), 128u * 127);
  EXPECT_EQ(fixed.Get(BitField::InWord(66, 0, 15)), 128u);
}

}  // namespace
}  // namespace cadmo
