// Black level and digital gain.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ispture/translators/blc_online_translator.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "platform/log/log.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::BlcTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;

// A message with the given lists (R, Gr, Gb, B) and both parts present.
BlcTuning BlcMessage(std::vector<float> r, std::vector<float> gr, std::vector<float> gb, std::vector<float> b,
                     bool enable = true) {
  // mutable_static_param() makes the static part present without setting a value in it, since the
  // pipeline and BLC register translators refuse a message that lacks it. The lists may differ in
  // length: the pipeline record needs four values per channel, the registers read just the first.
  BlcTuning t;
  t.set_enable(enable);
  t.mutable_static_param();
  auto* d = t.mutable_dynamic_param();
  for (float v : r) d->add_offsets_r(v);
  for (float v : gr) d->add_offsets_gr(v);
  for (float v : gb) d->add_offsets_gb(v);
  for (float v : b) d->add_offsets_b(v);
  return t;
}

// Black level 64 is the usual argument: from 10 bits it becomes 1024 at 14 bits and 2048 at 15
// bits, the two scales the expected numbers below come from.
BlcTuning Uniform(float offset) {
  return BlcMessage({offset, offset, offset, offset}, {offset, offset, offset, offset},
                    {offset, offset, offset, offset}, {offset, offset, offset, offset});
}

// Ten-bit input with unit gain, so the gains in the results come from the black level stretch
// alone.
constexpr BlcInput kBlcInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f};

// Lists the fields a successful translation may write; bits outside them have to keep the fill
// pattern. A newly written field has to be added here, or UnnamedBitsKept reports it.
std::vector<BitField> BlcPipelineFields() {
  std::vector<BitField> f = {BlcIppOutput::kBypass, BlcIppOutput::kMonoSensor, BlcIppOutput::kWord1Bit1,
                             BlcIppOutput::kWord1Bit2, BlcIppOutput::kWord1Bit3, BlcIppOutput::kGainFormat};
  for (int s = 0; s < 16; ++s) {
    f.push_back(BlcIppOutput::Offset(s));
    f.push_back(BlcIppOutput::Gain(s));
  }
  return f;
}

std::vector<BitField> BlcRegisterFields() {
  return {BlcConfigValue::kEnable, BlcConfigValue::kPixelOrder, BlcConfigValue::kOffset[0],
          BlcConfigValue::kOffset[1], BlcConfigValue::kOffset[2], BlcConfigValue::kOffset[3]};
}

std::vector<BitField> DgRegisterFields() {
  return {DgConfigValue::kEnable, DgConfigValue::kPixelOrder, DgConfigValue::kSwDgain[0],
          DgConfigValue::kSwDgain[1], DgConfigValue::kSwDgain[2], DgConfigValue::kSwDgain[3]};
}

// Takes the static accessor itself, BlcIppOutput::Offset or BlcIppOutput::Gain, and returns the 16
// slots in order, so a test compares a whole tile at once.
std::vector<uint64_t> BlcSlots(const BlcIppOutput& out, BitField (*field)(int)) {
  std::vector<uint64_t> v;
  for (int s = 0; s < 16; ++s) v.push_back(out.Get(field(s)));
  return v;
}

