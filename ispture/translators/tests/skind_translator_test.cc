// Colour-region detection.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/skind_translator.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/sharp_param.pb.h"
#include "ispture/v9_shared/bvq/protos/skind_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::SkindDynamicParam;
using kestcam::brindlecove::SkindStaticParam;
using kestcam::brindlecove::SkindTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using SkindOut = SkindOutput;

// The smallest message that translates: enabled, with both parts present but empty. The tests then
// set or clear just what they are about.
SkindTuning SkindMessage() {
  SkindTuning t;
  t.set_enable(true);
  t.mutable_static_param();
  t.mutable_dynamic_param();
  return t;
}

// Uses EXPECT because a gtest ASSERT returns without a value and cannot stand in a function that
// returns one. After a failure the caller therefore still gets the record, and its own checks run
// on it.
SkindOut SkindTranslate(const SkindTuning& m) {
  auto block = MakeBlock(m);
  auto out = PatternFilled<SkindOut>();
  Status s = TranslateSkind(*block, out);
  EXPECT_TRUE(s.ok()) << s.message();
  return out;
}

// Names the three common fields and seven for each region, 3 + 5 x 7 = 38 in all. The order
// matters: the defaults test replaces the entry at index 2, the enables, by position.
std::vector<BitField> RegionFields() {
  std::vector<BitField> f = {SkindOut::kBypass, SkindOut::kLowPower, SkindOut::kEnables};
  for (uint32_t r = 0; r < SkindOut::kRegions; ++r) {
    for (BitField b : {SkindOut::HueMin(r), SkindOut::HueMax(r), SkindOut::SatMin(r), SkindOut::SatMax(r),
                       SkindOut::ValMin(r), SkindOut::ValMax(r), SkindOut::SmoothShifts(r)}) {
      f.push_back(b);
    }
  }
  return f;
}

// Each case sets one value and reads one field, spread over the regions so that the numbering is
// tested too: skin is 0, skin_b 1, sky 2, grass 3 and extra 4.
TEST(SkindFields, HueSaturationValueAndShifts) {
  using P = SkindDynamicParam;
  struct Case {
    std::string name;
    std::function<void(P&)> set;
    BitField field;
    uint64_t want;
  };
  // Hues scale 360 degrees to 768. A minimum may be negative and wraps at 2048: -1 gives -2.13,
  // stored as 2048 - 2 = 2046, and -400 is limited to -360, so 2048 - 768 = 1280. A maximum below
  // 0 becomes 0. Saturation and value run from 0 to 1023. Shifts scale by 8 and stop at 8, packed
  // with hue at bit 0, saturation at bit 8 and value at bit 16: 0.3 gives 2.4, so 2 in the top
  // group.
  const Case cases[] = {
      {"hue min -1", [](P& d) { d.set_skin_hue_min(-1.0f); }, SkindOut::HueMin(0), 2046},
      {"hue min -400", [](P& d) { d.set_skin_hue_min(-400.0f); }, SkindOut::HueMin(0), 1280},
      {"hue min 360", [](P& d) { d.set_skin_hue_min(360.0f); }, SkindOut::HueMin(0), 768},
      {"hue min 500", [](P& d) { d.set_skin_hue_min(500.0f); }, SkindOut::HueMin(0), 768},
      {"hue min 30", [](P& d) { d.set_skin_b_hue_min(30.0f); }, SkindOut::HueMin(1), 64},
      {"hue max -1", [](P& d) { d.set_skin_hue_max(-1.0f); }, SkindOut::HueMax(0), 0},
      {"hue max 180", [](P& d) { d.set_grass_hue_max(180.0f); }, SkindOut::HueMax(3), 384},
      {"hue max 400", [](P& d) { d.set_extra_hue_max(400.0f); }, SkindOut::HueMax(4), 768},
      {"sat max 2.0", [](P& d) { d.set_sky_sat_max(2.0f); }, SkindOut::SatMax(2), 1023},
      {"sat min half", [](P& d) { d.set_sky_sat_min(0.5f); }, SkindOut::SatMin(2), 512},
      {"val min negative", [](P& d) { d.set_grass_val_min(-1.0f); }, SkindOut::ValMin(3), 0},
      {"val max 1.5", [](P& d) { d.set_extra_val_max(1.5f); }, SkindOut::ValMax(4), 1023},
      {"hue shift 0.5", [](P& d) { d.set_skin_hue_smooth_shift(0.5f); }, SkindOut::SmoothShifts(0), 4},
      {"sat shift 2.0", [](P& d) { d.set_sky_sat_smooth_shift(2.0f); }, SkindOut::SmoothShifts(2), 8u << 8},
      {"val shift 0.3", [](P& d) { d.set_extra_val_smooth_shift(0.3f); }, SkindOut::SmoothShifts(4), 2u << 16},
  };
  for (const Case& c : cases) {
    SkindTuning m = SkindMessage();
    c.set(*m.mutable_dynamic_param());
    const SkindOut out = SkindTranslate(m);
    EXPECT_EQ(out.Get(c.field), c.want) << c.name;
    // Checked for every case, so an out-of-range value that spills into bits between the fields
    // would be noticed.
    EXPECT_TRUE(UnnamedBitsKept(out, RegionFields())) << c.name;
  }
}

