// The algorithm set-up of a context, the table conversion, and the chip's output
// finalisation and tuning-block operations.
#include <google/protobuf/util/message_differencer.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testing/systest/child.h"
#include "ispture/shading/bvq_dimlo_controller_impl.h"
#include "platform/log/log.h"
#include "ispture/shading/tests/shading_test_support.h"

namespace cadmo {
namespace {

using google::protobuf::util::MessageDifferencer;
using testing::FixtureTuning;
using testing::LscBlock;
using testing::Message;

// The first pair is the whole sensor's size; the last four numbers are edge positions, not a width
// and height. Roi(4000, 3000, 100, 50, 3900, 2950) is therefore a crop of 3800 x 2900.
GenericRoi<int> Roi(int w, int h, int l, int t, int r, int b) {
  return GenericRoi<int>({w, h}, GenericRect<int>::FromLtrb(l, t, r, b));
}

const GenericRoi<int> kFull = Roi(4000, 3000, 0, 0, 4000, 3000);

// Returned by value from a new fixture, so a test can damage its copy without touching another
// test's.
kestcam::DimloStaticParam StaticParam() { return FixtureTuning().static_param().dimlo_static_param(); }

// The two basis tables of the generator: the fixture's tables and a steeper copy.
kestcam::DimloStaticParam WithGenerator(int basis_count = 2) {
  kestcam::DimloStaticParam p = StaticParam();
  p.set_enable_basetable_generator(true);
  const kestcam::LscTables base = FixtureTuning().dynamic_param().lsc_tables();
  // The factor is 1.0 for k = 0, 1.1 for k = 1 and 1.2 for k = 2, and it touches the red gains
  // alone. A count other than two serves the test of the refusal.
  for (int k = 0; k < basis_count; ++k) {
    kestcam::LscTables* t = p.add_basetable_generator_basis_tables();
    *t = base;
    for (float& v : *t->mutable_lsc_grid_gain_r()) v *= 1.0f + 0.1f * k;
  }
  return p;
}

// The cache is declared before the context that holds its address, so it is built first and
// destroyed last. Each test gets a new pair and starts without a stored region or version.
struct SetUp : ::testing::Test {
  DimloControllerCache cache;
  BvqDimloContextImpl context{nullptr, &cache, "rear"};
};

// The rows run in order on one context, so reordering them changes the expected results. An
// unspecified or unknown version falls back to kBvq; the value 7 follows a kBvq row, so it keeps
// the instance. The region stays kFull throughout, which leaves the version as the one reason to
// recreate.
TEST_F(SetUp, TheTuningPicksTheVersionAndASwitchRecreatesTheInstance) {
  const struct {
    kestcam::DimloVersion tuned;
    dimlo::Version version;
    // Relative to the row before; the first row counts as recreated because no instance exists
    // yet.
    bool recreated;
  } steps[] = {{kestcam::DIMLO_VERSION_UNSPECIFIED, dimlo::Version::kBvq, true},
               {kestcam::DIMLO_BVQ, dimlo::Version::kBvq, false},
               {kestcam::DIMLO_BVQ_PRO, dimlo::Version::kBvqPro, true},
               {kestcam::DIMLO_BVQ, dimlo::Version::kBvq, true},
               {static_cast<kestcam::DimloVersion>(7), dimlo::Version::kBvq, false}};
  for (const auto& step : steps) {
    // A mark left on the instance survives only when it is kept.
    if (context.dimlo() != nullptr) context.dimlo()->MutableDebugSettings()->tint_visualization_gain = 3.0f;
    kestcam::DimloStaticParam p = StaticParam();
    p.set_dimlo_version(step.tuned);
    ASSERT_TRUE(context.InitDimlo(p, kFull).ok()) << step.tuned;
    EXPECT_EQ(context.dimlo()->GetVersion(), step.version) << step.tuned;
    // A new instance starts with a gain of 1.0, so 3.0 can only be the mark set before the call.
    EXPECT_EQ(context.dimlo()->MutableDebugSettings()->tint_visualization_gain, step.recreated ? 1.0f : 3.0f)
        << step.tuned;
  }
}

TEST_F(SetUp, AnUnchangedSetUpIsNotRepeated) {
  ASSERT_TRUE(context.InitDimlo(WithGenerator(), kFull).ok());
  dimlo::Dimlo* instance = context.dimlo();
  dimlo::BaseTableGenerator* generator = context.base_table_generator();
  ASSERT_NE(generator, nullptr);
  EXPECT_TRUE(generator->IsInitialized());
  // Tint tables that would be refused are not even looked at.
  kestcam::DimloStaticParam broken = WithGenerator();
  // The lists still hold 13 x 17 = 221 values, so the declared width no longer fits them. The
  // refusal text prints height before width, hence 13x16.
  broken.mutable_dimlo_tables()->set_width(16);
  EXPECT_TRUE(context.InitDimlo(broken, kFull).ok());
  EXPECT_EQ(context.dimlo(), instance);
  EXPECT_EQ(context.base_table_generator(), generator);
  // A new region is set up again (and checked again).
  EXPECT_EQ(context.InitDimlo(broken, Roi(4000, 3000, 100, 50, 3900, 2950)).message(),
            "Dimlo tables size 13x16 is unexpected.");
}

// Region and version stay the same between the first two calls. The second is refused for its tint
// tables all the same, which shows that turning the generator on is enough to have them checked
// again.
TEST_F(SetUp, ANewlyEnabledGeneratorIsMadeAndTheTintTablesAreGivenAgain) {
  ASSERT_TRUE(context.InitDimlo(StaticParam(), kFull).ok());
  EXPECT_EQ(context.base_table_generator(), nullptr);
  kestcam::DimloStaticParam broken = WithGenerator();
  broken.mutable_dimlo_tables()->set_width(16);
  EXPECT_EQ(context.InitDimlo(broken, kFull).message(), "Dimlo tables size 13x16 is unexpected.");
  // A region not used before makes this a full set-up; kFull was already stored by the calls
  // above.
  ASSERT_TRUE(context.InitDimlo(WithGenerator(), Roi(4000, 3000, 0, 0, 2000, 1500)).ok());
  ASSERT_NE(context.base_table_generator(), nullptr);
  EXPECT_TRUE(context.base_table_generator()->IsInitialized());
}

// The region is remembered even when the set-up fails. A caller must therefore act on the first
// error, because repeating the call returns OK without having looked at the tables.
TEST_F(SetUp, RefusedSetUpsAreNotRetriedForTheSameRegionAndVersion) {
  kestcam::DimloStaticParam narrow = StaticParam();
  narrow.mutable_dimlo_tables()->set_width(16);
  kestcam::DimloStaticParam short_lists = StaticParam();
  // Width and height still say 17 and 13, so the message names the accepted size although 200 of
  // the 221 values are left.
  short_lists.mutable_dimlo_tables()->mutable_tint_profile_v()->Truncate(200);
  kestcam::DimloStaticParam absent = StaticParam();
  // An absent message reads as its default values, which gives the 0x0 in the text.
  absent.clear_dimlo_tables();
  const struct {
    const char* name;
    kestcam::DimloStaticParam param;
    const char* message;
  } cases[] = {{"16 wide", narrow, "Dimlo tables size 13x16 is unexpected."},
               {"200 values of v", short_lists, "Dimlo tables size 13x17 is unexpected."},
               {"absent", absent, "Dimlo tables size 0x0 is unexpected."}};
  for (const auto& c : cases) {
    // Every case needs a context of its own: all use kFull, and on a shared one the second case
    // would pass unchecked because the first had stored that region.
    DimloControllerCache cache;
    BvqDimloContextImpl fresh(nullptr, &cache, "rear");
    const Status s = fresh.InitDimlo(c.param, kFull);
    EXPECT_EQ(s.code(), StatusCode::kFailedPrecondition) << c.name;
    EXPECT_EQ(s.message(), c.message) << c.name;
    // The region is already stored: the same call now passes without a check.
    EXPECT_TRUE(fresh.InitDimlo(c.param, kFull).ok()) << c.name;
  }
}

TEST_F(SetUp, BasisTablesMustBeTwo) {
  const Status s = context.InitDimlo(WithGenerator(3), kFull);
  EXPECT_EQ(s.code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(s.message(), "Only two basis tables expected.");
  // The generator object exists after the refusal but is not initialised, so a non-null pointer
  // alone does not mean it can be used.
  ASSERT_NE(context.base_table_generator(), nullptr);
  EXPECT_FALSE(context.base_table_generator()->IsInitialized());
}

// Basis tables that declare a large grid but hold a few gains are refused, on a
// full-frame read-out too (where the crop is a copy), before any grid is sized
// from the declared numbers: 4000 x 4000 once cost 496 MB, 20000 x 20000 ended
// the process on an allocation failure. Each set-up runs in a child whose
// address space is limited, and the memory it used is checked too.
TEST(SetUpLimits, BasisTablesDeclaringMoreNodesThanTheyHoldAreRefusedBeforeAnythingIsSized) {
  // At four bytes a gain, one 4000 x 4000 channel takes 64 million bytes and one 20000 x 20000
  // channel 1.6 billion, which is already more than the child's headroom of 1 << 30.
  for (int side : {4000, 20000}) {
    for (const GenericRoi<int>& roi : {kFull, Roi(4000, 3000, 100, 50, 3900, 2950)}) {
      // The leading :: matters: inside cadmo, a plain testing names cadmo::testing, where Message
      // is the function that reads a block's tuning.
      SCOPED_TRACE(::testing::Message() << side << " x " << side << " over the crop " << roi.crop_rect());
      kestcam::DimloStaticParam p = WithGenerator();
      // Only the declared size changes; each gain list keeps the 825 values of the 33 x 25
      // fixture.
      for (kestcam::LscTables& t : *p.mutable_basetable_generator_basis_tables()) {
        t.set_width(side);
        t.set_height(side);
      }
      // Two tables of four lists with 825 floats come to 26,400 bytes, plus 442 tint values. The
      // bound proves that the input itself is small and that the size is merely declared.
      ASSERT_LT(p.ByteSizeLong(), 40000u);
      // The child reports through its return value: 0 for the expected refusal, 2 for another
      // status code, 3 for another message. The context is built inside the lambda so that its
      // memory counts towards the child.
      const systest::ChildResult child = systest::RunInChild(
          [&] {
            DimloControllerCache cache;
            BvqDimloContextImpl context{nullptr, &cache, "rear"};
            const Status s = context.InitDimlo(p, roi);
            if (s.code() != StatusCode::kInvalidArgument) return 2;
            return s.message() == "Input gain lists are shorter than width x height." ? 0 : 3;
          },
          {.address_space_headroom = 1ull << 30});
      EXPECT_TRUE(child.ok()) << child.Describe();
      EXPECT_LT(child.PeakMemoryGrowth(), 64u << 20) << child.Describe();
    }
  }
}

// Width and height are those of the sensor, not of the 3800 x 2900 crop. The right margin is 4000
// - 3900 = 100 and the bottom one 3000 - 2950 = 50.
TEST(SensorCrop, MarginsAreWhatTheCropCutsOffOnEachSide) {
  const dimlo::SensorCrop crop = SensorCropFromRoi(Roi(4000, 3000, 100, 50, 3900, 2950));
  EXPECT_EQ(crop.width, 4000.0f);
  EXPECT_EQ(crop.height, 3000.0f);
  EXPECT_EQ(crop.margin_left, 100.0f);
  EXPECT_EQ(crop.margin_right, 100.0f);
  EXPECT_EQ(crop.margin_top, 50.0f);
  EXPECT_EQ(crop.margin_bottom, 50.0f);
}

TEST(LscTablesProtoToDimlo, RowMajorListsBecomeGridsAndEmptySizesOnlyResize) {
  kestcam::LscTables t;
  t.set_width(3);
  t.set_height(2);
  // Each channel has its own offset, so a swapped channel shows in the value. Entry i belongs to
  // row i / 3 and column i % 3: i = 3 is node (1, 0).
  for (int i = 0; i < 6; ++i) {
    t.add_lsc_grid_gain_r(i);
    t.add_lsc_grid_gain_gr(10 + i);
    t.add_lsc_grid_gain_gb(20 + i);
  }
  for (int i = 0; i < 4; ++i) t.add_lsc_grid_gain_b(30 + i);  // two values short
  dimlo::LscTables out;
  LscTablesProtoToDimlo(t, &out);
  ASSERT_EQ(out.gain_r.rows(), 2);
  ASSERT_EQ(out.gain_r.cols(), 3);
  EXPECT_EQ(out.gain_r(1, 0), 3.0f);
  EXPECT_EQ(out.gain_gr(0, 2), 12.0f);
  EXPECT_EQ(out.gain_gb(1, 2), 25.0f);
  EXPECT_EQ(out.gain_b(1, 0), 33.0f);
  // Node (1, 1) is entry 4 of a list that ends at entry 3, so it reads zero.
  EXPECT_EQ(out.gain_b(1, 1), 0.0f);

  kestcam::LscTables empty;
  // The height stays 0. The grid that was 2 x 3 becomes 0 x 4, so nothing from the earlier
  // conversion remains in it.
  empty.set_width(4);
  LscTablesProtoToDimlo(empty, &out);
  EXPECT_EQ(out.gain_r.rows(), 0);
  EXPECT_EQ(out.gain_r.cols(), 4);
}

// None of these tests calls InitDimlo: finalising, copying and validating blocks work on a context
// that has not been set up.
struct Finalize : ::testing::Test {
  DimloControllerCache cache;
  BvqDimloContextImpl context{nullptr, &cache, "rear"};
  DimloContext::OutputData out;
};

TEST_F(Finalize, NoBlockOutputsUnityTables) {
  // The sink has to exist before the call whose log lines it collects.
  platform::log::CaptureSink sink;
  ASSERT_TRUE(context.FinalizeOutput(nullptr, out).ok());
  EXPECT_TRUE(out.has_output);
  ASSERT_FALSE(sink.Lines().empty());
  EXPECT_THAT(sink.Lines()[0].text, ::testing::EndsWith("making unity"));
  const auto& full = Message(out.full_tuning.get());
  EXPECT_EQ(full.dynamic_param().lsc_tables().width(), 33);
  EXPECT_EQ(full.dynamic_param().lsc_tables().height(), 25);
  EXPECT_THAT(full.dynamic_param().lsc_tables().lsc_grid_gain_b(), ::testing::Each(1.0f));
  EXPECT_EQ(full.dynamic_param().lsc_tables().lsc_grid_gain_b_size(), 825);
  EXPECT_TRUE(full.enable());
  // With no luma shading to take out, the programmed block equals the full one.
  EXPECT_TRUE(MessageDifferencer::Equals(Message(out.lsc_tuning.get()), full));
  ASSERT_NE(out.luma_lsc, nullptr);
  EXPECT_EQ(out.luma_lsc->width, 16);
  EXPECT_EQ(out.luma_lsc->height, 12);
  EXPECT_FALSE(out.luma_lsc->enabled);
  EXPECT_THAT(out.luma_lsc->data(), ::testing::AllOf(::testing::SizeIs(192), ::testing::Each(1.0f)));
}

// The split follows the luma shading flag alone, while luma_lsc->enabled also needs the block's
// enable flag. In the second case the tables are therefore split although the luma grid is
// reported as disabled.
TEST_F(Finalize, LumaShadingSplitsTheTablesIntoTheLumaGrid) {
  const struct {
    bool alsc;
    bool enable;
    bool luma_enabled;
  } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& c : cases) {
    kestcam::brindlecove::LscTuning t = FixtureTuning(c.alsc);
    t.set_enable(c.enable);
    const LscBlock block{kestcam::brindlecove::LscTuning(t)};
    DimloContext::OutputData o;
    ASSERT_TRUE(context.FinalizeOutput(&block, o).ok());
    EXPECT_TRUE(MessageDifferencer::Equals(Message(o.full_tuning.get()), t));
    // The output holds a copy, so it does not depend on the caller's block staying alive.
    EXPECT_NE(o.full_tuning.get(), &block);
    EXPECT_EQ(o.luma_lsc->enabled, c.luma_enabled) << c.alsc << c.enable;
    const auto& programmed = Message(o.lsc_tuning.get());
    if (!c.alsc) {
      EXPECT_TRUE(MessageDifferencer::Equals(programmed, t));
      EXPECT_THAT(o.luma_lsc->data(), ::testing::Each(1.0f));
      continue;
    }
    // Only the residual tables and the enable flag reach the programmed block, and
    // residual x luma gives back the full table.
    EXPECT_FALSE(programmed.has_static_param());
    EXPECT_EQ(programmed.enable(), c.enable);
    EXPECT_FALSE(programmed.dynamic_param().has_dimlo_dynamic_param());
    // Row 6, column 8 of the row-major grid 16 wide and 12 high, which is entry 104.
    const float centre_gain = o.luma_lsc->data()[6 * 16 + 8];
    EXPECT_NE(o.luma_lsc->data()[0], centre_gain);
    // The middle node of 33 x 25 is row 12, column 16, entry 412.
    const int corner = 0, centre = 12 * 33 + 16;
    const auto& full = t.dynamic_param().lsc_tables().lsc_grid_gain_r();
    const auto& residual = programmed.dynamic_param().lsc_tables().lsc_grid_gain_r();
    EXPECT_NE(residual.Get(corner), full.Get(corner));
    // Centre over corner is compared because a factor common to a whole table cancels out in that
    // ratio.
    EXPECT_NEAR(residual.Get(centre) / residual.Get(corner), full.Get(centre) / full.Get(corner), 0.5f);
  }
}

// The outputs are filled in stages: has_output and full_tuning first, then lsc_tuning, then
// luma_lsc. The point of failure decides which are set, so a caller that gets an error can still
// find the earlier ones.
TEST_F(Finalize, RefusedBlocksKeepWhatWasAlreadyOutput) {
  kestcam::brindlecove::LscTuning no_static = FixtureTuning();
  no_static.clear_static_param();
  kestcam::brindlecove::LscTuning even = FixtureTuning();
  even.mutable_dynamic_param()->mutable_lsc_tables()->set_width(32);
  // Both 31 and 23 are odd, so this block gets past the odd-size check and reaches the one for
  // exactly 33 x 25.
  kestcam::brindlecove::LscTuning small = FixtureTuning();
  *small.mutable_dynamic_param()->mutable_lsc_tables() =
      testing::TablesProto(dimlo::testing::ConstantTables(23, 31, 1.5f));
  const struct {
    const char* name;
    kestcam::brindlecove::LscTuning tuning;
    const char* message;
    bool lsc_tuning_set;
  } cases[] = {{"no static_param", no_static, "input_lsc_tuning has no static_param.", false},
               {"even width", even, "full_lsc dimensions must be odd.", true},
               {"31 x 23", small, "Luma shading needs 33x25 lens-shading tables.", true}};
  for (const auto& c : cases) {
    const LscBlock block{kestcam::brindlecove::LscTuning(c.tuning)};
    DimloContext::OutputData o;
    const Status s = context.FinalizeOutput(&block, o);
    EXPECT_EQ(s.code(), StatusCode::kInvalidArgument) << c.name;
    EXPECT_THAT(std::string(s.message()), ::testing::HasSubstr(c.message)) << c.name;
    EXPECT_TRUE(o.has_output) << c.name;
    EXPECT_NE(o.full_tuning, nullptr) << c.name;
    EXPECT_EQ(o.lsc_tuning != nullptr, c.lsc_tuning_set) << c.name;
    EXPECT_EQ(o.luma_lsc, nullptr) << c.name;
  }
}

// The enable flag is passed on whatever disable_alsc says; luma shading arrives only if the source
// has it and disable_alsc is false.
TEST_F(Finalize, CopyTuningParamsPassesTheEnableFlagAndLumaShadingUnlessDisabled) {
  const struct {
    bool enable, alsc, disable_alsc;
    bool want_alsc;
  } cases[] = {{true, true, false, true},
               {false, true, true, false},
               {true, false, false, false},
               {false, false, true, false}};
  for (const auto& c : cases) {
    LscBlock source;
    source.SetEnabled(c.enable);
    source.SetAlscEnabled(c.alsc);
    LscBlock target;
    // The target starts with the opposite of both expected flags, so a call that writes nothing
    // cannot pass.
    target.SetEnabled(!c.enable);
    target.SetAlscEnabled(!c.want_alsc);
    DimloContext::InputData in;
    in.disable_alsc = c.disable_alsc;
    ASSERT_TRUE(context.CopyTuningParams(in, source, &target).ok());
    EXPECT_EQ(target.IsEnabled(), c.enable);
    EXPECT_EQ(target.IsAlscEnabled(), c.want_alsc);
  }
}

// Presence of the tables is what counts, not their content: a block with an empty lsc_tables
// message is accepted.
TEST_F(Finalize, TheInputBlockNeedsItsLensShadingTables) {
  LscBlock no_dynamic;
  kestcam::brindlecove::LscTuning without_tables;
  // Calling a mutable_ accessor is enough to make a submessage present, so this block has a
  // dynamic_param but no lsc_tables.
  without_tables.mutable_dynamic_param()->mutable_dimlo_dynamic_param();
  LscBlock no_tables{std::move(without_tables)};
  kestcam::brindlecove::LscTuning empty_tables;
  empty_tables.mutable_dynamic_param()->mutable_lsc_tables();
  LscBlock empty{std::move(empty_tables)};
  EXPECT_EQ(context.ValidateInputTuningBlock(nullptr).message(), "Cannot get base_lsc_tables.");
  EXPECT_EQ(context.ValidateInputTuningBlock(&no_dynamic).code(), StatusCode::kFailedPrecondition);
  EXPECT_EQ(context.ValidateInputTuningBlock(&no_tables).message(), "Cannot get base_lsc_tables.");
  EXPECT_TRUE(context.ValidateInputTuningBlock(&empty).ok());
  EXPECT_FALSE(context.GetEnableCentralNormalization());

  // Made and cloned blocks are lens-shading blocks of their own.
  auto made = context.MakeTuningBlock();
  EXPECT_TRUE(MessageDifferencer::Equals(Message(made.get()), kestcam::brindlecove::LscTuning()));
  auto clone = context.CloneTuningBlock(empty);
  // The clone validates because it carries over the empty but present tables of its source.
  EXPECT_TRUE(context.ValidateInputTuningBlock(clone.get()).ok());
  EXPECT_NE(clone.get(), &empty);
}

}  // namespace
}  // namespace cadmo