TEST(BlcDefaults, EveryShapeGivesItsDefaultValuesAndKeepsTheOtherBits) {
  auto record = PatternFilled<BlcIppOutput>();
  auto fixed = PatternFilled<BlcIppFixedOutput>();
  // ASSERT_TRUE inside the lambda returns from the lambda, not from the test; a failed status is
  // still recorded as a test failure. The same holds wherever a call is wrapped like this.
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultBlc", [&] { ASSERT_TRUE(GetDefaultBlc(record, fixed).ok()); }));
  // 31744 is 32768 - 1024: the record stores black levels negated at 14 bits, and 64 at 10 bits is
  // 1024 there.
  EXPECT_EQ(BlcSlots(record, BlcIppOutput::Offset), std::vector<uint64_t>(16, 31744));
  // 16383 / (16383 - 1024) is 1.06667, and times 1024 that is 1092.3, cut to 1092.
  EXPECT_EQ(BlcSlots(record, BlcIppOutput::Gain), std::vector<uint64_t>(16, 1092));
  EXPECT_EQ(record.Get(BlcIppOutput::kGainFormat), 4u);
  EXPECT_EQ(record.Get(BlcIppOutput::kBypass), 0u);
  EXPECT_EQ(record.words[1] & 0xF, 0x6u);  // not mono, bits 1 and 2 set, bit 3 clear
  EXPECT_TRUE(UnnamedBitsKept(record, BlcPipelineFields()));
  EXPECT_EQ(fixed.Get(BlcIppFixedOutput::kWord0), 16383u);
  EXPECT_EQ(fixed.Get(BlcIppFixedOutput::kWord1), 16385u);
  for (size_t w = 2; w < BlcIppFixedOutput::kWordCount; ++w) EXPECT_EQ(fixed.words[w], 0u) << w;
  EXPECT_TRUE(UnnamedBitsKept(fixed, {BlcIppFixedOutput::kWord0, BlcIppFixedOutput::kWord1,
                                      BitField::Bits(64, 10 * 32 - 1)}));

  auto blc = PatternFilled<BlcConfigValue>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultBlc", [&] { ASSERT_TRUE(GetDefaultBlc(&blc).ok()); }));
  EXPECT_EQ(blc.Get(BlcConfigValue::kEnable), 1u);
  EXPECT_EQ(blc.Get(BlcConfigValue::kPixelOrder), 0u);
  // The register holds the black level positive and at 15 bits, 64 x 32 = 2048, unlike the negated
  // 14-bit offsets of the pipeline record.
  for (const BitField& f : BlcConfigValue::kOffset) EXPECT_EQ(blc.Get(f), 2048u);
  EXPECT_TRUE(UnnamedBitsKept(blc, BlcRegisterFields()));

  for (const bool through_dg : {false, true}) {
    auto dg = PatternFilled<DgConfigValue>();
    ASSERT_TRUE(ScopeOpensAndCloses(through_dg ? "GetDefaultDg" : "GetDefaultBlc", [&] {
      ASSERT_TRUE((through_dg ? GetDefaultDg(dg) : GetDefaultBlc(&dg)).ok());
    }));
    EXPECT_EQ(dg.Get(DgConfigValue::kEnable), 1u);
    EXPECT_EQ(dg.Get(DgConfigValue::kPixelOrder), 0u);
    // The register gain has 16 fraction bits: 32768 / (32768 - 2048) x 65536 = 69905.07.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(dg.GetSwDgainChannel(c), 69905u) << c;
    EXPECT_TRUE(UnnamedBitsKept(dg, DgRegisterFields()));
  }
}

// One row per failing return path: its status text and the scope it must close.
struct BlcFailureCase {
  const char* name;
  const char* trace;
  // Deferred so that the call runs while ScopeOpensAndCloses is recording.
  std::function<Status()> call;
  std::string message;
};