// The enable bit of region r is bit 4r + 1 of the field. The bits around it are written as 1
// whatever the switches say.
TEST(SkindFields, SwitchesAndEnableBits) {
  using Enables = std::function<void(SkindStaticParam&)>;
  struct Case {
    std::string name;
    Enables set;
    uint64_t want;
  };
  // 0x1DDDDD has zeros at bits 1, 5, 9, 13 and 17, one for each region, so the case with no region
  // on still expects a value other than 0. Turning on the five regions fills these gaps and gives
  // 0x1FFFFF.
  const Case cases[] = {
      {"none", [](SkindStaticParam&) {}, 0x1DDDDD},
      {"all but extra",
       [](SkindStaticParam& s) {
         s.set_enable_skin(true);
         s.set_enable_skin_b(true);
         s.set_enable_sky(true);
         s.set_enable_grass(true);
       },
       0x1DDDDD | 1u << 1 | 1u << 5 | 1u << 9 | 1u << 13},
      {"all",
       [](SkindStaticParam& s) {
         s.set_enable_skin(true);
         s.set_enable_skin_b(true);
         s.set_enable_sky(true);
         s.set_enable_grass(true);
         s.set_enable_extra(true);
       },
       0x1FFFFF},
      {"extra only", [](SkindStaticParam& s) { s.set_enable_extra(true); }, 0x1DDDDD | 1u << 17},
  };
  for (const Case& c : cases) {
    SkindTuning m = SkindMessage();
    c.set(*m.mutable_static_param());
    const SkindOut out = SkindTranslate(m);
    EXPECT_EQ(out.Get(SkindOut::kEnables), c.want) << c.name;
  }
  // Bypass comes from the message itself and low power from its static part, so the two are set in
  // different places.
  SkindTuning m = SkindMessage();
  m.set_enable(false);
  m.mutable_static_param()->set_enable_low_power(true);
  const SkindOut out = SkindTranslate(m);
  EXPECT_EQ(out.Get(SkindOut::kBypass), 1u);
  EXPECT_EQ(out.Get(SkindOut::kLowPower), 1u);
}

