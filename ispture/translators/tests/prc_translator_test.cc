// Hue, saturation and value region shift.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ispture/translators/colour_translators.h"
#include "ispture/translators/testing/translator_checks.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/prc_param.pb.h"

namespace cadmo {
namespace {

using kestcam::brindlecove::PrcDynamicParam;
using kestcam::brindlecove::PrcTuning;
using translators::testing::kPattern;
using translators::testing::MakeBlock;
using translators::testing::PatternFilled;
using translators::testing::ScopeOpensAndCloses;
using translators::testing::UnnamedBitsKept;
using PrcOut = PrcOutput;

// Used by the tests in which the message's own enable flag decides bypass. Mode 0, in contrast,
// bypasses whatever the block holds.
constexpr auto kPrcNormal = static_cast<TonemapMode>(2);

// The fifteen lists of a message, in record order.
std::vector<google::protobuf::RepeatedField<float>*> Lists(PrcDynamicParam* d) {
  // A list's position here is the same number that PrcOut::Entry takes as its first argument, so
  // the order must not change: 0 to 5 are the outer bounds as low/high pairs, 6 to 11 the inner
  // distances, 12 to 14 the shifts. The pointers borrow from the message and are good only while
  // it lives and its dynamic part is not cleared.
  return {d->mutable_outer_hue_low(),           d->mutable_outer_hue_high(),          d->mutable_outer_sat_low(),
          d->mutable_outer_sat_high(),          d->mutable_outer_val_low(),           d->mutable_outer_val_high(),
          d->mutable_inner_distance_hue_low(),  d->mutable_inner_distance_hue_high(), d->mutable_inner_distance_sat_low(),
          d->mutable_inner_distance_sat_high(), d->mutable_inner_distance_val_low(),  d->mutable_inner_distance_val_high(),
          d->mutable_shift_vector_hue(),        d->mutable_shift_vector_sat(),        d->mutable_shift_vector_val()};
}

// Builds a message that passes the translator's presence and length checks, so a test can break or
// change one thing at a time.
PrcTuning PrcMessage(float fill = 0.0f, bool enable = true) {
  PrcTuning t;
  t.set_enable(enable);
  // The mutable call marks the part as present although no field is set in it; without it the
  // translator reports missing static info.
  t.mutable_static_param();
  // Twenty is the shortest length accepted: a list of 19 is refused as too short.
  for (auto* list : Lists(t.mutable_dynamic_param())) list->Resize(20, fill);
  return t;
}

// Names 1 + 15 x 20 = 301 fields, so a kept-bits check with this list covers just the gaps between
// them.
std::vector<BitField> PrcAllFields() {
  std::vector<BitField> f = {PrcOut::kBypass};
  for (int n = 0; n < 15; ++n) {
    for (int i = 0; i < 20; ++i) f.push_back(PrcOut::Entry(n, i));
  }
  return f;
}

// Reads the 16-bit code as signed, which the shifts need: a stored 40961 comes back as -24575.
// Large unsigned hue codes turn negative too, so the table writes 49151 as 49151 - 65536.
int Entry(const PrcOut& out, int list, int region) {
  return static_cast<int16_t>(out.Get(PrcOut::Entry(list, region)));
}

TEST(Prc, EntryCodes) {
  struct Case {
    int list;
    float value;
    int code;
  };
  // Outer lows fit a scale of 49151 for 360 degrees and 16381 for 1.0, and outer highs add 2: 0.25
  // gives 4095 as a low and 4097 as a high. Inner distances are codes from 0 to 15, where halving
  // a saturation of 1.0 takes 13 down to 12. Shifts keep their sign and stop at a limit, 8191 for
  // saturation, and NaN becomes 0.
  const std::vector<Case> cases = {
      {0, 180.0f, 24576}, {0, 360.0f, 49151 - 65536}, {0, -5.0f, 0},   {1, 360.0f, 49153 - 65536}, {1, 0.0f, 2},
      {2, 0.25f, 4095},   {3, 0.25f, 4097},           {3, 1.0f, 16383}, {4, 2.0f, 16381},          {5, 0.0f, 2},
      {6, 360.0f, 15},    {6, 1.0f, 6},               {7, 0.0f, 0},    {7, 1e9f, 15},              {8, 1.0f, 13},
      {9, 0.5f, 12},      {10, 0.0f, 0},              {11, -1.0f, 0},  {12, 90.0f, 12288},         {12, -720.0f, -24575},
      {13, 0.5f, 8191},   {13, 1.0f, 8191},           {13, -1.0f, -8191}, {14, 0.25f, 4096},       {14, std::nanf(""), 0},
  };
  PrcTuning t = PrcMessage();
  auto lists = Lists(t.mutable_dynamic_param());
  // Case j goes to region j % 20 of its list; no list and region meet twice.
  for (size_t j = 0; j < cases.size(); ++j) lists[cases[j].list]->Set(static_cast<int>(j % 20), cases[j].value);
  auto out = PatternFilled<PrcOut>();
  // A failed ASSERT inside the lambda leaves only the lambda; the outer one guards the scope check
  // itself.
  ASSERT_TRUE(
      ScopeOpensAndCloses("TranslatePrc", [&] { ASSERT_TRUE(TranslatePrc(*MakeBlock(t), out, kPrcNormal).ok()); }));
  for (size_t j = 0; j < cases.size(); ++j) {
    EXPECT_EQ(Entry(out, cases[j].list, static_cast<int>(j % 20)), cases[j].code)
        << "list " << cases[j].list << " value " << cases[j].value;
  }
  EXPECT_EQ(out.Get(PrcOut::kBypass), 0u);
  EXPECT_TRUE(UnnamedBitsKept(out, PrcAllFields()));
}

TEST(Prc, ModeZeroAndADisabledBlock) {
  kestcam::brindlecove::BlcTuning other;
  // The blocks live through the loop: the list holds only their addresses.
  const auto own = MakeBlock(PrcMessage(0.5f));
  const auto otherBlock = MakeBlock(other);
  // Mode 0 has to succeed for the foreign block as well, which shows that the type is not checked
  // on this path.
  for (const TuningBlock* block : {static_cast<const TuningBlock*>(own.get()),
                                   static_cast<const TuningBlock*>(otherBlock.get())}) {
    auto out = PatternFilled<PrcOut>();
    ASSERT_TRUE(TranslatePrc(*block, out, static_cast<TonemapMode>(0)).ok());
    EXPECT_EQ(out.Get(PrcOut::kBypass), 1u);
    EXPECT_TRUE(UnnamedBitsKept(out, {PrcOut::kBypass}));
  }
  auto out = PatternFilled<PrcOut>();
  // A disabled block differs from mode 0: bypass is set, yet the region entries are still
  // translated.
  ASSERT_TRUE(TranslatePrc(*MakeBlock(PrcMessage(0.5f, false)), out, kPrcNormal).ok());
  EXPECT_EQ(out.Get(PrcOut::kBypass), 1u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(Entry(out, 2, i), 8191) << i;   // round(0.5 x 16381)
    EXPECT_EQ(Entry(out, 13, i), 8191) << i;
  }
}

TEST(Prc, FailuresWriteNothing) {
  struct Case {
    std::string name;
    std::function<void(PrcTuning&)> edit;
    std::string message;
  };
  // The last case empties the final list while the fourteen before it are full, so an untouched
  // record proves that the lengths are checked before the first write.
  const std::vector<Case> cases = {
      {"no dynamic part", [](PrcTuning& t) { t.clear_dynamic_param(); }, "Tuning data doesn't have region info."},
      {"no static part", [](PrcTuning& t) { t.clear_static_param(); }, "Tuning data doesn't have static info."},
      {"19 low hues", [](PrcTuning& t) { t.mutable_dynamic_param()->mutable_outer_hue_low()->RemoveLast(); },
       "Tuning data has too few outer_hue_low values: 19"},
      {"no value shifts", [](PrcTuning& t) { t.mutable_dynamic_param()->clear_shift_vector_val(); },
       "Tuning data has too few shift_vector_val values: 0"},
  };
  for (const Case& c : cases) {
    PrcTuning t = PrcMessage(0.5f);
    c.edit(t);
    auto out = PatternFilled<PrcOut>();
    EXPECT_EQ(TranslatePrc(*MakeBlock(t), out, kPrcNormal), InvalidArgumentError(c.message)) << c.name;
    EXPECT_TRUE(UnnamedBitsKept(out, {})) << c.name;
  }
  kestcam::brindlecove::BlcTuning other;
  auto out = PatternFilled<PrcOut>();
  // With a mode other than 0 the foreign block is refused, and not even bypass is written.
  EXPECT_EQ(TranslatePrc(*MakeBlock(other), out, kPrcNormal), InvalidArgumentError("Invalid TuningBlock!"));
  EXPECT_TRUE(UnnamedBitsKept(out, {}));
}

TEST(PrcDefaults, NeutralBypassedRecordAndClearedConfiguration) {
  auto out = PatternFilled<PrcOut>();
  auto config = PatternFilled<PrcConfigurationValue>();
  ASSERT_TRUE(ScopeOpensAndCloses("GetDefaultPrc", [&] { ASSERT_TRUE(GetDefaultPrc(out, &config).ok()); }));
  EXPECT_EQ(out.Get(PrcOut::kBypass), 1u);
  for (int n = 0; n < 15; ++n) {
    // The 2 is the code an outer high gets for 0.0, as in the EntryCodes table.
    const int want = (n < 6 && n % 2 == 1) ? 2 : 0;  // outer highs are 2
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Entry(out, n, i), want) << n << " " << i;
  }
  // Only the two lowest bits are cleared; the other thirty keep the pattern.
  EXPECT_EQ(config.words[0], kPattern & ~3u);
  out = PatternFilled<PrcOut>();
  // The record is filled afresh first, so the check below can show that the null pointer is
  // refused before anything is written.
  EXPECT_EQ(GetDefaultPrc(out, nullptr), InvalidArgumentError("Output is null pointer!"));
  EXPECT_TRUE(UnnamedBitsKept(out, {}));
}

}  // namespace
}  // namespace cadmo
