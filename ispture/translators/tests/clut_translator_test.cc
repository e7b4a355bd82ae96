// Colour lookup table.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/colour_translators.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/clut_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::ClutStaticParam;
using kestcam::brindlecove::ClutTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using ClutOut = ClutDnsOutput;

// Mode 2 makes the translator read the block, whereas mode 0 sets the bypass bit and stops, so the
// tests that check tables, matrix or errors pass this one.
constexpr auto kClutNormal = static_cast<TonemapMode>(2);
// Values needed in each of lut_u and lut_v. The count must match exactly: the failure cases show
// 4912 and 4914 both being refused.
constexpr int kUv = 4913;

// An enabled message with an enabled identity matrix, no input tables and UV
// tables of `uv_size` zeros.
ClutTuning ClutMessage(int uv_size = kUv) {
  ClutTuning t;
  t.set_enable(true);
  auto* y = t.mutable_static_param()->mutable_yuv2rgb();
  y->set_enable(true);
  // Row by row. Later tests overwrite these entries with set_matrix or drop one with RemoveLast,
  // so all nine must exist here.
  for (float m : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}) y->add_matrix(m);
  for (int i = 0; i < uv_size; ++i) {
    t.mutable_dynamic_param()->add_lut_u(0.0f);
    t.mutable_dynamic_param()->add_lut_v(0.0f);
  }
  return t;
}

// Neither the channel nor the number of values is checked here, so a test can build entries that
// the translator has to refuse or skip. The returned pointer belongs to `t`.
ClutStaticParam::InputLut* AddInputLut(ClutTuning& t, int channel, bool enable, std::vector<float> values) {
  auto* lut = t.mutable_static_param()->add_input_lut();
  lut->set_enable(enable);
  lut->set_channel_index(channel);
  for (float v : values) lut->add_lut(v);
  return lut;
}

// A full table has 64 entries. Each i / 64 is exact in a float and scales by 1024 to exactly 16 *
// i, so the expected words involve no rounding. The last entry, 63 / 64, becomes 1008 and not
// 1024.
std::vector<float> Ramp() {
  std::vector<float> v;
  for (int i = 0; i < 64; ++i) v.push_back(static_cast<float>(i) / 64.0f);
  return v;
}

// The temporary block lives until the end of the full expression, so it outlasts the call that
// reads it.
Status ClutTranslate(const ClutTuning& t, ClutOut& out) { return TranslateClut(*MakeBlock(t), out, kClutNormal); }

// With all three values below 1024 the word is a << 20 | b << 10 | c, ten bits each. A value of
// 1024 needs eleven bits, so it is replaced by a tag in bits 29-31 (5 for a, 6 for b, 7 for c) and
// the other two take eleven bits each, the earlier one at bit 11. When several are 1024 the first
// one gives the tag: three times 1024 is 0xA0000000 | 1024 << 11 | 1024.
TEST(ClutPacking, NormalAndSaturatedForms) {
  struct Case {
    uint16_t a, b, c;
    uint32_t word;
  };
  for (const Case& c : std::vector<Case>{{512, 512, 512, 0x20080200u},
                                         {1024, 0, 0, 0xA0000000u},
                                         {0, 1024, 0, 0xC0000000u},
                                         {0, 0, 1024, 0xE0000000u},
                                         {1024, 1024, 1024, 0xA0200400u},
                                         {1, 2, 3, 3u | 2u << 10 | 1u << 20},
                                         {1023, 1024, 5, 0xC0000000u | 1023u << 11 | 5u}}) {
    EXPECT_EQ(ClutPacking(c.a, c.b, c.c), c.word) << c.a << " " << c.b << " " << c.c;
  }
}

