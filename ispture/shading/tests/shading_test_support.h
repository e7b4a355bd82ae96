// What the controller tests share: a tuning controller that interpolates one
// fixture "LscTuning" block, the fixture itself, statistics made from tables, and
// frame inputs.
#pragma once

#include <Eigen/Core>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "ispture/shading/dimlo2/testing/dimlo_test_frames.h"
#include "cadmo/camera_types.h"
#include "cadmo/dimlo_data.h"
#include "cadmo/tuning.h"
#include "ispture/framework/isp_tuning_block.h"
#include "ispture/shading/dimlo_controller_impl.h"
#include "ispture/v9_shared/bvq/protos/lsc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/lsc_stats_param.pb.h"

namespace cadmo::testing {

using LscBlock = IspTuningBlock<kestcam::brindlecove::LscTuning>;

// Holds no state, so two points cannot be told apart by value; a ratio of 1.0 is reported for all
// of them.
class FakeTuningPoint : public TuningPoint {
 public:
  StatusOr<std::shared_ptr<TuningPoint>> MakeSdrTuningPoint() const override {
    return std::shared_ptr<TuningPoint>(std::make_shared<FakeTuningPoint>());
  }
  float GetStaggeredHdrRatio() const override { return 1.0f; }
};

// Interpolate() answers every point with a bundle holding one copy of the
// current block message under "LscTuning" (or the error set with Fail()).
class FakeTuningController : public TuningController {
 public:
  explicit FakeTuningController(kestcam::brindlecove::LscTuning tuning) : tuning_(std::move(tuning)) {}

  // Applies to later Interpolate() calls. Bundles already handed out keep their own copy of the
  // message.
  void SetTuning(kestcam::brindlecove::LscTuning tuning) { tuning_ = std::move(tuning); }
  // The error stays in force for every following call until an OK status is set here.
  void Fail(Status status) { failure_ = std::move(status); }
  // A block of another kind under the lens-shading name.
  void ServeWrongBlock() { wrong_block_ = true; }
  // Failed calls count too, since the counter goes up before the error is returned.
  int interpolations() const { return interpolations_; }

  std::string GetInstanceName() const override { return "FakeTuningController"; }
  // The point is ignored. If names lacks "LscTuning" the answer is still a success, with an empty
  // bundle.
  StatusOr<std::shared_ptr<const TuningBundle>> Interpolate(
      std::shared_ptr<const TuningPoint>, const FlatHashSet<std::string_view>& names) const override {
    ++interpolations_;
    if (!failure_.ok()) return failure_;
    auto bundle = std::make_shared<IspTuningBundle>();
    if (names.contains("LscTuning")) {
      if (wrong_block_) {
        bundle->AddBlock(std::make_shared<IspTuningBlock<kestcam::brindlecove::LscStatsTuning>>()).IgnoreError();
      } else {
        // The message is copied rather than moved, so tuning_ can serve the next call as well.
        bundle->AddBlock(std::make_shared<LscBlock>(kestcam::brindlecove::LscTuning(tuning_))).IgnoreError();
      }
    }
    return std::shared_ptr<const TuningBundle>(std::move(bundle));
  }
  std::shared_ptr<TuningPoint> CreateTuningPoint(const UseCase&, const TuningInfo&, const TuningCoordinates&,
                                                 int64_t) const override {
    return std::make_shared<FakeTuningPoint>();
  }
  // Fixed answers from here on: every block is enabled and no point counts as updated. Differences
  // between frames come from SetTuning(), Fail() and ServeWrongBlock().
  StatusOr<bool> IsBlockEnabled(const TuningPoint&, std::string_view) const override { return true; }
  StatusOr<bool> IsTuningPointUpdated(const TuningPoint&, const TuningPoint&) const override { return false; }
  StatusOr<int32_t> GetUseCaseValue(const TuningPoint&) const override { return 0; }
  Status SignalProducedTuningPoint(std::shared_ptr<TuningPoint>) override { return OkStatus(); }
  Status UpdateTuningMetadata(const TuningPoint&, CameraMetadata*) const override { return OkStatus(); }
  void NotifyCaptureSessionOpen() override {}
  void NotifyCaptureSessionClose() override {}

