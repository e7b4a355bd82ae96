// Per-frame processing: every path of a frame, with what it outputs and whether
// the output becomes the stream's cached block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "cadmo/time.h"
#include "cadmo/trace.h"
#include "ispture/framework/lsc_util.h"
#include "ispture/shading/bvq_dimlo_controller_impl.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"
#include "platform/device/testing/scoped_device_root.h"
#include "ispture/shading/tests/shading_test_support.h"

namespace cadmo {
namespace {

using testing::FakeTuningController;
using testing::FixtureTuning;
using testing::Frame;
using testing::Message;

// The kinds of table a frame can hand back. Each path names the one it expects, and the loop below
// works out the one it got by comparing gains. As a result, kNone has two uses: a failed frame
// without output, and tables that are neither the input nor clearly corrected.
enum class Output { kNone, kCropped, kLastGood, kUnity, kCorrected };

// Lets a mismatch print as words. The switch has no default, so a compiler that checks enum
// switches can point out a new enumerator that lacks a name.
const char* Name(Output o) {
  switch (o) {
    case Output::kNone: return "none";
    case Output::kCropped: return "cropped";
    case Output::kLastGood: return "last good";
    case Output::kUnity: return "unity";
    case Output::kCorrected: return "corrected";
  }
  // Reached only for a value outside the enumerators; without it the function would run off its
  // end.
  return "?";
}

// One stream of the fixture tuning with tinted, flat and never-signalled statistics
// (frames after a processed one use other statistics, so that their correction differs).
struct Stream {
  // The properties are cleared inside this constructor, so a test has to set its own after it has
  // built the Stream. Anything set earlier is lost.
  Stream() : tuning(std::make_shared<FakeTuningController>(FixtureTuning(false))) {
    platform::properties::Reset();
    controller = CreateBvqDimloController(tuning);
    context = std::dynamic_pointer_cast<DimloContextImpl>(*controller->AcquireContext("rear"));
    // A borrowed pointer obtained from the controller, used to look at the cache without going
    // through the context.
    cache = static_cast<DimloControllerImpl*>(controller.get())->cache();
    tinted = testing::StatsBuffer(dimlo::testing::TintedStats(dimlo::testing::VignettedTables(25, 33), 0.8f, -0.5f));
    // Left without Complete(), so a frame that uses it waits until the bounded wait gives up.
    pending = testing::FlatStats(false);
    flat = testing::FlatStats();
  }
  // Properties outlive the object; clearing them keeps a switch set by one path from reaching the
  // next test.
  ~Stream() { platform::properties::Reset(); }

  // With no `out` the output is dropped and only the status is kept, which is enough for frames
  // that merely prepare state.
  Status Run(const DimloContext::InputData& in, DimloContext::OutputData* out = nullptr) {
    DimloContext::OutputData local;
    return context->Process(in, out ? *out : local);
  }
  // A processed first frame at time 0.
  void ProcessFirst() { ASSERT_TRUE(Run(Frame(0, 0, tinted.get())).ok()); }
  // Returns a shared pointer, null when the name has no entry. A caller that keeps it also keeps
  // the block alive, so a later block cannot reuse its address and comparing pointers reliably
  // tells whether the entry was replaced.
  std::shared_ptr<const LscTuningBlockInternal> Cached() const {
    auto state = cache->GetState("rear");
    return state ? state->tuning : nullptr;
  }