TEST(BlcFailures, EachCheckHasItsTextAndClosesTheScope) {
  auto dpc = MakeBlock(kestcam::brindlecove::DpcTuning());
  BlcTuning no_dynamic = Uniform(64);
  no_dynamic.clear_dynamic_param();
  BlcTuning no_static = Uniform(64);
  no_static.clear_static_param();
  // Three values are too few for the pipeline record, which wants four per channel. The registers
  // accept shorter lists and refuse an empty one, hence the separate message with no B values.
  BlcTuning short_list = Uniform(64);
  short_list.mutable_dynamic_param()->mutable_offsets_gb()->RemoveLast();
  BlcTuning empty_list = Uniform(64);
  empty_list.mutable_dynamic_param()->clear_offsets_b();
  auto good = MakeBlock(Uniform(64));
  auto missing_dynamic = MakeBlock(no_dynamic);
  auto missing_static = MakeBlock(no_static);
  // MakeBlock takes its argument by value, so short_list stays whole and can supply the
  // DebugString text expected in the table.
  auto short_block = MakeBlock(short_list);
  auto empty_block = MakeBlock(empty_list);
  auto at_full_scale = MakeBlock(Uniform(1024));   // 1024 at 10 bits is 32768 at 15 bits
  auto above_full_scale = MakeBlock(Uniform(16385));
  // Ordered comparisons with NaN are false, so a plain "offset >= limit" test would let it
  // through; the register translator has to refuse it with the same text as an offset that is too
  // large.
  auto not_a_number = MakeBlock(BlcMessage({std::nanf("")}, {64}, {64}, {64}));
  BlcIppOutput record;
  BlcConfigValue blc;
  DgConfigValue dg;
  auto with = [](int bits, float gain) { return BlcInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, bits, gain}; };
  auto dg_with = [](int bits, float gain) { return DgInput{kestcam::RGGB, bits, gain}; };
  const float nan = std::nanf("");

  // The rows also record differences between the overloads: the pipeline record refuses depths 0
  // and 17, the registers refuse 16, and a missing part is worded per output. A bit depth of the
  // lowest int gets past the depth check and is caught later, when the scaled offset becomes
  // infinite. 16385 at 14 bits doubles to 32770, past the 32768 full scale.
  const BlcFailureCase cases[] = {
      {"pipeline, other block", "TranslateBlc", [&] { return TranslateBlc(*dpc, kBlcInput, record); },
       "Invalid TuningBlock!"},
      {"pipeline, no dynamic part", "TranslateBlc", [&] { return TranslateBlc(*missing_dynamic, kBlcInput, record); },
       "Tuning data doesn't have region info."},
      {"pipeline, no static part", "TranslateBlc", [&] { return TranslateBlc(*missing_static, kBlcInput, record); },
       "Tuning data doesn't have static info."},
      {"pipeline, bit depth 0", "TranslateBlc", [&] { return TranslateBlc(*good, with(0, 1), record); },
       "Sensor bit depth doesn't match with hardware pipeline 0"},
      {"pipeline, bit depth 17", "TranslateBlc", [&] { return TranslateBlc(*good, with(17, 1), record); },
       "Sensor bit depth doesn't match with hardware pipeline 17"},
      {"pipeline, three offsets", "TranslateBlc", [&] { return TranslateBlc(*short_block, kBlcInput, record); },
       "Offsets size is wrong: " + short_list.dynamic_param().DebugString()},
      {"pipeline, gain below 1", "TranslateBlc", [&] { return TranslateBlc(*good, with(10, 0.5f), record); },
       "digital_gain should be higher than 1.0f 0.5"},
      {"pipeline, gain not a number", "TranslateBlc", [&] { return TranslateBlc(*good, with(10, nan), record); },
       "digital_gain should be higher than 1.0f nan"},
      {"register, null", "TranslateBlc",
       [&] { return TranslateBlc(*good, kBlcInput, static_cast<BlcConfigValue*>(nullptr)); },
       "Output is null pointer!"},
      {"register, other block", "TranslateBlc", [&] { return TranslateBlc(*dpc, kBlcInput, &blc); },
       "Invalid TuningBlock!"},
      {"register, no static part", "TranslateBlc", [&] { return TranslateBlc(*missing_static, kBlcInput, &blc); },
       "BlcTuning proto doesn't have static param!"},
      {"register, no dynamic part", "TranslateBlc", [&] { return TranslateBlc(*missing_dynamic, kBlcInput, &blc); },
       "BlcTuning proto doesn't have dynamic param!"},
      {"register, bit depth 16", "TranslateBlc", [&] { return TranslateBlc(*good, with(16, 1), &blc); },
       "Sensor bit depth is larger than v9aa pipeline!16"},
      {"register, empty list", "TranslateBlc", [&] { return TranslateBlc(*empty_block, kBlcInput, &blc); },
       "Offsets can't be empty in blc dynamic parameters."},
      {"register, offset above full scale", "TranslateBlc",
       [&] { return TranslateBlc(*above_full_scale, with(14, 1), &blc); },
       "Offset is too large to calculate stretch gain! 32770"},
      {"register, offset at full scale", "TranslateBlc", [&] { return TranslateBlc(*at_full_scale, kBlcInput, &blc); },
       "Offset is too large to calculate stretch gain! 32768"},
      {"register, offset not a number", "TranslateBlc", [&] { return TranslateBlc(*not_a_number, kBlcInput, &blc); },
       "Offset is too large to calculate stretch gain! nan"},
      {"register, bit depth far below 0", "TranslateBlc",
       [&] { return TranslateBlc(*good, with(std::numeric_limits<int>::min(), 1), &blc); },
       "Offset is too large to calculate stretch gain! inf"},
      {"dg by blc, null", "TranslateBlc",
       [&] { return TranslateBlc(*good, kBlcInput, static_cast<DgConfigValue*>(nullptr)); }, "Output is null pointer!"},
      {"dg by blc, other block", "TranslateBlc", [&] { return TranslateBlc(*dpc, kBlcInput, &dg); },
       "Invalid TuningBlock!"},
      {"dg by blc, no dynamic part", "TranslateBlc", [&] { return TranslateBlc(*missing_dynamic, kBlcInput, &dg); },
       "BlcTuning proto doesn't have dynamic param!"},
      {"dg by blc, bit depth 16", "TranslateBlc", [&] { return TranslateBlc(*good, with(16, 1), &dg); },
       "Sensor bit depth is larger than v9aa pipeline!16"},
      {"dg by blc, empty list", "TranslateBlc", [&] { return TranslateBlc(*empty_block, kBlcInput, &dg); },
       "Offsets can't be empty in blc dynamic parameters."},
      {"dg by blc, gain below 1", "TranslateBlc", [&] { return TranslateBlc(*good, with(10, 0.99f), &dg); },
       "Digital gain is lower than 1!"},
      {"dg by blc, gain not a number", "TranslateBlc", [&] { return TranslateBlc(*good, with(10, nan), &dg); },
       "Digital gain is lower than 1!"},
      {"dg, other block", "TranslateDg", [&] { return TranslateDg(*dpc, dg_with(10, 1), dg); },
       "Invalid TuningBlock!"},
      {"dg, no dynamic part", "TranslateDg", [&] { return TranslateDg(*missing_dynamic, dg_with(10, 1), dg); },
       "BlcTuning proto doesn't have dynamic param!"},
      {"dg, bit depth 16", "TranslateDg", [&] { return TranslateDg(*good, dg_with(16, 1), dg); },
       "Sensor bit depth is larger than v9aa pipeline!16"},
      {"dg, empty list", "TranslateDg", [&] { return TranslateDg(*empty_block, dg_with(10, 1), dg); },
       "Offsets can't be empty in blc dynamic parameters."},
      {"dg, offset at full scale", "TranslateDg", [&] { return TranslateDg(*at_full_scale, dg_with(10, 1), dg); },
       "Offset is too large to calculate stretch gain! 32768"},
      {"dg, gain below 1", "TranslateDg", [&] { return TranslateDg(*good, dg_with(10, 0.5f), dg); },
       "Digital gain is lower than 1!"},
      {"defaults, null register", "GetDefaultBlc",
       [&] { return GetDefaultBlc(static_cast<BlcConfigValue*>(nullptr)); }, "Output is null pointer!"},
      {"defaults, null dg register", "GetDefaultBlc",
       [&] { return GetDefaultBlc(static_cast<DgConfigValue*>(nullptr)); }, "Output is null pointer!"},
  };
  for (const BlcFailureCase& c : cases) {
    // The status is taken out by reference since ScopeOpensAndCloses runs a callable without a
    // result. EXPECT keeps the remaining rows running after a mismatch.
    Status status;
    EXPECT_TRUE(ScopeOpensAndCloses(c.trace, [&] { status = c.call(); })) << c.name;
    EXPECT_EQ(status, InvalidArgumentError(c.message)) << c.name;
  }
}

