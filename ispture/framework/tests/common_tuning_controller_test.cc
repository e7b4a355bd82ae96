// The common tuning controller over tuning folders made at test time: use-case
// mapping with overrides and fallbacks, the per-block cache, block queries,
// result metadata, and the signalling thread with its sessions.
#include "ispture/framework/common_tuning_controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <mutex>
#include <thread>
#include <vector>

#include "cadmo/time.h"
#include "ispture/framework/tests/controller_fixture.h"
#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/framework/metadata_tags.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"

namespace cadmo {
namespace {

// The fixtures of this test.
namespace fs = std::filesystem;
using testing_fixture::kProduct;
using testing_fixture::SampleCoordinates;
using testing_fixture::SampleInfo;
using testing_fixture::SampleTuningUsecase;
using testing_fixture::SampleUseCase;
using cadmo::testing::TuningFolder;
using testing_fixture::AddSampleAndDefault;
using ::testing::HasSubstr;
using Controller = CommonTuningController<internal::BvqBlockTuple, internal::BvqBlockPointerTuple>;
using kestcam::brindlecove::BlcTuning;

// Counts the fills per block and fails the fill of one named block on request.
class CountingProvider : public kestcam::TuningProviderBase {
 public:
  // Each call is counted before the failure check, so failed fills are part of the total. Other
  // blocks go on to the real provider and get real tuning values.
  Status FillSubBlockTuning(const kestcam::TuningUsecase& usecase, const kestcam::CameraState& state,
                            google::protobuf::Message* block, bool fallback, bool bypass) const override {
    ++fills;
    if (block->GetDescriptor()->name() == fail_block) return InternalError("fill failed: " + fail_block);
    return TuningProviderBase::FillSubBlockTuning(usecase, state, block, fallback, bypass);
  }
  // It is mutable because the fill method is const, and atomic because the concurrency test sends
  // requests from four threads.
  mutable std::atomic<int> fills{0};
  // This is compared with the message's descriptor name, such as "CcmTuning". Fills read it
  // without a lock, so change it only between requests.
  std::string fail_block;
};

// One fill per registry block (the registry's test pins how many there are).
constexpr int kBlockCount = static_cast<int>(internal::TuningTypes::kCount);

// The names come from the same registry map that the controller is built with, so tests over all
// blocks follow the registry without a list of their own.
std::vector<std::string_view> AllNames() {
  std::vector<std::string_view> names;
  for (const auto& [name, index] : internal::BuildBvqBlockNameMap()) names.push_back(name);
  return names;
}

// Gives each test its own tuning folder, log sink and fake clock, and builds controllers and
// points over them. Tests call Make() for a controller and Point() for inputs that are equal by
// default, then change one input at a time.
class ControllerTest : public ::testing::Test {
 protected:
  // Properties are cleared before and after each test, because a controller reads them while it is
  // built and a leftover value would change its use-case mapping.
  void SetUp() override {
    platform::properties::Reset();
    AddSampleAndDefault(folder_);
  }
  void TearDown() override { platform::properties::Reset(); }

