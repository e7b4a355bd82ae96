// Demosaic.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/bayer_translators.h"
#include "ispture/translators/fixed_fields.h"
#include "ispture/translators/testing/fixed_record_checks.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/dmsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::DmscDynamicParam;
using kestcam::brindlecove::DmscTuning;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using DmscOut = DmscOutput;

constexpr DmscInput kDmscInput{kestcam::GBRG, kestcam::SENSOR_TYPE_BAYER, 4000};

// Every real field of the dynamic part set to `value`.
DmscTuning DmscMessage(float value) {
  DmscTuning t;
  t.set_enable(true);
  t.mutable_static_param()->set_enable_low_power(true);
  DmscDynamicParam* d = t.mutable_dynamic_param();
  // Reflection walks the descriptor, so a parameter added to the dynamic part gets the value
  // without an edit here. SetFloat works on singular float fields; a field of another type would
  // abort the test and needs its own branch.
  const auto* descriptor = DmscDynamicParam::descriptor();
  for (int i = 0; i < descriptor->field_count(); ++i) {
    d->GetReflection()->SetFloat(d, descriptor->field(i), value);
  }
  return t;
}

uint64_t DmscBits(const DmscOut& out, uint32_t word, uint32_t lo, uint32_t hi) {
  return out.Get(BitField::InWord(word, lo, hi));
}

// A parameter field: where it is and its largest code.
struct Place {
  // Bits lo to hi are inclusive. The largest code isn't always all ones: the nine bits in word 5
  // could hold 511 but stop at 256, since that scale is a power of two, while the five bits of
  // word 3 go up to 31.
  uint32_t word, lo, hi;
  uint64_t max;
};
// Every parameter field, in record order.
const Place kPlaces[] = {
    {3, 0, 4, 31},      {4, 0, 6, 127},     {4, 8, 14, 127},    {4, 16, 22, 127},   {5, 0, 8, 256},
    {6, 0, 6, 127},     {6, 16, 27, 4095},  {7, 0, 4, 16},      {8, 0, 7, 255},     {9, 0, 7, 255},
    {10, 0, 7, 255},    {10, 8, 15, 255},   {10, 16, 23, 255},  {11, 0, 11, 4095},  {12, 0, 7, 255},
    {13, 0, 9, 1023},   {13, 16, 25, 1023}, {14, 0, 9, 1023},   {14, 16, 25, 1023}, {15, 0, 9, 1023},
    {15, 16, 25, 1023}, {16, 0, 9, 1023},   {16, 16, 25, 1023}, {17, 0, 9, 1023},   {17, 16, 25, 1023},
    {18, 0, 9, 1023},   {18, 16, 25, 1023}, {19, 0, 11, 4095},  {19, 16, 27, 4095}, {20, 0, 11, 4095},
    {20, 16, 27, 4095}, {21, 0, 11, 4095},  {21, 16, 27, 4095}, {22, 0, 9, 1023},   {23, 0, 9, 1023},
    {23, 16, 25, 1023}, {24, 0, 11, 4095},  {24, 16, 27, 4095}, {25, 0, 9, 1023},   {25, 16, 25, 1023},
    {26, 0, 11, 4095},  {26, 16, 27, 4095}, {27, 0, 12, 4096},  {27, 16, 28, 4096}, {28, 0, 9, 1023},
};
// DefaultTuningCodes pairs its expected codes with this table by index, so a row added or moved
// here needs the same edit there.
static_assert(std::size(kPlaces) == 45);

// Joins the input's fields and the constant ones to the parameters. Bit 11 of word 8 is left out,
// between 8-10 and 12-15, because the translator must not write it.
std::vector<BitField> DmscAllFields() {
  std::vector<BitField> f = {DmscOut::kBypass, DmscOut::kLowPower, DmscOut::kMonoSensor, DmscOut::kPixelOrder,
                             DmscOut::kBayerWidth, BitField::InWord(4, 24, 27), BitField::InWord(5, 16, 23),
                             BitField::InWord(8, 8, 10), BitField::InWord(8, 12, 15), BitField::InWord(12, 8, 23),
                             BitField::InWord(22, 16, 27)};
  for (const Place& p : kPlaces) f.push_back(BitField::InWord(p.word, p.lo, p.hi));
  return f;
}

