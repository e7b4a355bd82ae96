// Region and face controls.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/snadd_translator.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/sharp_param.pb.h"
#include "ispture/v9_shared/bvq/protos/snadd_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::SnaddDynamicParam;
using kestcam::brindlecove::SnaddTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using SnaddOut = SnaddItpOutput;

// Mode for the tests that need the tuning to be read. The only other mode used here is
// EdgeMode::kOff, which succeeds without a usable tuning block.
constexpr EdgeMode kSnaddOn{2};

// Baseline that passes the presence checks. The bare mutable_static_param() call matters: it makes
// the submessage present while leaving its fields unset, and without it the translator reports
// missing static info. The expected margins further down are worked out from the two 0.37 ratios.
SnaddTuning SnaddMessage() {
  SnaddTuning t;
  t.set_enable(true);
  t.mutable_static_param();
  auto* d = t.mutable_dynamic_param();
  d->set_radial_face_margin_width_ratio(0.37f);
  d->set_radial_face_margin_height_ratio(0.37f);
  return t;
}

// The wide members take values from Get() in a braced initializer without narrowing, and the
// defaulted comparison lets one EXPECT_EQ cover all four edges.
struct Rect {
  uint64_t left, top, right, bottom;
  bool operator==(const Rect&) const = default;
};

// Each edge has its own run of slots, so a face is gathered from index i of four separate runs.
Rect Face(const SnaddOut& out, uint32_t i) {
  return {out.Get(SnaddOut::Slot(SnaddOut::kFaceLeft, i)), out.Get(SnaddOut::Slot(SnaddOut::kFaceTop, i)),
          out.Get(SnaddOut::Slot(SnaddOut::kFaceRight, i)), out.Get(SnaddOut::Slot(SnaddOut::kFaceBottom, i))};
}
Rect Margin(const SnaddOut& out, uint32_t i) {
  return {out.Get(SnaddOut::Slot(SnaddOut::kMarginLeft, i)), out.Get(SnaddOut::Slot(SnaddOut::kMarginTop, i)),
          out.Get(SnaddOut::Slot(SnaddOut::kMarginRight, i)), out.Get(SnaddOut::Slot(SnaddOut::kMarginBottom, i))};
}

// Runs a translation that must succeed. The record starts out filled with a pattern, so a field
// the translator forgets shows up as garbage instead of passing as 0. The status check is an
// EXPECT because gtest's fatal ASSERT macros need a function that returns void. The default 100 x
// 150 image is the range the margin cases are clamped to.
SnaddOut SnaddTranslate(const SnaddTuning& m, const std::vector<FaceRect>& faces, SnaddInput::Size image = {100, 150}) {
  auto block = MakeBlock(m);
  auto out = PatternFilled<SnaddOut>();
  const SnaddInput input{faces, image};
  Status s = TranslateSnadd(input, *block, out, kSnaddOn);
  EXPECT_TRUE(s.ok()) << s.message();
  return out;
}

TEST(SnaddEdgeMode, OffWritesOnlyBypassWhateverTheInput) {
  // A block of the wrong type, which fails with "Invalid TuningBlock!" when the mode is on.
  // Success here shows that the mode is looked at before the block.
  auto other = MakeBlock(kestcam::brindlecove::SharpTuning());
  auto out = PatternFilled<SnaddOut>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateSnadd",
                                  [&] { s = TranslateSnadd(SnaddInput{}, *other, out, EdgeMode::kOff); }));
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(out.Get(SnaddOut::kBypass), 1u);
  // The list names the fields that may change; everything else must still hold the pattern. An
  // empty list therefore means that nothing was written.
  EXPECT_TRUE(UnnamedBitsKept(out, {SnaddOut::kBypass}));
}