TEST(Clut, ModeZeroSetsOnlyBypassWithoutReadingTheBlock) {
  kestcam::brindlecove::BlcTuning other;
  // The blocks live through the loop: the list holds only their addresses.
  const auto own = MakeBlock(ClutMessage());
  const auto otherBlock = MakeBlock(other);
  // The second block holds another message type and must still succeed, which shows that mode 0 is
  // handled before the type of the block is checked. The casts give both pointers the one type
  // that the list needs.
  for (const TuningBlock* block : {static_cast<const TuningBlock*>(own.get()),
                                   static_cast<const TuningBlock*>(otherBlock.get())}) {
    auto out = PatternFilled<ClutOut>();
    ASSERT_TRUE(TranslateClut(*block, out, static_cast<TonemapMode>(0)).ok());
    EXPECT_EQ(out.Get(ClutOut::kBypass), 1u);
    EXPECT_TRUE(UnnamedBitsKept(out, {ClutOut::kBypass}));
  }
}

// Each value is stored as 512 + 1024 * v, limited to 0..1024. The sequence runs U0, V0, U1, V1 and
// so on from word 73, three values to a word with the earliest in the lowest bits, so the first
// value of a word is the c argument of ClutPacking and the third is a.
TEST(Clut, UvValuesConvertAndPackInNodeOrder) {
  ClutTuning t = ClutMessage();
  auto* d = t.mutable_dynamic_param();
  d->set_lut_u(0, 0.5f);    // s0 = 1024 (saturated c)
  d->set_lut_v(0, -0.5f);   // s1 = 0
  d->set_lut_u(1, 0.25f);   // s2 = 768
  d->set_lut_v(1, 0.0f);    // s3 = 512
  d->set_lut_u(2, -0.25f);  // s4 = 256
  d->set_lut_v(2, 2.0f);    // s5: beyond the range, limited to 1024
  d->set_lut_u(3, -1.0f);   // s6: limited to 0
  d->set_lut_v(4912, 0.25f);
  auto out = PatternFilled<ClutOut>();
  ASSERT_TRUE(ClutTranslate(t, out).ok());
  // s0 is 1024 and sits in place c, hence tag 7. The remaining s2 = 768 goes to bit 11 and s1 = 0
  // to bit 0.
  EXPECT_EQ(out.words[73], 0xE0000000u | 768u << 11 | 0u);
  // Here the third value, s5, is the saturated one, hence tag 5, with s4 at bit 11 and s3 at bit
  // 0.
  EXPECT_EQ(out.words[74], 0xA0000000u | 256u << 11 | 512u);
  EXPECT_EQ(out.words[75], 0u | 512u << 10 | 512u << 20);  // s6, s7, s8
  // The 2 * 4913 = 9826 values fill 3275 words and leave one over, V of node 4912. That value
  // (0.25, stored as 768) is repeated to fill all three places of the last word.
  EXPECT_EQ(out.words[3348], 768u | 768u << 10 | 768u << 20);
  EXPECT_EQ(out.words[3347], 512u | 512u << 10 | 512u << 20);
}