// Complements the failure table, which covers the early returns. The overload that fills the DG
// register opens the scope TranslateBlc, not TranslateDg.
TEST(BlcTraces, EveryTranslatorClosesItsScopeOnSuccess) {
  auto block = MakeBlock(Uniform(64));
  BlcIppOutput record;
  BlcConfigValue blc;
  DgConfigValue dg;
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateBlc", [&] { ASSERT_TRUE(TranslateBlc(*block, kBlcInput, record).ok()); }));
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateBlc", [&] { ASSERT_TRUE(TranslateBlc(*block, kBlcInput, &blc).ok()); }));
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateBlc", [&] { ASSERT_TRUE(TranslateBlc(*block, kBlcInput, &dg).ok()); }));
  EXPECT_TRUE(ScopeOpensAndCloses(
      "TranslateDg", [&] { ASSERT_TRUE(TranslateDg(*block, DgInput{kestcam::RGGB, 10, 1.0f}, dg).ok()); }));
}

TEST(BlcFailures, FieldsWrittenBeforeAFailingCheckStayWritten) {
  auto short_list = Uniform(64);
  // A fifth R value makes the list size wrong, so the call fails after the flag bits and before
  // the offsets.
  short_list.mutable_dynamic_param()->add_offsets_r(64);
  auto record = PatternFilled<BlcIppOutput>();
  ASSERT_FALSE(TranslateBlc(*MakeBlock(short_list), kBlcInput, record).ok());
  // The masked pattern term comes to 0 because the flags cover the whole low nibble, which leaves
  // 0x6: bits 1 and 2 set.
  EXPECT_EQ(record.words[1] & 0xF, (kPattern & 0xF & ~0xFu) | 0x6u);
  EXPECT_TRUE(UnnamedBitsKept(record, {BlcIppOutput::kBypass, BlcIppOutput::kMonoSensor, BlcIppOutput::kWord1Bit1,
                                       BlcIppOutput::kWord1Bit2, BlcIppOutput::kWord1Bit3}));

  // Refilled, because the second case checks that offsets are written while gains are not: a
  // digital gain of 0.5 is refused between the two.
  record = PatternFilled<BlcIppOutput>();
  ASSERT_FALSE(TranslateBlc(*MakeBlock(Uniform(64)), BlcInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 0.5f},
                            record)
                   .ok());
  EXPECT_EQ(BlcSlots(record, BlcIppOutput::Offset), std::vector<uint64_t>(16, 31744));
  EXPECT_EQ(record.words[11], kPattern);  // gains untouched

  BlcTuning no_dynamic = Uniform(64);
  no_dynamic.clear_dynamic_param();
  auto blc = PatternFilled<BlcConfigValue>();
  // GRBG gives pixel order 1, which differs from the 0 of RGGB, so the write is visible. Enable
  // and order are set before the missing dynamic part is reported; a caller that reads the
  // register after this error sees them.
  ASSERT_FALSE(TranslateBlc(*MakeBlock(no_dynamic), BlcInput{kestcam::GRBG, kestcam::SENSOR_TYPE_BAYER, 10, 1}, &blc)
                   .ok());
  EXPECT_EQ(blc.Get(BlcConfigValue::kEnable), 1u);
  EXPECT_EQ(blc.Get(BlcConfigValue::kPixelOrder), 1u);
  EXPECT_TRUE(UnnamedBitsKept(blc, {BlcConfigValue::kEnable, BlcConfigValue::kPixelOrder}));
}

