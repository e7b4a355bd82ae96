// The translator frame: bit fields and conversions, typed access, pixel orders
// and the defaults shape that runs a translator.
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cadmo_registers/bit_field.h"
#include "ispture/translators/bayer_pattern_util.h"
#include "ispture/translators/blc_online_translator.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/dpc_param.pb.h"
#include "platform/log/log.h"

namespace cadmo::translators {
namespace {

using cadmo_registers::BitField;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;

// One conversion case: `value` is stored into `field` of a three-word record filled with the test
// pattern, and `words` is the whole record expected afterwards. Listing all three words catches a
// write that spills outside the field as well as a wrong value inside it.
struct FieldCase {
  const char* name;
  BitField field;
  int64_t value;
  std::array<uint32_t, 3> words;
};

TEST(BitFields, EachConversionLandsInItsBitsAndEveryOtherBitIsKept) {
  // Unchanged digits in the expected words are the fill 0xA5A5A5A5. For bits 19 to 34 and the
  // value 0xFFFF, thirteen ones go to the top of word 0 (0xFFFDA5A5) and the remaining three to
  // the bottom of word 1, where the last digit 5 becomes 7. For -2.5, rounding gives -3, and its
  // low 8 bits are 0xFD. For -1e300, the integer saturates at the 64-bit minimum, whose low 14
  // bits are all zero, so the low half becomes 0x8000.
  const FieldCase cases[] = {
      {"one bit cleared", BitField::InWord(0, 0, 0), 0, {0xA5A5A5A4u, 0xA5A5A5A5u, 0xA5A5A5A5u}},
      {"field straddling words 0 and 1", BitField::Bits(19, 34), 0xFFFF, {0xFFFDA5A5u, 0xA5A5A5A7u, 0xA5A5A5A5u}},
      {"field straddling words 1 and 2", BitField::Bits(51, 66), 0, {0xA5A5A5A5u, 0x0005A5A5u, 0xA5A5A5A0u}},
      {"a wider value keeps only the field's bits", BitField::InWord(1, 4, 7), 0x1F3, {0xA5A5A5A5u, 0xA5A5A535u, 0xA5A5A5A5u}},
      {"odd 16-bit slot is the high half", BitField::Half(3), 0x1234, {0xA5A5A5A5u, 0x1234A5A5u, 0xA5A5A5A5u}},
      {"even 16-bit slot is the low half", BitField::Half(4), 0xBEEF, {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5BEEFu}},
      {"rounded half away from zero", BitField::InWord(2, 8, 15), RoundClamp(2.5, 0, 255), {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A503A5u}},
      {"negative half rounded away from zero", BitField::InWord(2, 8, 15), Masked(RoundClamp(-2.5, -8, 7), 8), {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5FDA5u}},
      {"clamped above", BitField::InWord(2, 8, 15), RoundClamp(300.0, 0, 255), {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5FFA5u}},
      {"clamped below", BitField::InWord(2, 8, 15), RoundClamp(-1.0, 0, 255), {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A500A5u}},
      {"not a number reads as 0", BitField::InWord(2, 8, 15), RoundClamp(std::nan(""), 0, 255), {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A500A5u}},
      {"infinity saturates", BitField::InWord(2, 8, 15), RoundClamp(HUGE_VAL, 0, 255), {0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5FFA5u}},
      {"truncated toward zero", BitField::InWord(0, 4, 11), TruncateClamp(2.99, 0, 255), {0xA5A5A025u, 0xA5A5A5A5u, 0xA5A5A5A5u}},
      {"negative truncated toward zero", BitField::InWord(0, 4, 11), Masked(TruncateClamp(-2.99, -8, 7), 8), {0xA5A5AFE5u, 0xA5A5A5A5u, 0xA5A5A5A5u}},
      {"masked negative in a 15-bit slot", BitField::Half(0), Masked(-1024, 15), {0xA5A57C00u, 0xA5A5A5A5u, 0xA5A5A5A5u}},
      {"masked negative half", BitField::Half(0), RoundMasked(-0.5, 15), {0xA5A57FFFu, 0xA5A5A5A5u, 0xA5A5A5A5u}},
      {"masked value beyond the field's width", BitField::InWord(1, 0, 13), RoundMasked(-16385.0, 14), {0xA5A5A5A5u, 0xA5A5BFFFu, 0xA5A5A5A5u}},
      {"masked huge value saturates before masking", BitField::InWord(1, 0, 13), RoundMasked(-1e300, 14), {0xA5A5A5A5u, 0xA5A58000u, 0xA5A5A5A5u}},
  };
  for (const FieldCase& c : cases) {
    // A fresh record for each case keeps an earlier write from hiding or causing a difference.
    auto record = PatternFilled<cadmo_registers::WordRecord<3>>();
    record.Set(c.field, static_cast<uint64_t>(c.value));
    EXPECT_EQ(record.words, c.words) << c.name;
    // Reading back must give the value cut to the field's width, so 0x1F3 in a four-bit field
    // reads as 3. The mask needs a width below 64, since shifting by 64 is undefined.
    EXPECT_EQ(record.Get(c.field), static_cast<uint64_t>(c.value) & ((uint64_t{1} << c.field.width) - 1)) << c.name;
  }
}

// Gives the BLC translator a block that holds a DPC message. The failure has to surface as a
// status and a single log line, with neither errno nor the output touched.
TEST(TypedAccess, ABlockOfAnotherTypeFailsWithOneLogLineAndKeepsErrno) {
  auto dpc = MakeBlock(kestcam::brindlecove::DpcTuning());
  platform::log::CaptureSink sink;
  // A nonzero value set in advance makes any change to errno by the failing call or its logging
  // visible.
  errno = EAGAIN;
  auto out = PatternFilled<BlcIppOutput>();
  const Status status = TranslateBlc(*dpc, BlcInput{kestcam::RGGB, kestcam::SENSOR_TYPE_BAYER, 10, 1.0f}, out);
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(status, InvalidArgumentError("Invalid TuningBlock!"));
  // ElementsAre matches the complete list, so a second line, another priority or a different tag
  // fails the test too. The text names the type found first and the expected type second.
  EXPECT_THAT(sink.Lines(), ::testing::ElementsAre(platform::log::Line{
                                platform::log::Priority::kError, "cadmo",
                                "v9_shared/isp_tuning_block:27 Incorrect tuning block type: DpcTuning, expected: "
                                "BlcTuning"}));
  // With no field named as written, every bit of the output must still hold the fill, which shows
  // that the type check comes before the first write.
  EXPECT_TRUE(translators::testing::UnnamedBitsKept(out, {}));
}

TEST(TypedAccess, TheMatchingTypeGivesTheBlocksOwnMessageSilently) {
  kestcam::brindlecove::BlcTuning message;
  message.set_enable(true);
  auto block = MakeBlock(std::move(message));
  platform::log::CaptureSink sink;
  const auto* typed = GetTuningProto<kestcam::brindlecove::BlcTuning>(*block);
  // Comparing addresses rather than contents proves that the caller gets the block's own message
  // and not a copy, so the pointer is usable only while the block lives.
  EXPECT_EQ(typed, &block->tuning());
  EXPECT_EQ(GetTuningProto<kestcam::brindlecove::DpcTuning>(*block), nullptr);
  // The mismatched lookup just above accounts for the single line; the matching lookup before it
  // therefore logged nothing.
  EXPECT_EQ(sink.Lines().size(), 1u);
}

// The two pixel-order codes number the patterns differently, for example BGGR is 2 for one and 3
// for the other, so they can't be interchanged. The channels follow the letters of the pattern,
// with the green paired with red as kGr and the green paired with blue as kGb.
TEST(PixelOrder, EachPatternHasItsCodesAndChannels) {
  struct Case {
    kestcam::BayerPattern pattern;
    int main_isp;
    int harnet;
    std::array<int, 4> channels;
  };
  const Case cases[] = {
      {kestcam::RGGB, 1, 0, {kR, kGr, kGb, kB}},
      {kestcam::BGGR, 2, 3, {kB, kGb, kGr, kR}},
      {kestcam::GRBG, 0, 1, {kGr, kR, kB, kGb}},
      {kestcam::GBRG, 3, 2, {kGb, kB, kR, kGr}},
  };
  // One sink spans the whole loop, so the final check covers the lookups of all four patterns.
  platform::log::CaptureSink sink;
  for (const Case& c : cases) {
    EXPECT_EQ(kestcam::GetMainIspPixelOrder(c.pattern), c.main_isp) << c.pattern;
    EXPECT_EQ(kestcam::GetHarnetPixelOrder(c.pattern), c.harnet) << c.pattern;
    EXPECT_EQ(ChannelAt(c.pattern), c.channels) << c.pattern;
  }
  EXPECT_TRUE(sink.Lines().empty());
}

TEST(PixelOrder, AnUnknownPatternGivesZeroWithAnEmptyNameAndKeepsErrno) {
  const auto four = static_cast<kestcam::BayerPattern>(4);
  platform::log::CaptureSink sink;
  errno = EINTR;
  // Zero is also the valid code of GRBG here and of RGGB in the Harnet order, so the return value
  // alone can't reveal an unknown pattern; the log line does.
  EXPECT_EQ(kestcam::GetMainIspPixelOrder(four), 0);
  EXPECT_EQ(kestcam::GetHarnetPixelOrder(static_cast<kestcam::BayerPattern>(-1)), 0);
  EXPECT_EQ(errno, EINTR);
  const std::string line = "v9_shared/bvq/translators/bayer_pattern_util:21 Invalid bayer_pattern: ";
  // An assertion that stops the test, because the next lines index into the list and would read
  // past its end if a line were absent.
  ASSERT_EQ(sink.Lines().size(), 2u);
  EXPECT_EQ(sink.Lines()[0].text, line);
  EXPECT_EQ(sink.Lines()[1].text, line);
  // An unknown pattern falls back to the RGGB channel order.
  EXPECT_EQ(ChannelAt(four), (std::array<int, 4>{kR, kGr, kGb, kB}));
}

// Runs the defaults shape once with a succeeding and once with a failing translator. The fixed
// output starts as the fill pattern, so zeros show that the writer ran and the pattern shows that
// it did not.
TEST(DefaultsShape, FixedOutputsAreWrittenOnlyAfterTheTranslatorSucceeds) {
  for (const bool succeed : {true, false}) {
    auto fixed = PatternFilled<BlcIppFixedOutput>();
    // Points into the block that DefaultsThroughTranslator() builds locally, which is gone once
    // the call returns. After that it may only be compared with null, not dereferenced.
    const kestcam::brindlecove::BlcTuning* seen = nullptr;
    const Status status = DefaultsThroughTranslator(
        kestcam::brindlecove::BlcTuning(),
        [&](const TuningBlock& block) {
          seen = GetTuningProto<kestcam::brindlecove::BlcTuning>(block);
          return succeed ? OkStatus() : InvalidArgumentError("Invalid TuningBlock!");
        },
        [&] { fixed.words.fill(0); });
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(status.ok(), succeed);
    EXPECT_EQ(fixed.words[0], succeed ? 0u : translators::testing::kPattern);
    // Extends the check of word 0 to the whole record: all of it is kept on failure, while the
    // zeros written on success break the pattern.
    EXPECT_EQ(static_cast<bool>(translators::testing::UnnamedBitsKept(fixed, {})), !succeed);
  }
}

}  // namespace
}  // namespace cadmo::translators