TEST(Clut, InputTablesFillTheirChannelWords) {
  ClutTuning t = ClutMessage();
  AddInputLut(t, 1, true, Ramp());
  std::vector<float> last_zero = Ramp();
  last_zero[63] = 0.0f;
  // Switched off but of full length, so its words are still written and only the enable bit is 0.
  AddInputLut(t, 2, false, last_zero);
  auto out = PatternFilled<ClutOut>();
  ASSERT_TRUE(ClutTranslate(t, out).ok());
  // Word w holds entries 3w to 3w + 2, each 16 more than the one before. Word 21 is left out
  // because only entry 63 remains for it, and its second place holds something else.
  for (uint32_t w = 0; w < 21; ++w) {
    EXPECT_EQ(out.Get(ClutOut::InputLut(1, static_cast<int>(w))), 48 * w | (48 * w + 16) << 10 | (48 * w + 32) << 20)
        << w;
  }
  EXPECT_EQ(out.Get(ClutOut::InputLut(1, 0)), 0x2004000u);
  EXPECT_EQ(out.Get(ClutOut::InputLut(1, 1)), 0x5010030u);
  // The low ten bits are entry 63, 1008. The next ten are the distance from it up to 1024, here
  // 16: 16 << 10 | 1008 is 0x43F0.
  EXPECT_EQ(out.Get(ClutOut::InputLut(1, 21)), 0x43F0u);
  // With a last entry of 0 the distance is 1024, which does not fit ten bits and is limited to
  // 1023.
  EXPECT_EQ(out.Get(ClutOut::InputLut(2, 21)), 0u | 1023u << 10);
  EXPECT_EQ(out.Get(ClutOut::InputLutEnable(1)), 1u);
  // This list must name each field the translator writes for this message, since UnnamedBitsKept
  // compares the rest with the fill pattern. A new output field has to be added here too.
  EXPECT_EQ(out.Get(ClutOut::InputLutEnable(2)), 0u);
  // Channel 0 is named by no entry: its enable bit and words keep the pattern.
  std::vector<BitField> written = {ClutOut::kBypass, ClutOut::kYuvToRgbEnable, ClutOut::InputLutEnable(1),
                                   ClutOut::InputLutEnable(2)};
  for (int i = 0; i < 9; ++i) written.push_back(ClutOut::Matrix(i));
  for (int w = 0; w < 22; ++w) {
    written.push_back(ClutOut::InputLut(1, w));
    written.push_back(ClutOut::InputLut(2, w));
  }
  for (int n = 0; n < ClutOut::kUvLutWords; ++n) written.push_back(ClutOut::UvLut(n));
  EXPECT_TRUE(UnnamedBitsKept(out, written));
}

// Length matters only for an enabled table. A disabled one with 10 entries gets its enable bit
// cleared and nothing more, so its words keep the pattern, cut to the 30 bits of the field.
TEST(Clut, AShortDisabledInputTableIsSkippedAndAnEnabledOneFails) {
  ClutTuning t = ClutMessage();
  AddInputLut(t, 0, false, std::vector<float>(10, 0.5f));
  auto out = PatternFilled<ClutOut>();
  ASSERT_TRUE(ClutTranslate(t, out).ok());
  EXPECT_EQ(out.Get(ClutOut::InputLutEnable(0)), 0u);
  for (int w = 0; w < 22; ++w) EXPECT_EQ(out.Get(ClutOut::InputLut(0, w)), kPattern & 0x3FFFFFFFu);

  t.mutable_static_param()->mutable_input_lut(0)->set_enable(true);
  out = PatternFilled<ClutOut>();
  EXPECT_EQ(ClutTranslate(t, out), InvalidArgumentError("Tuning data has invalid input lut."));
}

TEST(Clut, MatrixCoefficientsAreSignedThirteenBitCodes) {
  ClutTuning t = ClutMessage();
  auto* y = t.mutable_static_param()->mutable_yuv2rgb();
  const std::vector<float> m = {1.0f, -0.34414f, 1.402f, -1.0f, 0.0f, 7.999f, -8.5f, 0.0005f, -0.0005f};
  for (int i = 0; i < 9; ++i) y->set_matrix(i, m[i]);
  auto out = PatternFilled<ClutOut>();
  ASSERT_TRUE(ClutTranslate(t, out).ok());
  // Coefficients are scaled by 1024 and rounded to nearest, and a negative one is stored as 8192
  // minus its size: -0.34414 gives -352.4, so 8192 - 352. The two smallest inputs scale to about
  // +0.512 and -0.512 and round to 1 and -1 instead of vanishing.
  const std::vector<uint64_t> want = {1024, 8192 - 352, 1436, 8192 - 1024, 0, 8191, 8192 - 8191, 1, 8191};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out.Get(ClutOut::Matrix(i)), want[i]) << i;

  // A disabled matrix without nine values leaves the words as they were.
  y->set_enable(false);
  y->mutable_matrix()->RemoveLast();
  out = PatternFilled<ClutOut>();
  ASSERT_TRUE(ClutTranslate(t, out).ok());
  EXPECT_EQ(out.Get(ClutOut::kYuvToRgbEnable), 0u);
  for (int w = 2; w <= 6; ++w) EXPECT_EQ(out.words[w], kPattern) << w;
}