  // provider_ points at the provider of the latest controller made with one, and that controller
  // owns it. It must not be used after the controller is gone, and another such call makes it
  // point elsewhere.
  std::unique_ptr<Controller> Make(bool with_provider = true) {
    std::unique_ptr<kestcam::TuningProviderBase> provider;
    if (with_provider) {
      auto counting = std::make_unique<CountingProvider>();
      // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
      // returns one.
      EXPECT_TRUE(counting->Load({folder_.path()}, kestcam::brindlecove::TuningTreeSet::descriptor(), nullptr).ok());
      // The raw pointer has to be taken before the move below, which leaves `counting` empty.
      provider_ = counting.get();
      provider = std::move(counting);
    }
    return std::make_unique<Controller>("bvq-tuning-controller", kProduct, std::move(provider),
                                        internal::BuildBvqBlockNameMap(), internal::BuildBvqTuningBlocksTuple,
                                        brindlecove::IsSubBlockBypassed);
  }
  // With the default arguments two calls give separate point objects with equal inputs, which is
  // what the cache tests rely on.
  std::shared_ptr<TuningPoint> Point(const Controller& c, TuningInfo info = SampleInfo(),
                                     TuningCoordinates coordinates = SampleCoordinates(), int64_t frame = 1) {
    return c.CreateTuningPoint(SampleUseCase(), info, coordinates, frame);
  }
  // A missing tag yields an empty vector, so a comparison with the expected values fails instead
  // of reading an empty optional.
  std::vector<int> Metadata(const Controller& c, const TuningPoint& p) {
    CameraMetadata md;
    EXPECT_TRUE(c.UpdateTuningMetadata(p, &md).ok());
    return md.FindInt(kTuningUseCaseTag).value_or(std::vector<int>{});
  }
  // Counts log texts rather than occurrences: a text that holds the needle twice still adds one.
  int Count(std::string_view needle) {
    int n = 0;
    for (const std::string& t : sink_.Texts()) n += t.find(needle) != std::string::npos;
    return n;
  }
  // The static start outlives the fixture, so the first test begins at 5000001000, the next at
  // 5000002000 and so on. A rate limiter that lives longer than one test then finds its interval
  // of a few seconds long past.
  static int64_t NextStart() {
    static int64_t start = 5000000000;
    return start += 1000;
  }