TEST(SnaddFailures, ChecksInOrderAndNothingWritten) {
  struct Case {
    std::string name;
    std::function<void(SnaddTuning&)> change;
    SnaddInput::Size image;
    bool other_block;
    std::string message;
  };
  // The first three cases also break a later check, so the message proves the order: image size,
  // block type, dynamic part, static part. For example, "zero image" also passes the wrong block,
  // yet the image is reported. The sizes {100, 0} and {0, 150} get past the image check because
  // only one dimension is zero.
  const Case cases[] = {
      {"zero image", [](SnaddTuning&) {}, {0, 0}, true, "Input image resolution is zero."},
      {"other block", [](SnaddTuning&) {}, {100, 0}, true, "Invalid TuningBlock!"},
      {"no dynamic", [](SnaddTuning& t) { t.clear_dynamic_param(); t.clear_static_param(); }, {0, 150}, false,
       "Tuning data doesn't have region info."},
      {"no static", [](SnaddTuning& t) { t.clear_static_param(); }, {100, 150}, false,
       "Tuning data doesn't have static info."},
  };
  // A real face, so that a translator writing face slots before finishing its checks would disturb
  // the pattern.
  const FaceRect faces[] = {{10, 20, 60, 100}};
  for (const Case& c : cases) {
    SnaddTuning m = SnaddMessage();
    c.change(m);
    auto block = MakeBlock(m);
    auto other = MakeBlock(kestcam::brindlecove::SharpTuning());
    // The two blocks have different types, so one operand is cast to the common base for the
    // conditional to compile. The reference binds to the chosen block without a copy, and both
    // owners outlive the call.
    const TuningBlock& given = c.other_block ? static_cast<const TuningBlock&>(*other) : *block;
    auto out = PatternFilled<SnaddOut>();
    Status s;
    ASSERT_TRUE(ScopeOpensAndCloses("TranslateSnadd", [&] {
      s = TranslateSnadd(SnaddInput{faces, c.image}, given, out, kSnaddOn);
    })) << c.name;
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_EQ(s.message(), c.message) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(out, {})) << c.name;
  }
  // One zero dimension is a valid image.
  SnaddTranslate(SnaddMessage(), {}, {0, 150});
}

TEST(SnaddFaces, EnlargedClampedAndUnusedSlotsCleared) {
  struct Case {
    std::string name;
    FaceRect face;
    Rect margin;
  };
  // A margin is the face edge moved outward by 0.37 of the face size, rounded, then clamped to the
  // image. For {10, 20, 60, 100} the size is 50 x 80, so the shifts are 19 and 30: left 10 - 19
  // and top 20 - 30 clamp to 0, right is 79 and bottom 130. An inverted face has a negative size,
  // so its shifts change sign and left becomes 60 + 19 = 79. The extreme corners have a width of
  // 4294967295, which does not fit in 32 signed bits.
  const Case cases[] = {
      {"clamped at 0", {10, 20, 60, 100}, {0, 0, 79, 130}},
      {"inside", {40, 50, 50, 60}, {36, 46, 54, 64}},
      {"past the image", {80, 120, 200, 400}, {36, 16, 100, 150}},
      {"inverted", {60, 100, 10, 20}, {79, 130, 0, 0}},
      {"extreme corners", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 100, 150}},
  };
  for (const Case& c : cases) {
    const SnaddOut out = SnaddTranslate(SnaddMessage(), {c.face, {1, 2, 3, 4}});
    EXPECT_EQ(Margin(out, 0), c.margin) << c.name;
    // Face edges are stored unclamped, as their low 16 bits: INT32_MIN gives 0 and INT32_MAX gives
    // 65535. Only the margins are limited to the image.
    EXPECT_EQ(Face(out, 0), (Rect{c.face.left & 0xFFFFu, c.face.top & 0xFFFFu, c.face.right & 0xFFFFu,
                                  c.face.bottom & 0xFFFFu}))
        << c.name;
    EXPECT_EQ(Face(out, 1), (Rect{1, 2, 3, 4})) << c.name;
    // Slots 0 and 1 hold the two faces passed in. The others must be written as 0, since leaving
    // them alone would keep the pattern.
    for (uint32_t i = 2; i < SnaddOut::kFaces; ++i) {
      EXPECT_EQ(Face(out, i), (Rect{0, 0, 0, 0})) << c.name << " slot " << i;
      EXPECT_EQ(Margin(out, i), (Rect{0, 0, 0, 0})) << c.name << " slot " << i;
    }
  }

  // A negative image size leaves no room: the horizontal margins clamp to 0.
  const SnaddOut narrow = SnaddTranslate(SnaddMessage(), {{10, 20, 60, 100}}, {-5, 150});
  // Left and right both end at 0 for the width of -5, while bottom is still 100 + 30 = 130, so the
  // two axes are clamped independently.
  EXPECT_EQ(Margin(narrow, 0), (Rect{0, 0, 0, 130}));

  // Twelve faces: the first ten are used.
  std::vector<FaceRect> twelve;
  // Each face has different edges, so a shifted or swapped slot is noticed.
  for (int32_t i = 0; i < 12; ++i) twelve.push_back({i, i + 1, i + 2, i + 3});
  const SnaddOut out = SnaddTranslate(SnaddMessage(), twelve, {4000, 3000});
  for (uint32_t i = 0; i < SnaddOut::kFaces; ++i) EXPECT_EQ(Face(out, i), (Rect{i, i + 1, i + 2, i + 3})) << i;
}