TEST(BlcPipeline, ADisabledBlockIsFullyComputedWithTheBypassFlagSet) {
  auto on = PatternFilled<BlcIppOutput>();
  auto off = PatternFilled<BlcIppOutput>();
  ASSERT_TRUE(TranslateBlc(*MakeBlock(Uniform(64)), kBlcInput, on).ok());
  BlcTuning disabled = Uniform(64);
  disabled.set_enable(false);
  ASSERT_TRUE(TranslateBlc(*MakeBlock(disabled), kBlcInput, off).ok());
  EXPECT_EQ(off.Get(BlcIppOutput::kBypass), 1u);
  // With the flag cleared on both sides the whole word arrays can be compared. Both started from
  // the same pattern, so untouched bits agree too.
  off.Set(BlcIppOutput::kBypass, 0);
  on.Set(BlcIppOutput::kBypass, 0);
  EXPECT_EQ(off.words, on.words);
}

TEST(BlcPipeline, OffsetsFollowTheBayerPositionAndTheSensorLayout) {
  // Distinct values per channel and index: R 1-4, Gr 11-14, Gb 21-24, B 31-34 at 14 bits.
  const BlcTuning message = BlcMessage({1, 2, 3, 4}, {11, 12, 13, 14}, {21, 22, 23, 24}, {31, 32, 33, 34});
  auto block = MakeBlock(message);
  // A black level x is stored as 32768 - x, for example 34 as 32734. Zero is kept as 0, because
  // 32768 would be one past the largest 15-bit value.
  auto negated = [](std::vector<int> v) {
    std::vector<uint64_t> out;
    for (int x : v) out.push_back(x == 0 ? 0 : 32768 - x);
    return out;
  };
  struct Case {
    const char* name;
    kestcam::BayerPattern pattern;
    kestcam::SensorType sensor;
    std::vector<int> tile;  // black levels in slot order
    uint64_t mono;
  };
  // Slots run row by row through a 4 x 4 tile. In Bayer RGGB order slots 0, 1, 4 and 5 take the
  // first value of each channel (1, 11, 21, 31); in quad Bayer order they take the four values of
  // R (1, 2, 3, 4). The mono row keeps the Bayer layout for its pattern and differs by the flag.
  const Case cases[] = {
      {"Bayer RGGB: a quad per quadrant", kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER,
       {1, 11, 2, 12, 21, 31, 22, 32, 3, 13, 4, 14, 23, 33, 24, 34}, 0},
      {"quad Bayer RGGB: a colour per quadrant", kestcam::RGGB, kestcam::SENSOR_TYPE_QUAD_BAYER,
       {1, 2, 11, 12, 3, 4, 13, 14, 21, 22, 31, 32, 23, 24, 33, 34}, 0},
      {"Bayer BGGR", kestcam::BGGR, kestcam::SENSOR_TYPE_BAYER,
       {31, 21, 32, 22, 11, 1, 12, 2, 33, 23, 34, 24, 13, 3, 14, 4}, 0},
      {"mono GBRG", kestcam::GBRG, kestcam::SENSOR_TYPE_MONO,
       {21, 31, 22, 32, 1, 11, 2, 12, 23, 33, 24, 34, 3, 13, 4, 14}, 1},
  };
  for (const Case& c : cases) {
    auto out = PatternFilled<BlcIppOutput>();
    // 14-bit input needs no scaling, so the slots show the message's numbers directly.
    ASSERT_TRUE(TranslateBlc(*block, BlcInput{c.pattern, c.sensor, 14, 1.0f}, out).ok()) << c.name;
    EXPECT_EQ(BlcSlots(out, BlcIppOutput::Offset), negated(c.tile)) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(out, BlcPipelineFields())) << c.name;
    EXPECT_EQ(out.Get(BlcIppOutput::kMonoSensor), c.mono) << c.name;
    // The largest black level (34) sets the stretch: 16383 / (16383 - 34) per slot.
    EXPECT_EQ(out.Get(BlcIppOutput::Gain(0)), static_cast<uint64_t>(16383.f / (16383.f - c.tile[0]) * 1024.f))
        << c.name;
  }
}

