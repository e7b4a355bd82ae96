// The algorithm's interface: factory, defaults, kept state, refused frames.
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cadmo/time.h"
#include "ispture/shading/dimlo2/testing/dimlo_test_frames.h"
#include "ispture/shading/dimlo2/dimlo.h"
#include "ispture/shading/dimlo2/dimlo_impl_bvq.h"
#include "ispture/shading/dimlo2/dimlo_impl_bvqpro.h"
#include "platform/log/log.h"

namespace dimlo {
namespace {

using ::testing::HasSubstr;
using testing::ConstantStats;
using testing::ConstantTables;
using testing::Literal;

// Checks the behaviour that both algorithm versions share behind the interface returned by Create,
// and the few points where they differ. Most tests loop over the two versions and follow the
// normal order of calls: create, install a profile, compute a frame, read the state. Log output is
// caught by a sink that must exist before the calls it observes, and a fake clock drives the limit
// on repeated errors.
TEST(Create, KnownVersionsOnly) {
  EXPECT_EQ(Create(static_cast<Version>(0), 25, 33), nullptr);
  EXPECT_EQ(Create(static_cast<Version>(3), 25, 33), nullptr);
  auto first = Create(Version::kBvq, 25, 33);
  auto second = Create(Version::kBvqPro, 25, 33);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetVersion(), Version::kBvq);
  EXPECT_EQ(second->GetVersion(), Version::kBvqPro);
  EXPECT_NE(dynamic_cast<DimloImplBvq*>(first.get()), nullptr);
  EXPECT_NE(dynamic_cast<DimloImplBvqPro*>(second.get()), nullptr);
  // The numbers are pinned as well, which makes 0 and 3 above the nearest values outside the known
  // versions.
  EXPECT_EQ(static_cast<int>(Version::kBvq), 1);
  EXPECT_EQ(static_cast<int>(Version::kBvqPro), 2);
}

TEST(Create, NewInstancesHoldTheDefaults) {
  for (Version version : {Version::kBvq, Version::kBvqPro}) {
    auto d = Create(version, 25, 33);
    const TuningParameters& p = d->GetTuningParameters();
    EXPECT_EQ(p.sat_ratio_threshold, 0.6f);
    EXPECT_EQ(p.gradient_threshold, 0.04f);
    EXPECT_EQ(p.limiter_threshold, 0.01f);
    EXPECT_TRUE(p.filter_residuals);
    EXPECT_EQ(p.prj_delta_threshold, 0.15f);
    EXPECT_EQ(p.tint_update_gain, 0.15f);
    EXPECT_TRUE(p.enable_temporal_filter);
    EXPECT_FALSE(p.enable_central_normalization);
    EXPECT_FALSE(d->MutableDebugSettings()->enable);
    EXPECT_EQ(d->MutableDebugSettings()->tint_visualization_gain, 1.0f);
    // The setter takes a whole set of parameters, so one value is changed in a copy of the current
    // set.
    TuningParameters changed = p;
    changed.limiter_threshold = 0.5f;
    d->SetTuningParameters(changed);
    EXPECT_EQ(d->GetTuningParameters().limiter_threshold, 0.5f);
  }
}

// The limit is exclusive: 4 is already refused, in either dimension and for either version.
// EXPECT_DEATH runs each statement in a child process, so the test itself goes on after the stop.
TEST(CreateDeathTest, GridsOfFourOrFewerRowsOrColumnsStopTheProcess) {
  EXPECT_DEATH(Create(Version::kBvq, 4, 33),
               Literal("Check failed: lsc_height > 4 lsc_height should be greater than 4"));
  EXPECT_DEATH(Create(Version::kBvqPro, 25, 4),
               Literal("Check failed: lsc_width > 4 lsc_width should be greater than 4"));
  // Built without the factory, to show that the constructor enforces the limit too.
  EXPECT_DEATH(DimloImplBvq(25, 0), Literal("Check failed: lsc_width > 4 lsc_width should be greater than 4"));
}

TEST(State, SetStateSeedsTheFilterWhileGetStateReportsTheLastFrame) {
  for (Version version : {Version::kBvq, Version::kBvqPro}) {
    auto d = Create(version, 25, 33);
    ASSERT_TRUE(d->SetDimloTablesAndCrop(testing::LinearTintTables(), testing::FullCrop()));
    const LscTables base = testing::VignettedTables(25, 33);
    d->ComputeCorrectedTables(base, testing::TintedStats(base, 0.5f, -0.3f));
    const DimloState last = d->GetState();
    EXPECT_NE(last.prj_u, 0.0f);
    // Only the filter's starting point changes. GetState still has to return the values saved in
    // last, not 3 and 4, until another frame is computed.
    d->SetState({3.0f, 4.0f});
    EXPECT_EQ(d->GetState().prj_u, last.prj_u);
    EXPECT_EQ(d->GetState().prj_v, last.prj_v);
    // The next frame filters against the restored values: with the same frame it
    // moves from 3 towards the measured projection by the update gain only.
    d->ComputeCorrectedTables(base, testing::TintedStats(base, 0.5f, -0.3f));
    // With the default gain of 0.15 and a measured value near 0.5, the result is about 3 + 0.15 *
    // (0.5 - 3) = 2.6. An unfiltered frame would report about 0.5 and fail the lower bound.
    EXPECT_GT(d->GetState().prj_u, 2.0f) << static_cast<int>(version);
    EXPECT_LT(d->GetState().prj_u, 3.0f) << static_cast<int>(version);
  }
}

TEST(TuningParameters, TheFirstVersionWarnsOfCentralNormalisationOnEveryCallThatCarriesIt) {
  const LscTables base = testing::VignettedTables(25, 33);
  const LscStats stats = testing::TintedStats(base, 0.5f, 0.2f);
  auto plain = Create(Version::kBvq, 25, 33);
  auto warned = Create(Version::kBvq, 25, 33);
  for (auto* d : {plain.get(), warned.get()}) {
    ASSERT_TRUE(d->SetDimloTablesAndCrop(testing::LinearTintTables(), testing::FullCrop()));
  }
  // All other fields keep their defaults, so the two instances differ in this flag alone.
  TuningParameters central;
  central.enable_central_normalization = true;
  platform::log::CaptureSink sink;
  warned->SetTuningParameters(central);
  // The call in between does not carry the flag and must stay silent, so three calls give two
  // lines. The third call shows that the warning is not limited to the first time.
  warned->SetTuningParameters(TuningParameters());
  warned->SetTuningParameters(central);
  const std::string warning = "'enable_central_normalization' is an unsupported feature of this Dimlo version.";
  ASSERT_EQ(sink.Lines().size(), 2u);
  for (const auto& line : sink.Lines()) {
    EXPECT_EQ(line.priority, platform::log::Priority::kWarn);
    EXPECT_THAT(line.text, HasSubstr(warning));
  }
  // Same input and same history for both instances: equal gains show that the first version
  // ignores the flag after warning.
  const LscTables a = plain->ComputeCorrectedTables(base, stats);
  const LscTables b = warned->ComputeCorrectedTables(base, stats);
  EXPECT_TRUE((a.gain_r == b.gain_r).all() && (a.gain_b == b.gain_b).all());

  auto second = Create(Version::kBvqPro, 25, 33);
  second->SetTuningParameters(central);
  EXPECT_EQ(sink.Lines().size(), 2u) << "the second version stores it silently";
  EXPECT_TRUE(second->GetTuningParameters().enable_central_normalization);
}

// Four refused calls, two for each version, log a single line. The limit is therefore shared by
// all instances and versions instead of being kept in each object.
TEST(Frames, FramesThatDoNotFitTheGridComeBackUncorrectedWithOneErrorASecond) {
  cadmo::testing::FakeClock clock;
  platform::log::CaptureSink sink;
  const LscTables base = testing::VignettedTables(25, 33);
  LscStats transposed = ConstantStats(25, 33, 1.0f, 1.0f);
  // 64x48 has as many cells as 48x64, so only a comparison of rows and columns, not of the total
  // size, can refuse it.
  transposed.ratio_rg.resize(64, 48);
  LscTables narrow = base;
  narrow.gain_b = Eigen::ArrayXXf::Ones(25, 32);
  for (Version version : {Version::kBvq, Version::kBvqPro}) {
    auto d = Create(version, 25, 33);
    const LscTables& out = d->ComputeCorrectedTables(base, transposed);
    EXPECT_TRUE((out.gain_r == base.gain_r).all() && (out.gain_b == base.gain_b).all());
    const LscTables& out_narrow = d->ComputeCorrectedTables(narrow, ConstantStats(25, 33, 1.0f, 1.0f));
    // The table comes back with its own 32 columns and is not brought to the grid's 33.
    EXPECT_EQ(out_narrow.gain_b.cols(), 32);
    EXPECT_TRUE((out_narrow.gain_gr == base.gain_gr).all());
  }
  ASSERT_EQ(sink.Lines().size(), 1u);
  EXPECT_EQ(sink.Lines()[0].priority, platform::log::Priority::kError);
  // The text describes the first refused call, the one with the transposed ratio. The later ones
  // are dropped, not merged into it.
  EXPECT_THAT(sink.Lines()[0].text, HasSubstr("Frame not corrected: base tables 25x33, 25x33, 25x33, 25x33 and "
                                              "statistics 64x48, 48x64, 48x64 do not fit 25x33 tables and 48x64 "
                                              "statistics."));
  clock.Advance(cadmo::Seconds(1));
  // A new instance logs again once the second has passed, here for the narrow table.
  Create(Version::kBvq, 25, 33)->ComputeCorrectedTables(narrow, ConstantStats(25, 33, 1.0f, 1.0f));
  EXPECT_EQ(sink.Lines().size(), 2u);
}

TEST(Frames, TheCallersTablesAndStatisticsAreNotChanged) {
  for (Version version : {Version::kBvq, Version::kBvqPro}) {
    auto d = Create(version, 25, 33);
    LscTables base = ConstantTables(25, 33, 1.0f);
    // A negative gain here and a zero ratio below have no finite logarithm. If a frame replaces
    // such values, it must do so in its own copy, because the caller's grids are compared
    // afterwards.
    base.gain_r(3, 3) = -1.0f;
    LscStats stats = ConstantStats(25, 33, 1.0f, 1.0f);
    stats.ratio_rg(5, 5) = 0.0f;
    const LscTables base_copy = base;
    const LscStats stats_copy = stats;
    d->ComputeCorrectedTables(base, stats);
    EXPECT_TRUE((base.gain_r == base_copy.gain_r).all());
    EXPECT_TRUE((stats.ratio_rg == stats_copy.ratio_rg).all());
  }
}

}  // namespace
}  // namespace dimlo