// Drives the parameters together through both ends of the range: 1.0 and 2.0 must give the largest
// code, 0.0 and -0.5 must give 0, which shows the clamp on each side. The constant and input
// fields have to come out the same for each value.
TEST(DmscFields, EveryParameterAtOneNegativeAndTwo) {
  struct Case {
    float value;
    bool at_max;  // else 0
  };
  for (const Case& c : {Case{1.0f, true}, Case{2.0f, true}, Case{-0.5f, false}, Case{0.0f, false}}) {
    auto block = MakeBlock(DmscMessage(c.value));
    auto out = PatternFilled<DmscOut>();
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateDmsc", [&] { s = TranslateDmsc(*block, kDmscInput, out); }));
    ASSERT_TRUE(s.ok()) << s.message();
    for (const Place& p : kPlaces) {
      EXPECT_EQ(DmscBits(out, p.word, p.lo, p.hi), c.at_max ? p.max : 0u) << "value " << c.value << " word " << p.word
                                                                      << " bit " << p.lo;
    }
    EXPECT_EQ(DmscBits(out, 4, 24, 27), 6u);
    EXPECT_EQ(DmscBits(out, 5, 16, 23), 8u);
    // This read spans the kept bit 11, so the expected value leans on the pattern: 0xA5 in bits 8
    // to 15 has bit 11 clear. A fill with that bit set would read 0x88.
    EXPECT_EQ(DmscBits(out, 8, 8, 15), 0x80u);  // bits 8-10 and 12-14 clear, 15 set; bit 11 kept
    EXPECT_EQ(DmscBits(out, 12, 8, 23), 2u);
    EXPECT_EQ(DmscBits(out, 22, 16, 27), 0u);
    EXPECT_EQ(out.Get(DmscOut::kLowPower), 1u);
    EXPECT_EQ(out.Get(DmscOut::kPixelOrder), 3u);  // GBRG
    EXPECT_EQ(out.Get(DmscOut::kBayerWidth), 4000u);
    EXPECT_TRUE(UnnamedBitsKept(out, DmscAllFields()));
  }
  // The 2^n fields at 1.0, and hpf_power 1.0.
  auto block = MakeBlock(DmscMessage(1.0f));
  auto out = PatternFilled<DmscOut>();
  ASSERT_TRUE(TranslateDmsc(*block, kDmscInput, out).ok());
  // These repeat some maxima as literals, so a slip in the table that drives the loop above can't
  // hide itself.
  EXPECT_EQ(DmscBits(out, 5, 0, 8), 256u);
  EXPECT_EQ(DmscBits(out, 7, 0, 4), 16u);
  EXPECT_EQ(DmscBits(out, 27, 0, 12), 4096u);
  EXPECT_EQ(DmscBits(out, 27, 16, 28), 4096u);
  EXPECT_EQ(DmscBits(out, 3, 0, 4), 31u);
}

// The width is cut to 15 bits: 32767 passes whole and 40000 becomes 40000 - 32768 = 7232. Of the
// three sensor types tested, mono alone sets the mono bit. One block serves all three inputs,
// since sensor, width and pixel order come from the input.
TEST(DmscFields, SensorWidthAndBypass) {
  struct Case {
    kestcam::SensorType sensor;
    int width;
    uint64_t mono, width_field;
  };
  const Case cases[] = {
      {kestcam::SENSOR_TYPE_MONO, 4032, 1, 4032},
      {kestcam::SENSOR_TYPE_QUAD_BAYER, 40000, 0, 7232},
      {kestcam::SENSOR_TYPE_BAYER, 32767, 0, 32767},
  };
  DmscTuning m = DmscMessage(0.5f);
  m.set_enable(false);
  m.mutable_static_param()->set_enable_low_power(false);
  auto block = MakeBlock(m);
  for (const Case& c : cases) {
    auto out = PatternFilled<DmscOut>();
    ASSERT_TRUE(TranslateDmsc(*block, DmscInput{kestcam::RGGB, c.sensor, c.width}, out).ok());
    EXPECT_EQ(out.Get(DmscOut::kMonoSensor), c.mono) << c.width;
    EXPECT_EQ(out.Get(DmscOut::kBayerWidth), c.width_field) << c.width;
    EXPECT_EQ(out.Get(DmscOut::kBypass), 1u);
    EXPECT_EQ(out.Get(DmscOut::kLowPower), 0u);
    EXPECT_EQ(out.Get(DmscOut::kPixelOrder), 1u);
    EXPECT_EQ(DmscBits(out, 4, 0, 6), 64u);  // 63.5 rounds up: a disabled block is still translated
  }
}