TEST(BlcPipeline, GainFormatFollowsTheTotalGainAndACappedGainUsesTheWiderFormat) {
  struct Case {
    float digital_gain;
    uint64_t format;
    uint64_t gain;  // slot 0, black level 64 at 10 bits
    size_t log_lines;
  };
  // With format 4 the gain has 10 fraction bits and stays below 16; format 5 has 9, so 16.0
  // becomes 16 x 512 = 8192. A request of 40 comes to 42.7 with the stretch and is held at 32, or
  // 16384.
  const Case cases[] = {
      {1.0f, 4, 1092, 0},
      {14.0f, 4, 15292, 0},   // 14 x 1.0667 = 14.93
      {15.0f, 5, 8192, 0},    // 16.0: one fraction bit less
      {29.0f, 5, 15838, 0},
      {40.0f, 5, 16384, 1},   // capped at 32 in total
  };
  auto block = MakeBlock(Uniform(64));
  for (const Case& c : cases) {
    platform::log::CaptureSink sink;
    auto out = PatternFilled<BlcIppOutput>();
    ASSERT_TRUE(TranslateBlc(*block, BlcInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, c.digital_gain}, out)
                    .ok());
    EXPECT_EQ(out.Get(BlcIppOutput::kGainFormat), c.format) << c.digital_gain;
    // A tolerance of 1 allows for float rounding in the stretch before the value is cut to an
    // integer.
    EXPECT_NEAR(static_cast<double>(out.Get(BlcIppOutput::Gain(0))), static_cast<double>(c.gain), 1.0)
        << c.digital_gain;
    EXPECT_EQ(sink.Lines().size(), c.log_lines) << c.digital_gain;
    // The text reports the requested gain and the stretch, not the capped result. The 16 slots
    // share one line here, where the register path writes one per channel.
    if (c.log_lines == 1) {
      EXPECT_EQ(sink.Lines()[0].text,
                "v9_shared/bvq/translators/blc_online_translator:212 Max digital gain * stretch_gain should be "
                "under32. If not, it is capped to kMaxDigitalGain: 40 1.06667");
    }
  }
}