TEST(Clut, FailuresAndWhatTheyLeaveWritten) {
  struct Case {
    std::string name;
    std::function<void(ClutTuning&)> edit;
    std::string message;
  };
  // Each edit breaks one thing in an otherwise valid message. The entry for channel -1 is disabled
  // and empty, so it shows that the channel index is checked even where the table itself would be
  // skipped.
  const std::vector<Case> cases = {
      {"no static part", [](ClutTuning& t) { t.clear_static_param(); }, "Tuning data doesn't have static info."},
      {"no dynamic part", [](ClutTuning& t) { t.clear_dynamic_param(); }, "Tuning data doesn't have dynamic info."},
      {"enabled matrix of 8", [](ClutTuning& t) { t.mutable_static_param()->mutable_yuv2rgb()->mutable_matrix()->RemoveLast(); },
       "Tuning data has invalid yuv2rgb matrix."},
      {"channel 3", [](ClutTuning& t) { AddInputLut(t, 3, true, Ramp()); },
       "Tuning data has invalid input lut channel index."},
      {"channel -1", [](ClutTuning& t) { AddInputLut(t, -1, false, {}); },
       "Tuning data has invalid input lut channel index."},
      {"lut_u of 4912", [](ClutTuning& t) { t.mutable_dynamic_param()->mutable_lut_u()->RemoveLast(); },
       "Tuning data has invalid UV luts."},
      {"lut_v of 4914", [](ClutTuning& t) { t.mutable_dynamic_param()->add_lut_v(0); },
       "Tuning data has invalid UV luts."},
  };
  for (const Case& c : cases) {
    ClutTuning t = ClutMessage();
    c.edit(t);
    auto out = PatternFilled<ClutOut>();
    EXPECT_EQ(ClutTranslate(t, out), InvalidArgumentError(c.message)) << c.name;
    // The UV table is written only once every check has passed.
    EXPECT_EQ(out.words[73], kPattern) << c.name;
  }

  auto out = PatternFilled<ClutOut>();
  kestcam::brindlecove::BlcTuning other;
  // A block of the wrong type is refused before anything is written, so word 0 keeps the pattern.
  EXPECT_EQ(TranslateClut(*MakeBlock(other), out, kClutNormal), InvalidArgumentError("Invalid TuningBlock!"));
  EXPECT_EQ(out.words[0], kPattern);

  // A bad UV table comes after the whole static part has been written.
  ClutTuning t = ClutMessage(kUv - 1);
  AddInputLut(t, 0, true, Ramp());
  out = PatternFilled<ClutOut>();
  EXPECT_EQ(ClutTranslate(t, out), InvalidArgumentError("Tuning data has invalid UV luts."));
  EXPECT_EQ(out.Get(ClutOut::kBypass), 0u);
  EXPECT_EQ(out.Get(ClutOut::Matrix(0)), 1024u);
  EXPECT_EQ(out.Get(ClutOut::InputLut(0, 21)), 0x43F0u);

  // An earlier input entry stays written when a later one fails.
  t = ClutMessage();
  AddInputLut(t, 0, true, Ramp());
  AddInputLut(t, 1, true, {0.5f});
  out = PatternFilled<ClutOut>();
  EXPECT_FALSE(ClutTranslate(t, out).ok());
  EXPECT_EQ(out.Get(ClutOut::InputLut(0, 0)), 0x2004000u);
  // The length check comes before the enable bit is written, so channel 1 still shows the
  // pattern's bit 2. The shift binds tighter than the mask.
  EXPECT_EQ(out.Get(ClutOut::InputLutEnable(1)), kPattern >> 2 & 1u);
}

