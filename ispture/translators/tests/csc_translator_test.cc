// RGB-to-YUV conversion.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/colour_translators.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/rgb_yuv_conversion_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::RgbYuvConversionTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using R = CscConfigValue;

// Coefficients are given row by row: Y, U, V, each with its R, G and B factor. The counts are not
// checked, so tests can pass lists that are too short.
RgbYuvConversionTuning CscMessage(std::vector<float> coefficients, std::vector<float> offsets = {0, 0, 0},
                                  bool enable = true) {
  RgbYuvConversionTuning t;
  t.set_enable(enable);
  auto* s = t.mutable_static_param();
  for (float c : coefficients) s->add_rgb2yuv_coefficients(c);
  for (float o : offsets) s->add_rgb2yuv_offsets(o);
  return t;
}

// The record words 1 to 9 (column order) and 10 to 12 as signed values.
template <typename Record>
std::vector<int> CscSigned(const Record& out) {
  // The mask drops the upper bits, which still carry the fill pattern. Coefficients are 15-bit
  // two's complement, so codes from 0x4000 up are negative: 0x7534 is 30004, and 30004 - 32768 =
  // -2764. Offsets are read from the low 16 bits, where the int16_t cast restores the sign.
  std::vector<int> v;
  for (int w = 1; w <= 9; ++w) {
    const auto code = static_cast<int>(out.words[w] & 0x7FFF);
    v.push_back(code >= 0x4000 ? code - 0x8000 : code);
  }
  for (int w = 10; w <= 12; ++w) v.push_back(static_cast<int16_t>(out.words[w] & 0xFFFF));
  return v;
}

// The cast restores the sign of each field. The order is by column, as in CscSigned, but the scale
// is 4096 instead of 16384.
std::vector<int> RegisterFields(const R& r) {
  std::vector<int> v;
  for (int k = 0; k < 9; ++k) v.push_back(static_cast<int16_t>(r.Get(R::Coefficient(k))));
  return v;
}

// Lists the fields a conversion writes, for UnnamedBitsKept. Pass true only for the 4:2:0 record,
// because the two depth flags added then are fields of that type.
template <typename Record>
std::vector<BitField> CscFields(bool depth_bits) {
  std::vector<BitField> f = {Record::kBypass, Record::kUFirst};
  for (int row = 0; row < 3; ++row) {
    f.push_back(Record::Offset(row));
    for (int column = 0; column < 3; ++column) f.push_back(Record::Coefficient(row, column));
  }
  if (depth_bits) {
    f.push_back(CscYuv420Output::kSameBitDepth);
    f.push_back(CscYuv420Output::kReduceBitDepth);
  }
  return f;
}

// Scaled by 16384, column by column, then the three offsets: 0.299 gives 4899, -0.1687 gives -2764
// and the offset 0.5 gives 8192. The disabled-block test expects the same numbers because its
// message carries the same coefficients.
const std::vector<int> kDefaultWords = {4899, -2764, 8192, 9617, -5428, -6860, 1868, 8192, -1332, 0, 8192, 8192};

TEST(CscDefaults, RecordsHoldTheBt601Conversion) {
  auto out420 = PatternFilled<CscYuv420Output>();
  auto fixed420 = PatternFilled<CscYuv420FixedOutput>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultCsc", [&] { ASSERT_TRUE(GetDefaultCsc(out420, fixed420).ok()); }));
  EXPECT_EQ(CscSigned(out420), kDefaultWords);
  // The same nine coefficients as raw 15-bit codes, which checks the stored bits without relying
  // on the sign handling in CscSigned: -1332 is 32768 - 1332 = 0x7ACC.
  const std::vector<uint32_t> words = {0x1323, 0x7534, 0x2000, 0x2591, 0x6ACC, 0x6534, 0x074C, 0x2000, 0x7ACC};
  for (int w = 1; w <= 9; ++w) EXPECT_EQ(out420.words[w] & 0x7FFF, words[w - 1]) << w;
  EXPECT_EQ(out420.Get(CscYuv420Output::kBypass), 0u);
  EXPECT_EQ(out420.Get(CscYuv420Output::kUFirst), 0u);
  EXPECT_EQ(out420.Get(CscYuv420Output::kSameBitDepth), 0u);
  EXPECT_EQ(out420.Get(CscYuv420Output::kReduceBitDepth), 1u);
  EXPECT_TRUE(UnnamedBitsKept(out420, CscFields<CscYuv420Output>(true)));
  // The low 14 bits alternate between 0 in even words and 16383 in odd ones. In these checks the
  // masked part of kPattern proves that the bits above each field were left as they were.
  for (int w = 0; w < 6; ++w) EXPECT_EQ(fixed420.words[w], (kPattern & ~0x3FFFu) | (w % 2 ? 16383u : 0u)) << w;
  EXPECT_EQ(fixed420.words[6], (kPattern & ~3u) | 1u);
  EXPECT_EQ(fixed420.words[7], (kPattern & ~0x7FFFFFFu) | 0x2010201u);
  EXPECT_EQ(fixed420.words[8], (kPattern & ~0x1Fu) | 8u);

  auto out422 = PatternFilled<CscYuv422Output>();
  auto fixed422 = PatternFilled<CscYuv422FixedOutput>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultCsc", [&] { ASSERT_TRUE(GetDefaultCsc(out422, fixed422).ok()); }));
  EXPECT_EQ(CscSigned(out422), kDefaultWords);
  EXPECT_TRUE(UnnamedBitsKept(out422, CscFields<CscYuv422Output>(false)));
  EXPECT_EQ(fixed422.words[7], (kPattern & ~0x7FFFFFFu) | 0x2010201u);
}