TEST(BlcRegisters, OffsetsAtFifteenBitsAndGainsPerChannel) {
  // First values only; further values are ignored by the registers.
  auto block = MakeBlock(BlcMessage({16383, 0}, {4096}, {-5}, {8191.9f}));
  auto blc = PatternFilled<BlcConfigValue>();
  ASSERT_TRUE(TranslateBlc(*block, BlcInput{kestcam::BGGR, kestcam::SENSOR_TYPE_BAYER, 14, 1}, &blc).ok());
  // 14-bit values double to reach 15 bits, so 16383 becomes 32766. The channels stay in R, Gr, Gb,
  // B order although the pattern is BGGR; the pixel order field carries the pattern.
  EXPECT_EQ(blc.Get(BlcConfigValue::kOffset[0]), 32766u);
  EXPECT_EQ(blc.Get(BlcConfigValue::kOffset[1]), 8192u);
  EXPECT_EQ(blc.Get(BlcConfigValue::kOffset[2]), 0u);  // negative black levels count as 0
  EXPECT_EQ(blc.Get(BlcConfigValue::kOffset[3]), 16383u);
  EXPECT_EQ(blc.Get(BlcConfigValue::kPixelOrder), 3u);
  EXPECT_TRUE(UnnamedBitsKept(blc, BlcRegisterFields()));

  auto dg = PatternFilled<DgConfigValue>();
  ASSERT_TRUE(TranslateDg(*block, DgInput{kestcam::BGGR, 14, 1.0f}, dg).ok());
  EXPECT_EQ(dg.GetSwDgainChannel(0), 2097152u);  // stretch 16384 at 32766: capped at 32 in total
  EXPECT_EQ(dg.GetSwDgainChannel(1), 87381u);                // 32768 / 24576
  // A black level clamped to 0 needs no stretch, leaving 1.0 x 65536.
  EXPECT_EQ(dg.GetSwDgainChannel(2), 65536u);
  // The gain uses the uncut 16383.8, not the 16383 held by the offset register, which would give
  // 131064.
  EXPECT_EQ(dg.GetSwDgainChannel(3), 131070u);                // 32768 / (32768 - 16383.8)
  EXPECT_TRUE(UnnamedBitsKept(dg, DgRegisterFields()));
}