 private:
  kestcam::brindlecove::LscTuning tuning_;
  Status failure_;
  bool wrong_block_ = false;
  // Mutable because Interpolate() is const. Only this counter is atomic, so the setters must not
  // run while another thread interpolates.
  mutable std::atomic<int> interpolations_{0};
};

// Row-major list of a grid.
inline void AppendGrid(const Eigen::ArrayXXf& grid, google::protobuf::RepeatedField<float>* list) {
  // Explicit loops are needed because an Eigen ArrayXXf is stored column by column. Node (12, 16)
  // of a 25 x 33 grid becomes entry 12 * 33 + 16 = 412. Values are appended, so the list should
  // start out empty.
  for (int r = 0; r < grid.rows(); ++r) {
    for (int c = 0; c < grid.cols(); ++c) list->Add(grid(r, c));
  }
}

// The size is taken from gain_r alone; the other three grids must have the same shape or their
// lists will not fit it.
inline kestcam::LscTables TablesProto(const dimlo::LscTables& t) {
  kestcam::LscTables out;
  out.set_width(static_cast<int>(t.gain_r.cols()));
  out.set_height(static_cast<int>(t.gain_r.rows()));
  AppendGrid(t.gain_r, out.mutable_lsc_grid_gain_r());
  AppendGrid(t.gain_gr, out.mutable_lsc_grid_gain_gr());
  AppendGrid(t.gain_gb, out.mutable_lsc_grid_gain_gb());
  AppendGrid(t.gain_b, out.mutable_lsc_grid_gain_b());
  return out;
}

// Goes through the controller's own conversion, so lists that are too short end in zeros here as
// well.
inline dimlo::LscTables TablesFromProto(const kestcam::LscTables& t) {
  dimlo::LscTables out;
  LscTablesProtoToDimlo(t, &out);
  return out;
}

// The fixture: vignetted 33 x 25 tables, correction and luma shading on, the
// linear learned tint profile, and the algorithm's default tuning.
inline kestcam::brindlecove::LscTuning FixtureTuning(bool alsc = true) {
  // Tests change single fields of this message to provoke one refusal at a time, so the whole of
  // it has to stay acceptable to InitDimlo() and FinalizeOutput().
  kestcam::brindlecove::LscTuning t;
  t.set_enable(true);
  auto* st = t.mutable_static_param();
  st->set_enable_dimlo(true);
  st->set_enable_alsc(alsc);
  auto* dst = st->mutable_dimlo_static_param();
  const dimlo::DimloTables tint = dimlo::testing::LinearTintTables();
  auto* tables = dst->mutable_dimlo_tables();
  // Must match the tint grids appended below: 13 rows of 17 make the 221 values that the set-up
  // expects in each list.
  tables->set_width(17);
  tables->set_height(13);
  AppendGrid(tint.tint_profile_u, tables->mutable_tint_profile_u());
  AppendGrid(tint.tint_profile_v, tables->mutable_tint_profile_v());
  dst->set_filter_residuals(true);
  dst->set_enable_temporal_filter(true);
  dst->set_sat_ratio_threshold(0.6f);
  dst->set_dimlo_version(kestcam::DIMLO_BVQ);
  auto* dy = t.mutable_dynamic_param();
  *dy->mutable_lsc_tables() = TablesProto(dimlo::testing::VignettedTables(25, 33));
  auto* ddy = dy->mutable_dimlo_dynamic_param();
  ddy->set_gradient_threshold(0.04f);
  ddy->set_limiter_threshold(0.01f);
  ddy->set_prj_delta_threshold(0.15f);
  ddy->set_tint_update_gain(0.15f);
  return t;
}

// A signalled statistics buffer whose cells measure `stats` (greens of 1000, all
// pixels counted in count_0).
inline std::unique_ptr<cadmo_api::CommonPixelGridStatistics> StatsBuffer(const dimlo::LscStats& stats,
                                                                          bool signalled = true) {
  // The ratio grids must cover 48 rows and 64 columns. A red ratio of 1.25 becomes r = 1250
  // against greens of 1000, so ratios are kept to the nearest thousandth.
  auto buffer = std::make_unique<cadmo_api::CommonPixelGridStatistics>();
  for (int r = 0; r < 48; ++r) {
    for (int c = 0; c < 64; ++c) {
      auto& cell = buffer->mutable_cell(static_cast<size_t>(r) * 64 + c);
      cell.gr = 1000;
      cell.gb = 1000;
      cell.r = static_cast<int32_t>(std::lround(stats.ratio_rg(r, c) * 1000.0f));
      cell.b = static_cast<int32_t>(std::lround(stats.ratio_bg(r, c) * 1000.0f));
      cell.count_0 = 100;
    }
  }
  // Comes last, because completing the buffer tells readers that the cells are ready. Passing
  // false leaves it pending, for tests of statistics that have not arrived.
  if (signalled) buffer->Complete(OkStatus());
  return buffer;
}

// Flat statistics: every ratio 1.
inline std::unique_ptr<cadmo_api::CommonPixelGridStatistics> FlatStats(bool signalled = true) {
  return StatsBuffer(dimlo::testing::ConstantStats(25, 33, 1.0f, 1.0f), signalled);
}

// Counted from a fixed base instead of the clock, so each run sees the same timestamps.
inline Time FrameTime(int64_t millis) { return absl::FromUnixMillis(1'700'000'000'000 + millis); }

// One frame of the full 4000 x 3000 sensor at 30 frames per second.
inline DimloContext::InputData Frame(int64_t number, int64_t millis,
                                     const cadmo_api::CommonPixelGridStatistics* stats) {
  // The statistics are held by plain pointer, so the caller must keep the buffer alive while the
  // input is in use. Number and time are independent: at 30 frames per second the caller advances
  // millis by about 33 per frame.
  DimloContext::InputData in;
  in.stats = stats;
  in.tuning_point = std::make_shared<FakeTuningPoint>();
  in.sensor_roi = GenericRoi<int>({4000, 3000}, GenericRect<int>::FromLtrb(0, 0, 4000, 3000));
  in.frame_number = number;
  in.frame_rate = 30.0f;
  in.timestamp = FrameTime(millis);
  return in;
}

// The block must not be null. One of another type makes the reference cast throw std::bad_cast,
// which fails the test. The result refers into the block and is valid only as long as it lives.
inline const kestcam::brindlecove::LscTuning& Message(const LscTuningBlockInternal* block) {
  return dynamic_cast<const LscBlock&>(*block).tuning();
}

}  // namespace cadmo::testing