  testing::FakeClock clock_{FromUnixSeconds(NextStart())};
  platform::log::CaptureSink sink_;
  TuningFolder folder_;
  CountingProvider* provider_ = nullptr;
};

// Uses the order of the metadata tag: sensor, sensor mode, camera use case.
std::vector<int> AsInts(const kestcam::TuningUsecase& u) {
  return {static_cast<int>(u.camera_sensor()), u.sensor_mode(), u.camera_usecase()};
}

// The cast is unchecked and the block pointer is dereferenced, so the bundle must have been
// requested with "BlcTuning". The reference points into the block, so keep the bundle alive while
// using it.
const BlcTuning& Blc(const TuningBundle& bundle) {
  return static_cast<const IspTuningBlock<BlcTuning>&>(*bundle.GetBlock("BlcTuning")).tuning();
}

TEST_F(ControllerTest, AllBlocksAreTunedAndReusedWhileThePointIsUnchanged) {
  auto c = Make();
  EXPECT_EQ(c->GetInstanceName(), "bvq-tuning-controller");
  FlatHashSet<std::string_view> all;
  for (auto n : AllNames()) all.insert(n);
  auto first = c->Interpolate(Point(*c), all);
  ASSERT_TRUE(first.ok()) << first.status().ToString();
  for (auto n : AllNames()) EXPECT_NE((*first)->GetBlock(n), nullptr) << n;
  // The default use case's trees give 10 for this offset, so 60 shows that the sample use case's
  // own trees were used.
  EXPECT_FLOAT_EQ(Blc(**first).dynamic_param().offsets_r(0), 60);
  EXPECT_EQ(provider_->fills, kBlockCount);

  // A different point object with the same inputs: the very same block objects.
  auto again = c->Interpolate(Point(*c, SampleInfo(), SampleCoordinates(), 2), all);
  ASSERT_TRUE(again.ok());
  // Object identity is compared, not values, so a refill with equal numbers would fail here. The
  // frame number went from 1 to 2, which does not count as a changed input.
  for (auto n : AllNames()) EXPECT_EQ((*again)->GetBlock(n), (*first)->GetBlock(n)) << n;
  EXPECT_EQ(provider_->fills, kBlockCount);
}

TEST_F(ControllerTest, AChangedInputRefillsOnlyTheRequestedBlocks) {
  // Each case changes one input and leaves the others at their sample values, so a cache check
  // that ignores that input fails under its own name.
  TuningInfo bigger = SampleInfo();
  bigger.stream_size = {1280, 720};
  TuningInfo front = SampleInfo();
  front.sensor_module_spec.position = cadmo_api::CameraPosition::kFront;
  const struct {
    const char* what;
    TuningInfo info;
    TuningCoordinates coordinates;
  } cases[] = {
      {"coordinate", SampleInfo(), SampleCoordinates(6)},
      {"stream size", bigger, SampleCoordinates()},
      {"sensor module", front, SampleCoordinates()},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    // A new controller per case starts with an empty cache and a new fill counter. Two blocks
    // filled before the change and two after it give the 4 expected below.
    auto c = Make();
    auto before = c->Interpolate(Point(*c), {"BlcTuning", "WbTuning"});
    ASSERT_TRUE(before.ok());
    auto after = c->Interpolate(Point(*c, tc.info, tc.coordinates), {"BlcTuning", "WbTuning"});
    ASSERT_TRUE(after.ok()) << after.status().ToString();
    // `before` still holds the old blocks, so their memory cannot be reused and a different
    // address really means a new object.
    EXPECT_NE((*after)->GetBlock("BlcTuning"), (*before)->GetBlock("BlcTuning"));
    EXPECT_NE((*after)->GetBlock("WbTuning"), (*before)->GetBlock("WbTuning"));
    // A block that was not asked for is absent from the bundle, even though the changed input
    // would affect it too.
    EXPECT_EQ((*after)->GetBlock("CcmTuning"), nullptr);
    EXPECT_EQ(provider_->fills, 4);
  }
  auto c = Make();
  auto gain6 = c->Interpolate(Point(*c, SampleInfo(), SampleCoordinates(6)), {"BlcTuning"});
  ASSERT_TRUE(gain6.ok());
  // The same block gave 60 for the default coordinates and gives 80 for 6, so the values follow
  // the coordinates and are not just loaded again.
  EXPECT_FLOAT_EQ(Blc(**gain6).dynamic_param().offsets_r(0), 80);
}

TEST_F(ControllerTest, NameSetsAndRequestErrors) {
  auto c = Make();
  // Asking for no blocks is a valid request that yields an empty bundle, not an error.
  auto empty = c->Interpolate(Point(*c), {});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ((*empty)->GetBlock("BlcTuning"), nullptr);

  // One unknown name refuses the whole request before any fill: the count below stays 0 although
  // BlcTuning is a valid name.
  auto unknown = c->Interpolate(Point(*c), {"BlcTuning", "NopeTuning"});
  EXPECT_EQ(unknown.status().code(), StatusCode::kInvalidArgument);
  EXPECT_EQ(unknown.status().message(), "Unrecognized block name: NopeTuning");
  EXPECT_EQ(provider_->fills, 0);

  // Other kinds of point and missing parts.
  class OtherPoint : public TuningPoint {
    // Only the type of this point matters. The two overrides are there because the base class
    // needs them.
    StatusOr<std::shared_ptr<TuningPoint>> MakeSdrTuningPoint() const override { return InternalError("x"); }
    float GetStaggeredHdrRatio() const override { return 0; }
  };
  const OtherPoint other;
  auto no_provider = Make(false);
  const auto common_point = Point(*c);  // kept: `common` refers into it
  const CommonTuningPoint& common = static_cast<const CommonTuningPoint&>(*common_point);
  // The calls run while the table is being built, and the loop below only compares the stored
  // results. "Invalid tuning point" appears with two codes: a null pointer is a failed
  // precondition, a point of another type an invalid argument. The last row passes both a foreign
  // point and null metadata and gets the metadata message, so that check comes first.
  const struct {
    const char* what;
    Status status;
    StatusCode code;
    const char* message;
  } cases[] = {
      {"no provider", no_provider->Interpolate(Point(*c), {"BlcTuning"}).status(), StatusCode::kFailedPrecondition,
       "Invalid provider"},
      {"direct fill, no provider", no_provider->FillSubBlocksTuning(common, {"BlcTuning"}).status(),
       StatusCode::kFailedPrecondition, "Invalid provider"},
      {"null point", c->Interpolate(nullptr, {"BlcTuning"}).status(), StatusCode::kFailedPrecondition,
       "Invalid tuning point"},
      {"other point", c->Interpolate(std::make_shared<OtherPoint>(), {"BlcTuning"}).status(),
       StatusCode::kInvalidArgument, "Invalid tuning point"},
      {"enabled, other point", c->IsBlockEnabled(other, "BlcTuning").status(), StatusCode::kInvalidArgument,
       "Invalid tuning point"},
      {"enabled, no provider", no_provider->IsBlockEnabled(common, "BlcTuning").status(),
       StatusCode::kFailedPrecondition, "Invalid provider"},
      {"enabled, bad name", c->IsBlockEnabled(common, "blc").status(), StatusCode::kFailedPrecondition,
       "Invalid block name blc"},
      {"updated, other point", c->IsTuningPointUpdated(other, common).status(), StatusCode::kInvalidArgument,
       "Invalid tuning point"},
      {"use case, other point", c->GetUseCaseValue(other).status(), StatusCode::kInvalidArgument,
       "Invalid tuning point"},
      {"metadata, other point", c->UpdateTuningMetadata(other, nullptr), StatusCode::kInternal,
       "response metadata is nullptr"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.what);
    EXPECT_EQ(tc.status.code(), tc.code);
    EXPECT_EQ(tc.status.message(), tc.message);
  }
  CameraMetadata md;
  // With real metadata the same foreign point gets as far as the type check.
  EXPECT_EQ(c->UpdateTuningMetadata(other, &md).message(), "Invalid tuning point");
}

// A steady scene with one block missing from the tuning: one error, then
// bundles of the other blocks without it, and the provider asked no more.
TEST_F(ControllerTest, AFailedFillFailsOnceThenStaysOutOfTheBundlesOfItsPoint) {
  platform::log::CaptureSink sink;
  auto c = Make();
  provider_->fail_block = "CcmTuning";
  const FlatHashSet<std::string_view> three = {"BlcTuning", "CcmTuning", "WbTuning"};
  auto point = Point(*c);
  auto first = c->Interpolate(point, three);
  // The request fails as a whole, although two of its three blocks were filled.
  EXPECT_EQ(first.status().message(), "fill failed: CcmTuning");
  EXPECT_EQ(provider_->fills, 3);  // the others were still tuned
  // The same point is asked for again, so the remembered failure applies: the block is left out,
  // the request succeeds and the fill count stays at 3.
  for (int frame = 0; frame < 3; ++frame) {
    auto later = c->Interpolate(point, three);
    ASSERT_TRUE(later.ok()) << later.status().ToString();
    EXPECT_NE((*later)->GetBlock("BlcTuning"), nullptr);
    EXPECT_NE((*later)->GetBlock("WbTuning"), nullptr);
    EXPECT_EQ((*later)->GetBlock("CcmTuning"), nullptr);  // never served as tuned
  }
  EXPECT_EQ(provider_->fills, 3);
  int said = 0;
  for (const std::string& text : sink.Texts()) {
    said += text.find("CcmTuning is left out of the bundles of this tuning point: fill failed: CcmTuning") !=
            std::string::npos;
  }
  // The notice is written once per failure, not once per frame, or a steady scene would fill the
  // log.
  EXPECT_EQ(said, 1);

  // A changed point tries the block again.
  provider_->fail_block.clear();
  // Coordinate 3 differs from the sample value, so the remembered failure no longer applies. The
  // provider has to be mended before this call, or the new attempt would fail as well.
  auto moved = c->Interpolate(Point(*c, SampleInfo(), SampleCoordinates(3.0f)), three);
  ASSERT_TRUE(moved.ok());
  EXPECT_NE((*moved)->GetBlock("CcmTuning"), nullptr);
}

TEST_F(ControllerTest, UseCaseMappingFallbacksAndTheirRateLimit) {
  auto c = Make();
  EXPECT_EQ(Metadata(*c, *Point(*c)), AsInts(SampleTuningUsecase()));
  EXPECT_EQ(*c->GetUseCaseValue(*Point(*c)), kestcam::FULL_16_9_1080P_30FPS);

  // With image size, frame rates and stream size all zero there is nothing left to derive a sensor
  // mode from.
  TuningInfo no_mode = SampleInfo();
  no_mode.sensor_mode_info.image_width = 0;
  no_mode.sensor_mode_info.image_height = 0;
  no_mode.sensor_mode_info.target_fps_max = 0;
  no_mode.sensor_mode_info.target_fps_min = 0;
  no_mode.stream_size = {0, 0};
  auto p = Point(*c, no_mode);
  // Asking for the use-case value reports the failure, whereas the metadata and the interpolation
  // below fall back to the product's default use case.
  EXPECT_EQ(c->GetUseCaseValue(*p).status().message(), "Cannot get a valid use case");
  // The fake clock stands still here, so these three updates and the interpolation after them may
  // add only one fallback line between them.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Metadata(*c, *p), AsInts(GetDefaultTuningUsecase(kProduct)));
  auto bundle = c->Interpolate(p, {"BlcTuning"});
  ASSERT_TRUE(bundle.ok());
  EXPECT_FLOAT_EQ(Blc(**bundle).dynamic_param().offsets_r(0), 10);  // the default use case's trees
  EXPECT_EQ(Count("INVALID_SENSOR_MODE. Using default"), 1);
  // Four seconds after the first line the fallback is still silent. The further second makes five
  // and lets the second line through.
  clock_.Advance(Seconds(4));
  Metadata(*c, *p);
  EXPECT_EQ(Count("INVALID_SENSOR_MODE. Using default"), 1);
  clock_.Advance(Seconds(1));
  Metadata(*c, *p);
  EXPECT_EQ(Count("INVALID_SENSOR_MODE. Using default"), 2);
  EXPECT_TRUE(sink_.Contains("ispture/common_tuning_controller:124 INVALID_SENSOR_MODE. Using default"));
}

TEST_F(ControllerTest, PropertiesAreReadOnceAtConstruction) {
  // The controller is built while the value is "10", and the later "1" has no effect: both points
  // below still carry VIDEO_RECORDING.
  platform::properties::Set("vendor.camera.debug.force_isp_tuning_camera_usecase", "10");
  auto forced = Make();
  platform::properties::Set("vendor.camera.debug.force_isp_tuning_camera_usecase", "1");
  for (int64_t frame : {1, 2}) {
    auto p = Point(*forced, SampleInfo(), SampleCoordinates(), frame);
    EXPECT_EQ(static_cast<const CommonTuningPoint&>(*p).camera_usecase_override_, kestcam::VIDEO_RECORDING);
    // Only the third value is forced. Sensor 7 and the sensor mode are still derived from the
    // sample inputs.
    EXPECT_EQ(Metadata(*forced, *p), (std::vector<int>{7, kestcam::FULL_16_9_1080P_30FPS, 10}));
  }
  EXPECT_TRUE(sink_.Contains("Overriding isp tuning CameraUsecase due to debug flag.\nOriginal CameraUsecase: "
                             "VIDEO_RECORDING\nNew CameraUsecase VIDEO_RECORDING"));
  // Clears the forced use case, so the next controller is built with the bring-up flag alone.
  platform::properties::Reset();

  platform::properties::Set("vendor.camera.debug.enable_sensor_bringup_tuning", "true");
  auto bringup = Make();
  platform::properties::Reset();
  auto p = Point(*bringup);
  EXPECT_TRUE(static_cast<const CommonTuningPoint&>(*p).use_sensor_bringup_tuning_);
  // The flag travels with the point and makes the controller report the default use case, although
  // the sample inputs would map to a real one.
  EXPECT_EQ(Metadata(*bringup, *p), AsInts(GetDefaultTuningUsecase(kProduct)));
  // The point is made by one controller and resolved by another, since a point carries all its
  // inputs itself. Both were built after the reset and ignore the earlier flag.
  EXPECT_EQ(Metadata(*Make(), *Point(*Make())), AsInts(SampleTuningUsecase()));
}

TEST_F(ControllerTest, IsBlockEnabledAppliesTheBypassMaskOnlyForAHeldUseCase) {
  auto c = Make();
  TuningInfo bypassed = SampleInfo();
  bypassed.sub_block_bypass_mask = 1u << 24;  // SensorGammaTuning
  EXPECT_EQ(*c->IsBlockEnabled(*Point(*c), "SensorGammaTuning"), true);
  // The mask holds one bit per block, so bit 24 turns off this block and leaves BlcTuning on in
  // the next check.
  EXPECT_EQ(*c->IsBlockEnabled(*Point(*c, bypassed), "SensorGammaTuning"), false);
  EXPECT_EQ(*c->IsBlockEnabled(*Point(*c, bypassed), "BlcTuning"), true);
  EXPECT_FALSE(sink_.Contains("Cannot find tuning use case"));

  // The telephoto module's use case is not in the folder: the default one
  // answers, and the bypass mask plays no part.
  TuningInfo tele = bypassed;
  // The copy keeps the bypass bit, so the answer true below shows that the mask is not consulted
  // for a use case the provider does not hold.
  tele.sensor_module_spec.lens_type = cadmo_api::LensType::kTele;
  EXPECT_EQ(*c->IsBlockEnabled(*Point(*c, tele), "SensorGammaTuning"), true);
  EXPECT_EQ(*c->IsBlockEnabled(*Point(*c, tele), "SensorGammaTuning"), true);
  // Two queries at the same fake time give one line, as this message is rate limited too.
  EXPECT_EQ(Count("Cannot find tuning use case: sensor 9, FULL_16_9_1080P_30FPS, VIDEO_RECORDING. Using default "
                  "tuning for IsSubBlockEnabled()."),
            1);
}

TEST_F(ControllerTest, UpdatedPointsAndMetadataErrors) {
  auto c = Make();
  auto a = Point(*c);
  // Frame 99 against frame 1 with equal inputs is not an update.
  EXPECT_FALSE(*c->IsTuningPointUpdated(*a, *Point(*c, SampleInfo(), SampleCoordinates(), 99)));
  EXPECT_TRUE(*c->IsTuningPointUpdated(*a, *Point(*c, SampleInfo(), SampleCoordinates(2))));
  TuningInfo other_gain = SampleInfo();
  other_gain.sensor_mode_info.max_analog_gain = 16;
  EXPECT_TRUE(*c->IsTuningPointUpdated(*a, *Point(*c, other_gain)));
  TuningInfo other_mask = SampleInfo();
  // The mask is left out of the comparison, so a changed mask alone does not report an update.
  // IsBlockEnabled answers from the mask of the point it is given.
  other_mask.sub_block_bypass_mask = 1;
  EXPECT_FALSE(*c->IsTuningPointUpdated(*a, *Point(*c, other_mask)));

  CameraMetadata md;
  // A write that the container refuses must reach the caller as an error and not be swallowed.
  md.RefuseTagForTesting(kTuningUseCaseTag);
  EXPECT_FALSE(c->UpdateTuningMetadata(*a, &md).ok());
  EXPECT_EQ(c->UpdateTuningMetadata(*a, nullptr).message(), "response metadata is nullptr");
}

// ---- Signalling thread ----

// Records the order in which the thread takes the points' fences.
class RecordingPoint : public CommonTuningPoint {
 public:
  RecordingPoint(const CommonTuningPoint& base, std::vector<int64_t>* order, std::mutex* mutex, bool fenceless = false)
      : CommonTuningPoint(base), order_(order), mutex_(mutex), fenceless_(fenceless) {
    // Copying the base point shares its fence, so each recording point gets its own. Otherwise
    // signalling the original would also mark this one.
    fence_ = std::make_shared<SoftwareFence>();
  }
  // The thread calls this when it handles a point, so the call itself is the record. A fenceless
  // point is recorded too and then returns null, which shows that the thread reached it.
  SoftwareFence* GetFence() const override {
    std::lock_guard<std::mutex> lock(*mutex_);
    order_->push_back(frame_number_);
    return fenceless_ ? nullptr : fence_.get();
  }
  // Reads the fence directly, since going through GetFence() would add an entry to the order being
  // checked.
  bool Signalled() const { return fence_->IsSignalled(); }