// A message lacking both parts gets the region text, so the dynamic part is checked before the
// static one. The scope must close on these early returns too, and the record keeps the pattern in
// full.
TEST(DmscFailures, PresenceChecksRegionFirstAndNothingWritten) {
  struct Case {
    std::string name;
    bool keep_static, keep_dynamic;
    std::string message;
  };
  const Case cases[] = {
      {"neither", false, false, "Tuning data doesn't have region info."},
      {"no dynamic", true, false, "Tuning data doesn't have region info."},
      {"no static", false, true, "Tuning data doesn't have static info."},
  };
  for (const Case& c : cases) {
    DmscTuning m = DmscMessage(0.5f);
    if (!c.keep_static) m.clear_static_param();
    if (!c.keep_dynamic) m.clear_dynamic_param();
    auto block = MakeBlock(m);
    auto out = PatternFilled<DmscOut>();
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateDmsc", [&] { s = TranslateDmsc(*block, kDmscInput, out); })) << c.name;
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(s.message(), c.message) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(out, {})) << c.name;
  }
  auto other = MakeBlock(kestcam::brindlecove::DpcTuning());
  auto out = PatternFilled<DmscOut>();
  EXPECT_EQ(TranslateDmsc(*other, kDmscInput, out).message(), "Invalid TuningBlock!");
  EXPECT_TRUE(UnnamedBitsKept(out, {}));
}

TEST(DmscDefaults, DefaultTuningCodes) {
  auto out = PatternFilled<DmscOut>();
  auto fixed = PatternFilled<DmscFixedOutput>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultDmsc", [&] { s = GetDefaultDmsc(out, fixed); }));
  ASSERT_TRUE(s.ok()) << s.message();
  // In the order of kPlaces.
  const uint64_t want[] = {10,  64,  16,  0,   16,  64,  20,  8,   20,  12,  40,  50,  6,   20,  32,
                           256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256, 256,
                           256, 256, 256, 256, 192, 192, 64,  64,  192, 192, 64,  64,  128, 3072, 256};
  // Codes and places share the index i. The 0 at index 3 is a written value, as the untouched
  // pattern would read 37 in those seven bits; the 3072 at index 43 is 0.75 of that field's full
  // scale, 4096.
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    const Place& p = kPlaces[i];
    EXPECT_EQ(DmscBits(out, p.word, p.lo, p.hi), want[i]) << "word " << p.word << " bit " << p.lo;
  }
  EXPECT_EQ(out.Get(DmscOut::kBypass), 0u);
  EXPECT_EQ(out.Get(DmscOut::kLowPower), 0u);
  EXPECT_EQ(out.Get(DmscOut::kMonoSensor), 0u);
  EXPECT_EQ(out.Get(DmscOut::kPixelOrder), 1u);
  EXPECT_EQ(out.Get(DmscOut::kBayerWidth), 4032u);
  EXPECT_TRUE(UnnamedBitsKept(out, DmscAllFields()));
}

// The fixed record as published, word by word, over the 0xA5A5A5A5 pattern.
constexpr uint32_t kDmscFixedWords[] = {
    0xA5A5A76Bu, 0xA4A5A5A5u, 0xA02083A0u, 0xA5A5A280u, 0xA591D4A0u, 0xA028A008u,
    0xBEEFA5A8u, 0xA5A5A100u, 0xA5A5A5FFu, 0xA4D5A4B4u, 0xADACA046u, 0xA5A5A0A0u,
    0xA5A5AFFFu, 0xA000A5A8u, 0xA5A6A0A0u, 0xA5A5A5A0u, 0xA5A5A5A3u, 0xA5A5A5A5u,
    0xA500A500u, 0xAFFFAFFFu, 0xA5A5AFFFu, 0xA5A4A5A5u, 0xA5A4A5A5u, 0xA5A5A000u,
    0xA5A5A800u, 0xA400A400u,
};

// Whole words are compared, pattern bits included, then three fields are read at their own
// offsets. Word 0 shows why the offset matters: its field starts at bit 1, so the low ten bits,
// 0x36B = 875, shift down to 437.
TEST(DmscDefaults, FixedRecordHoldsItsPublishedWords) {
  auto out = PatternFilled<DmscOut>();
  auto fixed = PatternFilled<DmscFixedOutput>();
  ASSERT_TRUE(GetDefaultDmsc(out, fixed).ok());
  EXPECT_TRUE(translators::testing::RecordWordsAre(fixed, kDmscFixedWords));
  EXPECT_EQ(fixed.Get(BitField::InWord(0, 1, 9)), 437u);
  EXPECT_EQ(fixed.Get(BitField::InWord(6, 16, 28)), 7919u);
  EXPECT_EQ(fixed.Get(BitField::InWord(24, 0, 12)), 2048u);
}

}  // namespace
}  // namespace cadmo