TEST(SnaddFields, ScaledRegionAndFaceFields) {
  using Setter = std::function<void(SnaddDynamicParam&)>;
  struct Case {
    std::string name;
    Setter set;
    BitField field;
    uint64_t want;
    bool all_ten = false;  // the field is the first of ten equal ones, one slot (or word) apart
  };
  const auto word = [](uint32_t w, uint32_t lo, uint32_t hi) { return BitField::InWord(w, lo, hi); };
  using P = SnaddDynamicParam;
  // The wanted values fit these scalings. Sharp and noise levels are (level - 0.5) x 64 held to
  // 0..64, so 0.75 gives 16 and 2.0 stops at 64. Brightness level is x 32, margin gain x 2^20 with
  // a top of 1048575, and brightness gain x 1024 with a top of 1024. Grass texture is inverted, (1
  // - 0.37) x 255 = 160.65, hence 161, while grass edge is direct. The reductions and the power
  // are x 31, so 0.3871 gives 12.
  const Case cases[] = {
      {"sharp level 1.0", [](P& d) { d.set_face_sharp_level(1.0f); }, SnaddOut::Slot(SnaddOut::kFaceSharpLevel, 0),
       32, true},
      {"sharp level 0.5", [](P& d) { d.set_face_sharp_level(0.5f); }, SnaddOut::Slot(SnaddOut::kFaceSharpLevel, 0),
       0, true},
      {"sharp level 0.2", [](P& d) { d.set_face_sharp_level(0.2f); }, SnaddOut::Slot(SnaddOut::kFaceSharpLevel, 0),
       0, true},
      {"sharp level 2.0", [](P& d) { d.set_face_sharp_level(2.0f); }, SnaddOut::Slot(SnaddOut::kFaceSharpLevel, 0),
       64, true},
      {"noise level 0.75", [](P& d) { d.set_face_noise_level(0.75f); }, SnaddOut::Slot(SnaddOut::kFaceNoiseLevel, 0),
       16, true},
      {"brightness level", [](P& d) { d.set_face_brightness_level(0.5f); },
       SnaddOut::Slot(SnaddOut::kFaceBrightnessLevel, 0), 16, true},
      {"brightness level high", [](P& d) { d.set_face_brightness_level(3.0f); },
       SnaddOut::Slot(SnaddOut::kFaceBrightnessLevel, 0), 32, true},
      {"margin gain x 0.5", [](P& d) { d.set_radial_face_margin_gain_x(0.5f); },
       SnaddOut::RadialGain(SnaddOut::kRadialMarginGainX, 0), 524288, true},
      {"margin gain y high", [](P& d) { d.set_radial_face_margin_gain_y(1.5f); },
       SnaddOut::RadialGain(SnaddOut::kRadialMarginGainY, 0), 1048575, true},
      {"brightness gain", [](P& d) { d.set_face_brightness_gain(2.0f); }, SnaddOut::kFaceBrightnessGain, 1024},
      {"grass texture 0.37", [](P& d) { d.set_extend_grass_map_by_texture_index(0.37f); }, word(8, 0, 7), 161},
      {"grass texture negative", [](P& d) { d.set_extend_grass_map_by_texture_index(-1.0f); }, word(8, 0, 7), 255},
      {"grass edge", [](P& d) { d.set_extend_grass_map_by_edge_index(0.5f); }, word(8, 16, 23), 128},
      {"skin texture", [](P& d) { d.set_extend_skin_map_by_texture_index(0.2039f); }, word(2, 0, 7), 52},
      {"skin b edge", [](P& d) { d.set_extend_skin_b_map_by_edge_index(1.0f); }, word(4, 0, 7), 255},
      {"skin reduction", [](P& d) { d.set_skin_sharpening_reduction(0.5f); }, word(3, 0, 5), 16},
      {"skin b reduction", [](P& d) { d.set_skin_b_sharpening_reduction(2.0f); }, word(4, 16, 20), 31},
      {"sky noise", [](P& d) { d.set_sky_noise_add_reduction(0.3871f); }, word(7, 8, 13), 12},
      {"grass power", [](P& d) { d.set_grass_noise_add_power(-0.5f); }, word(9, 8, 13), 0},
  };
  for (const Case& c : cases) {
    SnaddTuning m = SnaddMessage();
    c.set(*m.mutable_dynamic_param());
    // No faces are passed, so the ten-slot cases also show that levels and gains fill every slot
    // whether or not a face uses it.
    const SnaddOut out = SnaddTranslate(m, {});
    // The 16-bit fields are one half word apart; the wider margin gains take a full word each.
    // Single fields stop at i = 0, where the step has no effect.
    const uint32_t step = c.field.width == 16 ? 16 : 32;
    for (uint32_t i = 0; i < (c.all_ten ? SnaddOut::kFaces : 1u); ++i) {
      EXPECT_EQ(out.Get({c.field.first + i * step, c.field.width}), c.want) << c.name << " " << i;
    }
  }
}