TEST(CscDefaults, RegisterHoldsTheConversionInTwelveFractionBits) {
  auto r = PatternFilled<R>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultCsc", [&] { ASSERT_TRUE(GetDefaultCsc(&r).ok()); }));
  // Scaled by 4096, so each number is about a quarter of its counterpart in kDefaultWords: 0.299
  // gives 1225 and -0.1687 gives -691.
  EXPECT_EQ(RegisterFields(r), (std::vector<int>{1225, -691, 2048, 2404, -1357, -1715, 467, 2048, -333}));
  EXPECT_EQ(r.Get(R::kEnable), 1u);
  EXPECT_EQ(r.Get(R::kDefaultsLow), 0u);
  EXPECT_EQ(r.Get(R::kDefaultsHigh), 0x301030301u);
  // The field starts at bit 11 of word 7 and runs on into word 8. Its low 21 bits, 0x30301, land
  // in word 7, and 0x301030301 >> 21 = 0x1808 lands at the bottom of word 8. Checking the raw
  // words pins down the split, which Get alone would hide.
  EXPECT_EQ(r.words[7] >> 11, 0x30301u);
  EXPECT_EQ(r.words[8] & 0x7FFF, 0x1808u);
  std::vector<BitField> f = {R::kEnable, R::kDefaultsLow, R::kDefaultsHigh};
  for (int k = 0; k < 9; ++k) f.push_back(R::Coefficient(k));
  EXPECT_TRUE(UnnamedBitsKept(r, f));
  EXPECT_EQ(GetDefaultCsc(nullptr), InvalidArgumentError("Output is null pointer!"));
}

TEST(Csc, CoefficientsAreLimitedToTheirFormats) {
  // The values 1 and 3 are chosen to lie beyond what 14 fraction bits can hold in a 15-bit code,
  // and -3 does the same on the negative side.
  const auto t = CscMessage({1.0f, -1.0f, 3.0f, -3.0f, 0.5f, 0, 0, 0, 0}, {1.0f, -1.0f, -0.25f});
  auto out = PatternFilled<CscYuv422Output>();
  ASSERT_TRUE(TranslateCsc(*MakeBlock(t), CscInput{10, 10, 1}, out).ok());
  // Rows Y, U, V of the R column are c[0], c[3], c[6].
  EXPECT_EQ(CscSigned(out), (std::vector<int>{16383, -16384, 0, -16384, 8192, 0, 16383, 0, 0, 16383, -16384, -4096}));
  EXPECT_EQ(out.Get(CscYuv422Output::kUFirst), 1u);
  auto r = PatternFilled<R>();
  ASSERT_TRUE(TranslateCsc(*MakeBlock(t), &r).ok());
  // With a scale of 4096 the same inputs fit, so 3.0 stays 12288 and -3.0 stays -12288.
  EXPECT_EQ(RegisterFields(r), (std::vector<int>{4096, -12288, 0, -4096, 2048, 0, 12288, 0, 0}));
  EXPECT_EQ(r.words[0] & 6u, kPattern & 6u);  // bits 1-2 kept
}

TEST(Csc, BitDepthsSetTheirFlagsOrFail) {
  const auto t =
      CscMessage({0.299f, 0.587f, 0.114f, -0.1687f, -0.3313f, 0.5f, 0.5f, -0.4187f, -0.0813f}, {0, 0.5f, 0.5f});
  auto out = PatternFilled<CscYuv420Output>();
  // The three members are the input depth, the output depth and the U, V order, where 1 sets
  // kUFirst. Equal depths set the same-depth flag and clear the reduce flag.
  ASSERT_TRUE(TranslateCsc(*MakeBlock(t), CscInput{10, 10, 1}, out).ok());
  EXPECT_EQ(out.Get(CscYuv420Output::kSameBitDepth), 1u);
  EXPECT_EQ(out.Get(CscYuv420Output::kReduceBitDepth), 0u);
  EXPECT_EQ(out.Get(CscYuv420Output::kUFirst), 1u);

  out = PatternFilled<CscYuv420Output>();
  // The number in the message is the output depth followed directly by the input depth, 12 and 10.
  // The depth check runs after the coefficients are written but before the offsets, so a caller
  // that gets this error holds a partly written record.
  EXPECT_EQ(TranslateCsc(*MakeBlock(t), CscInput{10, 12, 0}, out),
            InvalidArgumentError("Output bit depth can't be larger than input bit depth: 1210"));
  EXPECT_EQ(CscSigned(out)[0], 4899);      // coefficients stay written
  EXPECT_EQ(out.words[11], kPattern);   // offsets are not
  EXPECT_EQ(out.words[14], kPattern);
}