TEST(ClutDefaults, Bt601MatrixRampTablesAndTheBuiltInUvTable) {
  auto out = PatternFilled<ClutOut>();
  // A failing ASSERT inside the lambda leaves only the lambda, not the test body.
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultClut", [&] { ASSERT_TRUE(GetDefaultClut(out).ok()); }));
  EXPECT_EQ(out.Get(ClutOut::kBypass), 0u);
  EXPECT_EQ(out.Get(ClutOut::kYuvToRgbEnable), 1u);
  // Row by row, scaled by 1024: 1.402 gives 1436, -0.34414 gives -352, -0.71414 gives -731 and
  // 1.772 gives 1815.
  const std::vector<uint64_t> matrix = {1024, 0, 1436, 1024, 8192 - 352, 8192 - 731, 1024, 1815, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out.Get(ClutOut::Matrix(i)), matrix[i]) << i;
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(out.Get(ClutOut::InputLutEnable(c)), 0u);
    EXPECT_EQ(out.Get(ClutOut::InputLut(c, 1)), 0x5010030u);
    EXPECT_EQ(out.Get(ClutOut::InputLut(c, 21)), 0x43F0u);
  }
  // U1 = 0.5410501 x 1024 rounds to 554; U0 and V0 are 512.
  EXPECT_EQ(out.words[73], 512u | 512u << 10 | 554u << 20);
  // The last node is grey: its V value is 512.
  EXPECT_EQ(out.words[3348], 512u | 512u << 10 | 512u << 20);
  // Pure red, node 4624: U -0.1687 packs as 339 (value 9248, the third of word
  // 3155, whose other two values are below 1024).
  EXPECT_EQ(out.words[3155] >> 30, 0u);
  EXPECT_EQ(out.words[3155] >> 20 & 0x3FF, 339u);
  // The early return of mode 0 must close its scope as well.
  EXPECT_TRUE(ScopeOpensAndCloses("TranslateClut", [&] {
    auto o = PatternFilled<ClutOut>();
    (void)TranslateClut(*MakeBlock(ClutMessage()), o, static_cast<TonemapMode>(0));
  }));
}

// Each built-in table reaches 0.499999 and stays within -0.5 .. 0.499999; its
// largest value packs as 1024, so the word that holds it takes the saturated
// form (a tag in bits 29-31).
TEST(ClutDefaults, EachBuiltInTableReachesItsLargestValueAndPacksItSaturated) {
  kestcam::brindlecove::ClutDynamicParam tables;
  FillDefaultClutUv(tables);
  auto out = PatternFilled<ClutOut>();
  ASSERT_TRUE(GetDefaultClut(out).ok());
  // `values` refers to the fields of `tables`, which therefore has to outlive this array.
  const struct {
    const char* name;
    const google::protobuf::RepeatedField<float>& values;
    int channel;  // place in the sequence U0, V0, U1, V1, ...
  } cases[] = {{"lut_u", tables.lut_u(), 0}, {"lut_v", tables.lut_v(), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.values.size(), kUv);
    const auto largest = std::max_element(c.values.begin(), c.values.end());
    EXPECT_EQ(*largest, 0.499999f);
    EXPECT_GE(*std::min_element(c.values.begin(), c.values.end()), -0.5f);
    // Value n of the sequence is in word n / 3 of the table.
    const int n = 2 * static_cast<int>(largest - c.values.begin()) + c.channel;
    // Keeps the value out of the last word, whose places are filled by repeating one value.
    ASSERT_LT(n / 3, ClutOut::kUvLutWords - 1);
    // All three tags have bit 31 set, while the normal form uses only bits 0-29, so a nonzero top
    // pair means the saturated form.
    EXPECT_NE(out.Get(ClutOut::UvLut(n / 3)) >> 30, 0u) << "value " << n;
  }
}

}  // namespace
}  // namespace cadmo