TEST(SnaddFields, SwitchesConstantsAndKeptBits) {
  SnaddTuning m = SnaddMessage();
  // Unlike EdgeMode::kOff, a disabled message sets bypass but still has all its other fields
  // translated, which the rest of this test relies on.
  m.set_enable(false);
  auto* s = m.mutable_static_param();
  s->set_enable_low_power(true);
  s->set_enable_face_beautification(true);
  s->set_enable_face_beautification_brightness_gain_control(true);
  s->set_face_brightness_gain_luminance_only(true);
  // Both reductions are at full scale, so the zeros expected further down can only come from the
  // level controls and not from an unset field.
  m.mutable_dynamic_param()->set_skin_sharpening_reduction(1.0f);
  m.mutable_dynamic_param()->set_skin_noise_add_reduction(1.0f);
  SnaddOut out = SnaddTranslate(m, {{10, 20, 60, 100}});
  EXPECT_EQ(out.Get(SnaddOut::kBypass), 1u);
  EXPECT_EQ(out.Get(SnaddOut::kLowPower), 1u);
  EXPECT_EQ(out.Get(BitField::InWord(10, 0, 24)), 0x37BDu | 1u << 17 | 1u << 20 | 1u << 24);
  EXPECT_EQ(out.Get(BitField::InWord(3, 0, 5)), 31u);
  EXPECT_EQ(out.Get(BitField::InWord(3, 8, 13)), 31u);
  EXPECT_EQ(out.words[6] & 0xFFFFFF00u, 0x08000700u);
  // The low byte is masked out because it carries the scaled grass texture value. Bits 16 to 23
  // hold the grass edge value, which is 0 here.
  EXPECT_EQ(out.words[8] & 0xFFFFFF00u, 0x07000700u);
  // Bits between the fields keep what the record held.
  const std::vector<BitField> written = {
      SnaddOut::kBypass, SnaddOut::kLowPower, BitField::InWord(2, 0, 31), BitField::InWord(3, 0, 5),
      BitField::InWord(3, 8, 13), BitField::InWord(3, 16, 31), BitField::InWord(4, 0, 21), BitField::InWord(5, 0, 5),
      BitField::InWord(6, 0, 31), BitField::InWord(7, 0, 5), BitField::InWord(7, 8, 13), BitField::InWord(8, 0, 31),
      BitField::InWord(9, 0, 5), BitField::InWord(9, 8, 13), BitField::InWord(10, 0, 24),
      BitField::Bits(22 * 16, 132 * 16 - 1), SnaddOut::kFaceBrightnessGain, BitField::Bits(67 * 32, 87 * 32 - 1)};
  // Half words 22 to 131 in the list are 110 slots: ten each for four face edges, four margin
  // edges and three levels. Words 67 to 86 are the ten x and ten y margin gains.
  EXPECT_TRUE(UnnamedBitsKept(out, written));

  // A face level control that is on writes 0 in place of its skin reduction.
  s->set_enable_face_beautification_sharp_level_control(true);
  out = SnaddTranslate(m, {});
  EXPECT_EQ(out.Get(BitField::InWord(3, 0, 5)), 0u);
  // The sharp control clears only the sharpening reduction; the noise reduction stays at 31 until
  // its own control is switched on below.
  EXPECT_EQ(out.Get(BitField::InWord(3, 8, 13)), 31u);
  EXPECT_EQ(out.Get(SnaddOut::kFaceSharpLevelControl), 1u);
  s->set_enable_face_beautification_noise_level_control(true);
  out = SnaddTranslate(m, {});
  EXPECT_EQ(out.Get(BitField::InWord(3, 8, 13)), 0u);
}