TEST(Csc, DisabledBlockStillWritesEveryCoefficient) {
  const auto t =
      CscMessage({0.299f, 0.587f, 0.114f, -0.1687f, -0.3313f, 0.5f, 0.5f, -0.4187f, -0.0813f}, {0, 0.5f, 0.5f}, false);
  auto out = PatternFilled<CscYuv420Output>();
  // The enable flag is stored inverted as the bypass bit in this record, but directly as kEnable
  // in the register. The conversion values are written either way.
  ASSERT_TRUE(TranslateCsc(*MakeBlock(t), CscInput{14, 10, 0}, out).ok());
  EXPECT_EQ(out.Get(CscYuv420Output::kBypass), 1u);
  EXPECT_EQ(CscSigned(out), kDefaultWords);
  auto r = PatternFilled<R>();
  ASSERT_TRUE(ScopeOpensAndCloses("TranslateCsc", [&] { ASSERT_TRUE(TranslateCsc(*MakeBlock(t), &r).ok()); }));
  EXPECT_EQ(r.Get(R::kEnable), 0u);
  EXPECT_EQ(RegisterFields(r)[0], 1225);
}

// The order of checks differs between the two records: 4:2:0 looks at the block type before the U,
// V format, and 4:2:2 does the reverse. Two cases combine both mistakes to fix which error wins.
TEST(Csc, Failures) {
  const auto good = CscMessage(std::vector<float>(9, 0.25f));
  auto no_static = good;
  no_static.clear_static_param();
  const auto short_coefficients = CscMessage(std::vector<float>(8, 0.25f));
  const auto short_offsets = CscMessage(std::vector<float>(9, 0.25f), {0, 0});
  kestcam::brindlecove::BlcTuning other;
  const CscInput bad_format{10, 10, 2};
  const CscInput ok_input{10, 10, 0};
  struct Expect {
    std::string name;
    std::function<Status()> call;
    std::string message;
  };
  // These outputs are shared by all cases and not refilled, so a stray write in one case also
  // fails the pattern checks of the cases after it.
  auto o420 = PatternFilled<CscYuv420Output>();
  auto o422 = PatternFilled<CscYuv422Output>();
  auto reg = PatternFilled<R>();
  const std::vector<Expect> cases = {
      {"4:2:0 format 2", [&] { return TranslateCsc(*MakeBlock(good), bad_format, o420); },
       "YUV U, V start format is wrong: 2"},
      {"4:2:2 format 2", [&] { return TranslateCsc(*MakeBlock(good), bad_format, o422); },
       "YUV U, V start format is wrong: 2"},
      {"4:2:2 format -1 before the block", [&] { return TranslateCsc(*MakeBlock(other), CscInput{10, 10, -1}, o422); },
       "YUV U, V start format is wrong: -1"},
      {"4:2:0 block before the format", [&] { return TranslateCsc(*MakeBlock(other), bad_format, o420); },
       "Invalid TuningBlock!"},
      {"register other block", [&] { return TranslateCsc(*MakeBlock(other), &reg); }, "Invalid TuningBlock!"},
      {"register null", [&] { return TranslateCsc(*MakeBlock(good), nullptr); }, "Output is null pointer!"},
      {"4:2:0 no static", [&] { return TranslateCsc(*MakeBlock(no_static), ok_input, o420); },
       "Tuning data doesn't have static info."},
      {"4:2:2 no static", [&] { return TranslateCsc(*MakeBlock(no_static), ok_input, o422); },
       "Tuning data doesn't have static info."},
      {"register no static", [&] { return TranslateCsc(*MakeBlock(no_static), &reg); },
       "Tuning data doesn't have static info."},
      {"4:2:0 eight coefficients", [&] { return TranslateCsc(*MakeBlock(short_coefficients), ok_input, o420); },
       "Tuning data has too few rgb2yuv_coefficients values: 8"},
      {"4:2:2 two offsets", [&] { return TranslateCsc(*MakeBlock(short_offsets), ok_input, o422); },
       "Tuning data has too few rgb2yuv_offsets values: 2"},
      {"register eight coefficients", [&] { return TranslateCsc(*MakeBlock(short_coefficients), &reg); },
       "Tuning data has too few rgb2yuv_coefficients values: 8"},
  };
  // The lambdas capture by reference and run only here, so the messages, inputs and outputs above
  // must still be alive.
  for (const Expect& c : cases) {
    EXPECT_EQ(c.call(), InvalidArgumentError(c.message)) << c.name;
    // No coefficient is written before any of these checks.
    EXPECT_EQ(o420.words[1], kPattern) << c.name;
    EXPECT_EQ(o422.words[1], kPattern) << c.name;
    EXPECT_EQ(reg.words[0], kPattern) << c.name;
  }
  // The register translator needs no offsets.
  EXPECT_TRUE(TranslateCsc(*MakeBlock(short_offsets), &reg).ok());
}

}  // namespace
}  // namespace cadmo