TEST(BlcRegisters, AGainAboveTheMaximumIsCappedPerChannelWithOneLineEach) {
  auto block = MakeBlock(Uniform(64));  // stretch 32768 / 30720 = 1.0667
  for (const bool through_dg : {false, true}) {
    platform::log::CaptureSink sink;
    auto dg = PatternFilled<DgConfigValue>();
    const Status status =
        through_dg ? TranslateDg(*block, DgInput{kestcam::RGGB, 10, 40.0f}, dg)
                   : TranslateBlc(*block, BlcInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 40.0f}, &dg);
    ASSERT_TRUE(status.ok());
    // The gain becomes 30: 1.0667 x 30 x 65536.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(dg.GetSwDgainChannel(c), 2097152.0, 1.0) << c;
    EXPECT_TRUE(UnnamedBitsKept(dg, DgRegisterFields()));
    // The two routes differ in one space after "under", and the comparison is exact, so the
    // expected line is built per route.
    const std::string line = std::string("v9_shared/bvq/translators/blc_online_translator:212 ") +
                             "Max digital gain * stretch_gain should be under" + (through_dg ? " " : "") +
                             "32. If not, it is capped to kMaxDigitalGain: 40 1.06667";
    // Each also passes on an empty list, so the count below is what proves that four lines were
    // logged.
    EXPECT_THAT(sink.Lines(), ::testing::Each(::testing::Field(&platform::log::Line::text, line)));
    EXPECT_EQ(sink.Lines().size(), 4u);
  }
}

TEST(DynamicBlc, FirstOffsetsByBayerPositionOrSixtyFourWhenThereAreNone) {
  // The extra 9 for R is there to be ignored.
  auto block = MakeBlock(BlcMessage({1, 9}, {2}, {3}, {4}));
  struct Case {
    kestcam::BayerPattern pattern;
    std::array<float, 4> levels;
  };
  // Levels go by position in the 2 x 2 quad, so BGGR reads B, Gb, Gr, R and yields 4, 3, 2, 1.
  // They come back in the message's own scale. An unknown pattern value, here 7, is treated like
  // RGGB.
  const Case cases[] = {{kestcam::RGGB, {1, 2, 3, 4}},
                        {kestcam::BGGR, {4, 3, 2, 1}},
                        {kestcam::GRBG, {2, 1, 4, 3}},
                        {kestcam::GBRG, {3, 4, 1, 2}},
                        {static_cast<kestcam::BayerPattern>(7), {1, 2, 3, 4}}};
  for (const Case& c : cases) EXPECT_EQ(GetDynamicBlc(*block, c.pattern), c.levels) << c.pattern;

  BlcTuning no_dynamic;
  no_dynamic.set_enable(true);
  const std::array<float, 4> sixty_four = {64, 64, 64, 64};
  auto dpc = MakeBlock(kestcam::brindlecove::DpcTuning());
  auto none = MakeBlock(no_dynamic);
  // One empty list is enough to replace the four levels with 64; the values present for R, Gr and
  // B are not used.
  auto empty = MakeBlock(BlcMessage({1}, {2}, {}, {4}));
  const std::string line =
      "v9_shared/bvq/translators/blc_online_translator:372 Blc tuning block is empty. Return default 64 value for "
      "offsets.";
  for (const TuningBlock* b : {static_cast<const TuningBlock*>(dpc.get()), static_cast<const TuningBlock*>(none.get()),
                               static_cast<const TuningBlock*>(empty.get())}) {
    platform::log::CaptureSink sink;
    EXPECT_EQ(GetDynamicBlc(*b, kestcam::RGGB), sixty_four);
    // ASSERT stops the test before back(), which needs at least one line.
    ASSERT_FALSE(sink.Lines().empty());
    EXPECT_EQ(sink.Lines().back().text, line);
  }
}

}  // namespace
}  // namespace cadmo