TEST(SnaddDefaults, TranslatedDefaultsAndFixedRecord) {
  auto out = PatternFilled<SnaddOut>();
  auto fixed = PatternFilled<SnaddItpFixedOutput>();
  Status s;
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultSnadd", [&] { s = GetDefaultSnadd(out, fixed); }));
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(out.Get(SnaddOut::kBypass), 0u);
  // The tuning defaults go through the same scalings as above: 0.2039 x 255 = 51.99, and 0.32258 x
  // 31 = 10.0 for the grass value in word 9.
  EXPECT_EQ(out.Get(BitField::InWord(2, 0, 7)), 52u);    // 0.2039
  EXPECT_EQ(out.Get(BitField::InWord(8, 0, 7)), 27u);    // 1 - 0.89412
  EXPECT_EQ(out.Get(BitField::InWord(9, 0, 5)), 10u);    // 0.32258
  EXPECT_EQ(out.Get(SnaddOut::kFaceBrightnessGain), 256u);      // 0.25
  for (uint32_t i = 0; i < SnaddOut::kFaces; ++i) {
    EXPECT_EQ(Margin(out, i), (Rect{0, 0, 0, 0}));
    EXPECT_EQ(out.Get(SnaddOut::Slot(SnaddOut::kFaceSharpLevel, i)), 0u);
  }
  EXPECT_EQ(fixed.Get(BitField::InWord(0, 0, 9)), 384u);
  EXPECT_EQ(fixed.Get(BitField::InWord(2, 0, 11)), 2048u);
  EXPECT_EQ(fixed.Get(BitField::InWord(6, 0, 9)), 958u);
  EXPECT_EQ(fixed.words[7], 0x114B2540u);
  EXPECT_EQ(fixed.Get(BitField::InWord(8, 0, 5)), 2u);
  EXPECT_EQ(fixed.Get(BitField::InWord(8, 8, 13)), 3u);
  EXPECT_EQ(fixed.Get(BitField::InWord(8, 6, 7)), 2u);  // kept (pattern 0xA5)
  EXPECT_EQ(fixed.Get(BitField::InWord(13, 0, 11)), 1u);
  // Word 11 is skipped, so it must still hold the pattern, whereas the words from 14 to the end
  // are explicitly zeroed.
  EXPECT_EQ(fixed.words[11], kPattern);
  for (uint32_t w = 14; w < SnaddItpFixedOutput::kWordCount; ++w) EXPECT_EQ(fixed.words[w], 0u) << w;
  EXPECT_EQ(fixed.Get(BitField::InWord(0, 10, 31)), kPattern >> 10);
}

}  // namespace
}  // namespace cadmo