 private:
  // The list and its mutex belong to the fixture. The mutex is needed because the signalling
  // thread appends while the test body may read.
  std::vector<int64_t>* order_;
  std::mutex* mutex_;
  bool fenceless_;
};

class SignalTest : public ControllerTest {
 protected:
  std::shared_ptr<RecordingPoint> Recording(const Controller& c, int64_t frame, bool fenceless = false) {
    auto p = Point(c, SampleInfo(), SampleCoordinates(), frame);
    return std::make_shared<RecordingPoint>(static_cast<const CommonTuningPoint&>(*p), &order_, &mutex_, fenceless);
  }
  // Returns a copy made under the lock, so the caller can compare it while the thread is still
  // appending.
  std::vector<int64_t> Order() {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_;
  }
  // Kernel ids of this process's threads named "TuningSig".
  static std::vector<std::string> SignalThreads() {
    std::vector<std::string> ids;
    // Linux lists each thread of the process as a directory here, with its name in `comm`. If a
    // thread ends between listing and opening, the name stays empty and the entry is passed over.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name == "TuningSig") ids.push_back(task.path().filename().string());
    }
    return ids;
  }
  std::mutex mutex_;
  std::vector<int64_t> order_;
};

// An upper bound only: the waits return as soon as the fence is signalled, so a long limit does
// not slow down a passing run.
const Duration kLongWait = Seconds(30);

TEST_F(SignalTest, ACloseSignalsEveryReportedPointInOrder) {
  auto c = Make();
  c->NotifyCaptureSessionOpen();
  std::vector<std::shared_ptr<RecordingPoint>> points;
  for (int64_t f : {11, 12, 13}) {
    points.push_back(Recording(*c, f));
    EXPECT_TRUE(c->SignalProducedTuningPoint(points.back()).ok());
  }
  // Closing the last session works off the points already queued and ends the thread before it
  // returns. That is why the checks below need no waiting.
  c->NotifyCaptureSessionClose();
  for (const auto& p : points) EXPECT_TRUE(p->Signalled());
  EXPECT_EQ(Order(), (std::vector<int64_t>{11, 12, 13}));
  EXPECT_TRUE(SignalThreads().empty());
}

TEST_F(SignalTest, APointReportedWithoutSessionIsDropped) {
  auto c = Make();
  auto p = Point(*c);
  // The report itself succeeds without a session. The point is simply not queued, so its fence
  // stays unsignalled and the wait times out.
  EXPECT_TRUE(c->SignalProducedTuningPoint(p).ok());
  EXPECT_EQ(p->WaitForDone(Milliseconds(20)).code(), StatusCode::kDeadlineExceeded);
  EXPECT_TRUE(Order().empty());
}

TEST_F(SignalTest, SessionsAreCountedAndAFreshThreadServesANewSession) {
  auto c = Make();
  // Two opens and one close leave one session, so the thread must keep running.
  c->NotifyCaptureSessionOpen();
  c->NotifyCaptureSessionOpen();
  c->NotifyCaptureSessionClose();
  auto during = Point(*c);
  c->SignalProducedTuningPoint(during).IgnoreError();
  EXPECT_TRUE(during->WaitForDone(kLongWait).ok());  // the thread still runs
  const std::vector<std::string> first_thread = SignalThreads();
  // The second open did not start a second thread.
  ASSERT_EQ(first_thread.size(), 1u);
  // The count reaches zero here, so the thread ends, and the point reported next has nobody to
  // signal it.
  c->NotifyCaptureSessionClose();

  auto between = Point(*c);
  c->SignalProducedTuningPoint(between).IgnoreError();
  c->NotifyCaptureSessionOpen();
  auto after = Point(*c);
  c->SignalProducedTuningPoint(after).IgnoreError();
  EXPECT_TRUE(after->WaitForDone(kLongWait).ok());
  // The kernel ids differ, so the new session runs on a new thread and not on the old one kept
  // waiting.
  EXPECT_NE(SignalThreads(), first_thread);
  c->NotifyCaptureSessionClose();
  // Checked after the second session has closed: had the point been kept for the next session, it
  // would have been signalled by now.
  EXPECT_EQ(between->WaitForDone(Milliseconds(1)).code(), StatusCode::kDeadlineExceeded);
}

TEST_F(SignalTest, APointWithoutFenceIsSkipped) {
  auto c = Make();
  c->NotifyCaptureSessionOpen();
  auto fenceless = Recording(*c, 1, true);
  auto next = Recording(*c, 2);
  c->SignalProducedTuningPoint(fenceless).IgnoreError();
  c->SignalProducedTuningPoint(next).IgnoreError();
  // A null point is accepted as well and leaves no entry in the order.
  c->SignalProducedTuningPoint(nullptr).IgnoreError();
  c->NotifyCaptureSessionClose();
  // The fence exists inside the test point but was never handed out, so it must still be
  // unsignalled. The point after it is served as usual.
  EXPECT_FALSE(fenceless->Signalled());
  EXPECT_TRUE(next->Signalled());
  EXPECT_EQ(Order(), (std::vector<int64_t>{1, 2}));
}

TEST_F(SignalTest, TheThreadIsNamedAndNicedOrSaysWhyNot) {
  auto c = Make();
  c->NotifyCaptureSessionOpen();
  auto p = Point(*c);
  c->SignalProducedTuningPoint(p).IgnoreError();
  ASSERT_TRUE(p->WaitForDone(kLongWait).ok());  // the thread has set itself up
  const std::vector<std::string> ids = SignalThreads();
  ASSERT_EQ(ids.size(), 1u);
  std::ifstream stat("/proc/self/task/" + ids[0] + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the parenthesised name: state is field 3, nice field 19.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  // The text starts after the closing parenthesis and a space, so index 0 is field 3 and nice,
  // field 19, is at index 19 - 3 = 16. Searching for the last parenthesis copes with a thread name
  // that contains one.
  std::vector<std::string> fields((std::istream_iterator<std::string>(rest)), std::istream_iterator<std::string>());
  ASSERT_GT(fields.size(), 16u);
  // Linux lets a process raise its priority only with the right privilege, so the test accepts
  // either the new nice value or the log line that explains the refusal.
  const bool niced = fields[16] == "-10";
  EXPECT_TRUE(niced || sink_.Contains("ispture/common_tuning_controller:447 Couldn't nice -10 the thread: "))
      << "nice " << fields[16];
  EXPECT_FALSE(sink_.Contains("Couldn't set scheduler parameters"));
  c->NotifyCaptureSessionClose();
}

TEST_F(SignalTest, AnUnpairedCloseIsIgnored) {
  auto c = Make();
  // If this close lowered the count to -1, the open below would only bring it back to 0 and no
  // thread would start. The wait further down would then time out.
  c->NotifyCaptureSessionClose();
  EXPECT_TRUE(sink_.Contains("NotifyCaptureSessionClose without an open capture session"));
  c->NotifyCaptureSessionOpen();
  auto p = Point(*c);
  c->SignalProducedTuningPoint(p).IgnoreError();
  EXPECT_TRUE(p->WaitForDone(kLongWait).ok());
  c->NotifyCaptureSessionClose();
  EXPECT_TRUE(SignalThreads().empty());
}

TEST_F(SignalTest, ConcurrentRequestsReportsAndSessions) {
  auto c = Make();
  FlatHashSet<std::string_view> all;
  for (auto n : AllNames()) all.insert(n);
  // Worker threads only count failures, and the result is checked after the joins.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        // The coordinate is 1.5 for i = 0, 3, 6 and so on, and 6 otherwise, so the threads keep
        // replacing each other's cached blocks. Frame numbers do not overlap: thread 3 uses 300 to
        // 319.
        auto p = Point(*c, SampleInfo(), SampleCoordinates(i % 3 == 0 ? 1.5f : 6.f), t * 100 + i);
        if (!c->Interpolate(p, all).ok()) ++failures;
        c->SignalProducedTuningPoint(p).IgnoreError();
      }
    });
  }
  // Sessions come and go while points are reported, so a report may be queued or dropped. For that
  // reason no fence is checked here, only that requests succeed.
  threads.emplace_back([&] {
    for (int i = 0; i < 10; ++i) {
      c->NotifyCaptureSessionOpen();
      c->NotifyCaptureSessionClose();
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  // Each open was followed by its close on the same thread, so the count ends at zero and no
  // signalling thread may be left.
  EXPECT_TRUE(SignalThreads().empty());
}

}  // namespace
}  // namespace cadmo