  // Members are destroyed in reverse order, so the context goes before the controller it came
  // from. Keep that order when adding members.
  std::shared_ptr<FakeTuningController> tuning;
  std::unique_ptr<DimloController> controller;
  std::shared_ptr<DimloContextImpl> context;
  DimloControllerCache* cache;
  std::unique_ptr<cadmo_api::CommonPixelGridStatistics> tinted, pending, flat;
  CameraMetadata metadata;
};

// A tinted frame of a request whose AWB mode entry holds `mode`.
DimloContext::InputData WithAwb(Stream& s, int64_t frame, uint8_t mode) {
  // The entry goes into the Stream's single metadata object, to which the returned frame only
  // points. The Stream must outlive the frame, and a second call changes what an earlier frame
  // sees, so run each frame before making the next.
  s.metadata.Update(0x1000B, CameraMetadata::Entry<uint8_t>(1, &mode, nullptr));
  auto in = Frame(frame, 0, s.tinted.get());
  in.request_metadata = &s.metadata;
  return in;
}

// Largest absolute difference over the red and blue gains; green is not compared. Tables of
// different sizes give 1e9, which fails both the exact test and the 1e-3 test of the callers. The
// blue gains are indexed by the red count, so both lists must be equally long.
float MaxDifference(const kestcam::LscTables& a, const kestcam::LscTables& b) {
  if (a.lsc_grid_gain_r_size() != b.lsc_grid_gain_r_size()) return 1e9f;
  float d = 0;
  for (int i = 0; i < a.lsc_grid_gain_r_size(); ++i) {
    d = std::max({d, std::abs(a.lsc_grid_gain_r(i) - b.lsc_grid_gain_r(i)),
                  std::abs(a.lsc_grid_gain_b(i) - b.lsc_grid_gain_b(i))});
  }
  return d;
}

// Runs each path on a Stream of its own, so no cache entry, pacing time or property carries over.
// A path gives the earlier frames, the frame under test and the expected status, output and cache
// effect.
TEST(Process, EveryPathOutputsItsBlockAndCachesOnlyWhereItShould) {
  struct Path {
    const char* name;
    std::function<void(Stream&)> before;                  // earlier frames and settings
    std::function<DimloContext::InputData(Stream&)> frame;  // the frame under test
    StatusCode code;
    Output output;
    bool cached;  // the frame's output replaced the stream's cache entry
  };
  const auto none = [](Stream&) {};
  // Four of these rows bracket the pacing limit. At 30 fps the period is 33.3 ms: 30 ms is paced
  // and 31 ms is processed. At 0 and -5 fps, 996 ms is paced and 997 ms is processed, as for a
  // period of one second with a similar slack of about 3 ms.
  const Path paths[] = {
      {"first frame without statistics: no pacing", none,
       [](Stream&) { return Frame(0, 0, nullptr); }, StatusCode::kOk, Output::kCropped, true},
      {"statistics missing after a processed frame: paced to the last good block",
       [](Stream& s) { s.ProcessFirst(); }, [](Stream&) { return Frame(1, 40, nullptr); },
       StatusCode::kOk, Output::kLastGood, false},
      {"statistics missing after a frame that failed: paced to unity",
       [](Stream& s) {
         // A table width that does not fit the gains makes the first frame fail. It leaves nothing
         // cached, so the paced frame after it has no last good block and falls back to unity.
         auto broken = FixtureTuning(false);
         broken.mutable_static_param()->mutable_dimlo_static_param()->mutable_dimlo_tables()->set_width(16);
         s.tuning->SetTuning(broken);
         ASSERT_FALSE(s.Run(Frame(0, 0, s.tinted.get())).ok());
       },
       [](Stream&) { return Frame(1, 40, nullptr); }, StatusCode::kOk, Output::kUnity, false},
      {"30 ms after a processed frame at 30 fps: paced", [](Stream& s) { s.ProcessFirst(); },
       [](Stream& s) { return Frame(1, 30, s.tinted.get()); }, StatusCode::kOk, Output::kLastGood, false},
      {"31 ms after a processed frame at 30 fps: processed", [](Stream& s) { s.ProcessFirst(); },
       [](Stream& s) { return Frame(1, 31, s.flat.get()); }, StatusCode::kOk, Output::kCorrected, true},
      {"996 ms at 0 fps: paced", [](Stream& s) { s.ProcessFirst(); },
       [](Stream& s) {
         auto in = Frame(1, 996, s.tinted.get());
         in.frame_rate = 0.0f;
         return in;
       },
       StatusCode::kOk, Output::kLastGood, false},
      {"997 ms at -5 fps: processed", [](Stream& s) { s.ProcessFirst(); },
       [](Stream& s) {
         auto in = Frame(1, 997, s.flat.get());
         // A negative rate has to act like the zero rate above; the two rows share one limit, seen
         // from either side.
         in.frame_rate = -5.0f;
         return in;
       },
       StatusCode::kOk, Output::kCorrected, true},
      {"AWB off at frame 5: uncorrected, not cached", none, [](Stream& s) { return WithAwb(s, 5, 0); },
       StatusCode::kOk, Output::kCropped, false},
      {"AWB off at frame -1: processed", none, [](Stream& s) { return WithAwb(s, -1, 0); }, StatusCode::kOk,
       Output::kCorrected, true},
      {"AWB auto: processed", none, [](Stream& s) { return WithAwb(s, 5, 1); }, StatusCode::kOk,
       Output::kCorrected, true},
      {"correction disabled by the frame", none,
       [](Stream& s) {
         auto in = Frame(0, 0, s.tinted.get());
         in.disable_dimlo = true;
         return in;
       },
       StatusCode::kOk, Output::kCropped, true},
      {"correction disabled by the tuning",
       [](Stream& s) {
         auto t = FixtureTuning(false);
         t.mutable_static_param()->set_enable_dimlo(false);
         s.tuning->SetTuning(t);
       },
       [](Stream& s) { return Frame(0, 0, s.tinted.get()); }, StatusCode::kOk, Output::kCropped, true},
      {"correction disabled by the property",
       [](Stream&) { platform::properties::Set(kDimloEnableProperty, "false"); },
       [](Stream& s) { return Frame(0, 0, s.tinted.get()); }, StatusCode::kOk, Output::kCropped, true},
      {"statistics that never come: the bounded wait times out", none,
       [](Stream& s) { return Frame(0, 0, s.pending.get()); }, StatusCode::kOk, Output::kCropped, true},
      {"statistics that failed", none,
       [](Stream&) {
         // The frame holds only a raw pointer, so the buffer must outlive this lambda. Being
         // static it is built and completed with the error once, then stays alive.
         static auto failed = [] {
           auto b = testing::FlatStats(false);
           b->Complete(InternalError("dropped"));
           return b;
         }();
         return Frame(0, 0, failed.get());
       },
       StatusCode::kOk, Output::kCropped, true},
      {"missing tuning point: last good or unity", none,
       [](Stream& s) {
         // No frame ran before this one, so the lookup of a last good block finds nothing and
         // unity is the outcome.
         auto in = Frame(0, 0, s.tinted.get());
         in.tuning_point.reset();
         return in;
       },
       StatusCode::kOk, Output::kUnity, false},
      {"missing region after a cached frame: last good", [](Stream& s) { s.ProcessFirst(); },
       [](Stream& s) {
         // 100 ms is well past the 33.3 ms period, so the last good block comes from the missing
         // region and not from pacing.
         auto in = Frame(1, 100, s.tinted.get());
         in.sensor_roi.reset();
         return in;
       },
       StatusCode::kOk, Output::kLastGood, false},
      {"tables that are not 33 x 25: uncorrected",
       [](Stream& s) {
         // 23 rows of 31 gains instead of 25 rows of 33. The frame still succeeds and its crop is
         // still cached.
         auto t = FixtureTuning(false);
         *t.mutable_dynamic_param()->mutable_lsc_tables() =
             testing::TablesProto(dimlo::testing::VignettedTables(23, 31));
         s.tuning->SetTuning(t);
       },
       [](Stream& s) { return Frame(0, 0, s.tinted.get()); }, StatusCode::kOk, Output::kCropped, true},
      {"interpolation fails", [](Stream& s) { s.tuning->Fail(NotFoundError("no tree")); },
       [](Stream& s) { return Frame(0, 0, s.tinted.get()); }, StatusCode::kNotFound, Output::kNone, false},
      {"the bundle's block is not a lens-shading block", [](Stream& s) { s.tuning->ServeWrongBlock(); },
       [](Stream& s) { return Frame(0, 0, s.tinted.get()); }, StatusCode::kFailedPrecondition, Output::kNone,
       false},
      {"a corrected frame", none, [](Stream& s) { return Frame(0, 0, s.tinted.get()); }, StatusCode::kOk,
       Output::kCorrected, true},
  };

  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    Stream s;
    // A fatal assertion inside `before` returns only from that lambda; the frame under test still
    // runs and may then report further failures.
    path.before(s);
    // Taken after the earlier frames and before the one under test, so any change of the pointer
    // is this frame's doing.
    const auto cached_before = s.Cached();
    const auto in = path.frame(s);
    // The input's tables cut to the frame's region, as every uncorrected path outputs them.
    kestcam::LscTables cropped;
    // Asks the fake for the same tuning the frame will get. Where interpolation fails, the block
    // has the wrong type or the region is missing, `cropped` stays empty and cannot match a full
    // table.
    auto bundle = s.tuning->Interpolate(in.tuning_point, {"LscTuning"});
    if (bundle.ok() && in.sensor_roi) {
      auto* block = dynamic_cast<const LscTuningBlockInternal*>((*bundle)->GetBlock("LscTuning").get());
      if (block) {
        ASSERT_TRUE(LscCrop(*in.sensor_roi, block->GetLscTables(), &cropped).ok());
      }
    }

    DimloContext::OutputData out;
    const Status status = s.Run(in, &out);
    EXPECT_EQ(status.code(), path.code) << status;
    EXPECT_EQ(out.has_output, path.output != Output::kNone);
    EXPECT_EQ(s.Cached() != cached_before, path.cached);
    if (path.cached) {
      // A cached output must be the very same block in the shared cache and in the context's own
      // memory, not just an equal one.
      EXPECT_EQ(s.Cached(), s.context->GetLastGoodTuning(in));
    }
    if (path.output == Output::kNone) continue;
    ASSERT_NE(out.full_tuning, nullptr);
    const kestcam::LscTables& got = Message(out.full_tuning.get()).dynamic_param().lsc_tables();
    Output seen = Output::kCorrected;
    // The exact matches are tried before the 1e-3 test, because an exact copy of the crop would
    // pass that one too. The last good block is considered only if an entry existed before the
    // frame.
    if (cached_before != nullptr && MaxDifference(got, cached_before->GetLscTables()) == 0.0f) {
      seen = Output::kLastGood;
    } else if (MaxDifference(got, cropped) == 0.0f) {
      seen = Output::kCropped;
    } else if (got.lsc_grid_gain_r_size() == 825 &&
               std::all_of(got.lsc_grid_gain_r().begin(), got.lsc_grid_gain_r().end(),
                           [](float v) { return v == 1.0f; })) {
      seen = Output::kUnity;
    } else if (MaxDifference(got, cropped) < 1e-3f) {
      // A correction that moved the gains by less than 1e-3 did practically nothing. Reporting it
      // as "none" makes a path that expects "corrected" fail.
      seen = Output::kNone;  // neither corrected nor the input
    }
    EXPECT_STREQ(Name(seen), Name(path.output));
  }
}

// A failing step's own text comes first and the caller's context follows after "; ". A block of
// the wrong type has a message of its own.
TEST(Process, MessagesOfFailedFramesCarryTheStepsText) {
  Stream s;
  s.tuning->Fail(NotFoundError("no tree"));
  EXPECT_EQ(s.Run(Frame(0, 0, s.tinted.get())).message(), "no tree; Error interpolating tuning point");
  Stream wrong;
  wrong.tuning->ServeWrongBlock();
  EXPECT_EQ(wrong.Run(Frame(0, 0, wrong.tinted.get())).message(), "Cannot get base_lsc_tables.");
}

TEST(Process, AFrameLogsWhyItWasNotCorrectedAtMostOncePerInterval) {
  // This clock is never advanced, so all frames fall into one logging interval, whatever their
  // frame timestamps say.
  cadmo::testing::FakeClock clock(absl::FromUnixSeconds(4'200'000'000));
  platform::log::CaptureSink sink;
  Stream s;
  for (int i = 0; i < 3; ++i) {
    auto in = WithAwb(s, 5 + i, 0);
    in.timestamp = testing::FrameTime(40 * i);
    ASSERT_TRUE(s.Run(in).ok());
    // Frames with AWB off are not cached, so this one finds no last good block and also logs the
    // cache line.
    auto missing = Frame(5 + i, 40 * i, s.tinted.get());
    missing.sensor_roi.reset();
    ASSERT_TRUE(s.Run(missing).ok());
  }
  // 420 ms after the last frame of the loop, so pacing does not answer it before the wait for
  // statistics begins.
  ASSERT_TRUE(s.Run(Frame(9, 500, s.pending.get())).ok());
  std::vector<std::string> texts;
  for (const auto& line : sink.Lines()) {
    // Drops the prefix up to the first space; a line without a space is kept whole, as npos + 1
    // wraps to 0. Lines about making unity are left out, so their number is not checked here.
    if (line.text.find("making unity") == std::string::npos) texts.push_back(line.text.substr(line.text.find(' ') + 1));
  }
  EXPECT_THAT(texts, ::testing::ElementsAre("AWB is off.", "One of InputData fields is nullptr.",
                                            "No fresh Dimlo controller state found in cache.",
                                            "Waiting for stats has timed out."));
}

TEST(Process, TheExportedInputIsTheInterpolatedTuningBeforeOverridesEvenWhenPaced) {
  Stream s;
  // The property switches the correction off in the tuning the frame works with. The exported copy
  // must still say enabled, which shows that it was taken before the override.
  platform::properties::Set(kDimloEnableProperty, "false");
  for (int64_t t : {0, 10}) {  // the second frame is paced
    auto in = Frame(t / 10, t, s.tinted.get());
    in.export_input_tuning = true;
    DimloContext::OutputData out;
    ASSERT_TRUE(s.Run(in, &out).ok());
    ASSERT_NE(out.input_tuning, nullptr);
    EXPECT_TRUE(Message(out.input_tuning.get()).static_param().enable_dimlo()) << t;
  }
  DimloContext::OutputData out;
  // Put there so that the frame, which does not ask for the export, has something to clear; a
  // reused output must not keep an old block.
  out.input_tuning = std::make_shared<testing::LscBlock>();
  ASSERT_TRUE(s.Run(Frame(2, 100, s.tinted.get()), &out).ok());
  EXPECT_EQ(out.input_tuning, nullptr);
}

// The grid has 64 cells a row, so cell 64 is (1, 0) and cell 65 is (1, 1). Cell 0 gives 500 / 1000
// = 0.5 for red and 250 / 1000 = 0.25 for blue.
TEST(Process, StatisticsBecomeRatiosOverTheGreenMeanAndSaturationConfidence) {
  Stream s;
  auto stats = testing::FlatStats(false);
  stats->mutable_cell(0) = {500, 1000, 1000, 250, 0, 0, 0};          // nothing counted
  stats->mutable_cell(1) = {500, 1000, 1000, 250, 60, 40, 0};        // 0.6: not above the threshold
  // The green mean is (0 + 1) / 2 = 0.5, raised to 1, so the ratios are 3 / 1 and 2 / 1. The
  // counts give 61 / 100 = 0.61, just over the threshold, hence confidence 1.
  stats->mutable_cell(64) = {3, 0, 1, 2, 61, 39, 0};                 // green floored at 1
  // The two greens add up to 4294967294, beyond a signed 32-bit integer, yet their mean must come
  // out as 2147483647 for a red ratio of 1.
  stats->mutable_cell(65) = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0, 0x7fffffff, 0x7fffffff, 0};  // no overflow
  // Cells are filled before this call; statistics that were never completed would time out and
  // leave no ratios to check.
  stats->Complete(OkStatus());
  ASSERT_TRUE(s.Run(Frame(0, 0, stats.get())).ok());
  const dimlo::LscStats& got = s.context->lsc_stats();
  EXPECT_EQ(got.ratio_rg(0, 0), 0.5f);
  EXPECT_EQ(got.ratio_bg(0, 0), 0.25f);
  EXPECT_EQ(got.confidence(0, 0), 0.0f);
  EXPECT_EQ(got.confidence(0, 1), 0.0f);
  EXPECT_EQ(got.ratio_rg(1, 0), 3.0f);
  EXPECT_EQ(got.ratio_bg(1, 0), 2.0f);
  EXPECT_EQ(got.confidence(1, 0), 1.0f);
  EXPECT_NEAR(got.ratio_rg(1, 1), 1.0f, 1e-6f);
  EXPECT_EQ(got.confidence(1, 1), 0.0f);  // 0.5 of the pixels
  // An untouched cell of the flat statistics, as a control for the edited ones.
  EXPECT_EQ(got.confidence(2, 2), 1.0f);
}

TEST(Process, DebugSetsOverrideTheTuningAndAPresentGeneratorSwitchTurnsItOn) {
  platform::device::testing::ScopedDeviceRoot root;
  Stream s;
  auto t = FixtureTuning(false);
  auto* st = t.mutable_static_param()->mutable_dimlo_static_param();
  // Two basis tables that differ only in their red gains, the second 1.1 times the first.
  for (float k : {1.0f, 1.1f}) {
    kestcam::LscTables* basis = st->add_basetable_generator_basis_tables();
    *basis = t.dynamic_param().lsc_tables();
    for (float& v : *basis->mutable_lsc_grid_gain_r()) v *= k;
  }
  s.tuning->SetTuning(t);
  platform::properties::Set(kDimloDebugEnableProperty, "true");
  platform::properties::Set(kDimloDebugLatchProperty, "1");
  // Each set lasts one frame: frame 0 takes the first, frame 1 the second, and frame 2 would take
  // the first again.
  root.WriteFile(kDimloDebugConfigPath,
                 "debug_parameters { enable_basetable_generator: false dimlo_version: DIMLO_BVQ_PRO }\n"
                 "debug_parameters { enable_dimlo: false }\n"
                 "duration_frames: [1, 1]\n");
  DimloContext::OutputData out;
  ASSERT_TRUE(s.Run(Frame(0, 0, s.tinted.get()), &out).ok());
  ASSERT_NE(s.context->base_table_generator(), nullptr);
  EXPECT_TRUE(s.context->base_table_generator()->IsInitialized());
  EXPECT_EQ(s.context->dimlo()->GetVersion(), dimlo::Version::kBvqPro);
  EXPECT_TRUE(s.context->dimlo()->MutableDebugSettings()->enable);
  // Frame 1 switches the correction off: its uncorrected output is cached.
  const auto first = s.Cached();
  // 40 ms after frame 0, so the frame is processed and its output can replace the entry.
  ASSERT_TRUE(s.Run(Frame(1, 40, s.tinted.get()), &out).ok());
  EXPECT_NE(s.Cached(), first);
  // `first` still holds the corrected block of frame 0, so the two tables can be compared after
  // the replacement.
  EXPECT_GT(MaxDifference(first->GetLscTables(), s.Cached()->GetLscTables()), 1e-3f);

  // A configuration that cannot be used leaves the frame to the tuning, with a warning.
  platform::log::CaptureSink sink;
  // One duration and no parameter set: the counts differ, which makes the data wrong although the
  // text parses. The latch has to move as well, or the file would not be read again.
  root.WriteFile(kDimloDebugConfigPath, "duration_frames: 1\n");
  platform::properties::Set(kDimloDebugLatchProperty, "2");
  ASSERT_TRUE(s.Run(Frame(2, 80, s.tinted.get()), &out).ok());
  bool warned = false;
  for (const auto& line : sink.Lines()) {
    warned |= line.text.ends_with("Debug config has wrong data.; Could not override with debug parameters.");
  }
  EXPECT_TRUE(warned);
}

// Begin and end events must pair up and nest: the wait for statistics closes before the
// algorithm's scope opens, and both lie inside Process.
TEST(Process, OpensAndClosesItsTraceScopesOnEveryPath) {
  cadmo::testing::TraceRecorder traces;
  Stream s;
  ASSERT_TRUE(s.Run(Frame(0, 0, s.tinted.get())).ok());
  using E = cadmo::testing::TraceRecorder::Event;
  using K = cadmo::testing::TraceRecorder::Kind;
  EXPECT_THAT(traces.Events(),
              ::testing::ElementsAre(E{K::kBegin, 5, "DimloContextImpl::Process"},
                                     E{K::kBegin, 5, "DimloContextImpl::Process FenceLikeWaitForOk"},
                                     E{K::kEnd, 5, "DimloContextImpl::Process FenceLikeWaitForOk"},
                                     E{K::kBegin, 5, "dimlo_algo_impl_ComputeCorrectedTables"},
                                     E{K::kEnd, 5, "dimlo_algo_impl_ComputeCorrectedTables"},
                                     E{K::kEnd, 5, "DimloContextImpl::Process"}));
  // The recorder keeps collecting, so the first frame's events are removed before the second is
  // checked.
  traces.Clear();
  // The wait times out here, so the algorithm's scope never opens, while the wait and Process
  // still close theirs.
  ASSERT_TRUE(s.Run(Frame(1, 100, s.pending.get())).ok());
  EXPECT_THAT(traces.Events(),
              ::testing::ElementsAre(E{K::kBegin, 5, "DimloContextImpl::Process"},
                                     E{K::kBegin, 5, "DimloContextImpl::Process FenceLikeWaitForOk"},
                                     E{K::kEnd, 5, "DimloContextImpl::Process FenceLikeWaitForOk"},
                                     E{K::kEnd, 5, "DimloContextImpl::Process"}));
}

}  // namespace
}  // namespace cadmo