TEST(SkindFailures, ChecksLeaveTheRecordUntouched) {
  struct Case {
    std::string name;
    std::function<void(SkindTuning&)> change;
    std::string message;
  };
  // The first case clears both parts, yet expects the message about the dynamic one, which fixes
  // the order of the two checks.
  const Case cases[] = {
      {"no dynamic", [](SkindTuning& t) { t.clear_dynamic_param(); t.clear_static_param(); },
       "Tuning data doesn't have region info."},
      {"no static", [](SkindTuning& t) { t.clear_static_param(); }, "Tuning data doesn't have static info."},
  };
  for (const Case& c : cases) {
    SkindTuning m = SkindMessage();
    c.change(m);
    auto block = MakeBlock(m);
    auto out = PatternFilled<SkindOut>();
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateSkind", [&] { s = TranslateSkind(*block, out); })) << c.name;
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(s.message(), c.message) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(out, {})) << c.name;
  }
  auto other = MakeBlock(kestcam::brindlecove::SharpTuning());
  auto out = PatternFilled<SkindOut>();
  // The type check fails first, so the record must come back with its pattern whole.
  EXPECT_EQ(TranslateSkind(*other, out).message(), "Invalid TuningBlock!");
  EXPECT_TRUE(UnnamedBitsKept(out, {}));
}

TEST(SkindDefaults, RegionsEnablesAndFixedRecord) {
  auto out = PatternFilled<SkindOut>();
  auto fixed = PatternFilled<SkindFixedOutput>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultSkind", [&] { s = GetDefaultSkind(out, fixed); }));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(out.Get(SkindOut::kBypass), 0u);
  EXPECT_EQ(out.Get(SkindOut::kLowPower), 0u);
  // Only the five enable bits of word 2 are written.
  constexpr uint32_t kEnableBits = 1u << 1 | 1u << 5 | 1u << 9 | 1u << 13 | 1u << 17;
  // The defaults switch on the first four regions and leave the extra one, bit 17, off. The bits
  // between keep the pattern, whereas TranslateSkind writes the whole field, including the ones in
  // 0x1DDDDD.
  EXPECT_EQ(out.words[2], (kPattern & ~kEnableBits) | (kEnableBits & ~(1u << 17)));
  struct Want {
    uint64_t hue_min, hue_max, sat_min, sat_max, val_min, val_max, shifts;
  };
  // A minimum of 2018 is 2018 - 2048 = -30, about -14 degrees, so the first region reaches across
  // hue 0 up to 75, about 35 degrees. Shifts of 0x060705 read from the low byte up: 5 for hue, 7
  // for saturation and 6 for value. The last region is zero throughout, in line with its enable
  // bit being off.
  const Want want[] = {{2018, 75, 128, 460, 450, 1023, 0x070707},
                       {30, 55, 328, 790, 300, 900, 0x060705},
                       {400, 525, 180, 900, 440, 1023, 0x060705},
                       {117, 304, 247, 1000, 120, 1023, 0x060705},
                       {0, 0, 0, 0, 0, 0, 0}};
  for (uint32_t r = 0; r < SkindOut::kRegions; ++r) {
    const Want& w = want[r];
    EXPECT_EQ(out.Get(SkindOut::HueMin(r)), w.hue_min) << r;
    EXPECT_EQ(out.Get(SkindOut::HueMax(r)), w.hue_max) << r;
    EXPECT_EQ(out.Get(SkindOut::SatMin(r)), w.sat_min) << r;
    EXPECT_EQ(out.Get(SkindOut::SatMax(r)), w.sat_max) << r;
    EXPECT_EQ(out.Get(SkindOut::ValMin(r)), w.val_min) << r;
    EXPECT_EQ(out.Get(SkindOut::ValMax(r)), w.val_max) << r;
    EXPECT_EQ(out.Get(SkindOut::SmoothShifts(r)), w.shifts) << r;
  }
  std::vector<BitField> written = RegionFields();
  // Swaps the whole enables field for a narrower one that ends at the last enable bit, so the bits
  // of the field above it must still hold the pattern.
  written[2] = BitField::InWord(2, 1, 17);  // checked above
  EXPECT_TRUE(UnnamedBitsKept(out, written));
  EXPECT_EQ(fixed.words[0], 0x00040001u);
  EXPECT_EQ(fixed.words[1], 0x00040006u);
  // Only the low half of this word is written; the upper half keeps the pattern.
  EXPECT_EQ(fixed.words[2], (kPattern & 0xFFFF0000u) | 1u);
}

}  // namespace
}  // namespace cadmo
