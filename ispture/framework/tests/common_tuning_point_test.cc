// Tuning points: the standard-range form, fences and coordinate equality.
#include "ispture/framework/common_tuning_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cadmo {
namespace {

// The colour space {6, 7, 2} shares no value with the standard form's {1, 3, 1}, so a conversion
// that misses it is noticed.
UseCase HdrUseCase() {
  return UseCase(3, true, false, true, true, cadmo_api::ColorSpace{6, 7, 2}, 2, 5);
}

// The bring-up flag, the overrides and frame number 77 are all set, so the tests can tell a value
// that was copied from one that was put back to its default.
std::shared_ptr<CommonTuningPoint> MakePoint(const UseCase& use_case) {
  TuningInfo info;
  info.stream_size = {1920, 1080};
  TuningCoordinates coords;
  coords.real_gain = 4;
  coords.staggered_hdr_ratio = 2.5f;
  return std::make_shared<CommonTuningPoint>(use_case, info, coords, true, 22,
                                             kestcam::FULL_16_9_1080P_30FPS, kestcam::VIDEO_RECORDING,
                                             77);
}

TEST(MakeSdrTuningPoint, AStandardPointYieldsItself) {
  auto point = MakePoint(UseCase());
  // The count is taken before the call. If the result shares ownership with `point`, it rises by
  // exactly one. A second shared_ptr built from the raw pointer would leave it unchanged and later
  // delete the point twice.
  const long owners = point.use_count();
  auto sdr = point->MakeSdrTuningPoint();
  ASSERT_TRUE(sdr.ok());
  EXPECT_EQ(sdr->get(), point.get());
  EXPECT_EQ(point.use_count(), owners + 1);
}

TEST(MakeSdrTuningPoint, AnHdrPointYieldsAFreshStandardPoint) {
  auto point = MakePoint(HdrUseCase());
  auto result = point->MakeSdrTuningPoint();
  ASSERT_TRUE(result.ok());
  // The result is typed as the base class, and the fields checked below exist only on the common
  // point.
  auto* sdr = dynamic_cast<CommonTuningPoint*>(result->get());
  ASSERT_NE(sdr, nullptr);
  EXPECT_NE(sdr, point.get());
  // Dynamic range, colour space and face authentication are reset to standard values, while stream
  // mode, torch, night mode and client kind carry over.
  EXPECT_EQ(sdr->use_case_.dynamic_range_profile, 1);
  EXPECT_EQ(sdr->use_case_.color_space, (cadmo_api::ColorSpace{1, 3, 1}));
  EXPECT_EQ(sdr->use_case_.face_auth_session_type, 0);
  EXPECT_EQ(sdr->use_case_.stream_mode, 3);
  EXPECT_TRUE(sdr->use_case_.torch_on && sdr->use_case_.night_mode && sdr->use_case_.first_party_client);
  EXPECT_EQ(sdr->tuning_info_.stream_size, (GenericSize<int>{1920, 1080}));
  EXPECT_EQ(sdr->coordinates_, point->coordinates_);
  EXPECT_TRUE(sdr->use_sensor_bringup_tuning_);
  // The overrides are dropped and the frame number goes from 77 to 0, but the bring-up flag
  // checked above is kept.
  EXPECT_EQ(sdr->camera_sensor_override_, 0u);
  EXPECT_EQ(sdr->sensor_mode_override_, kestcam::INVALID_SENSOR_MODE);
  EXPECT_EQ(sdr->camera_usecase_override_, kestcam::INVALID_CAMERA_USECASE);
  EXPECT_EQ(sdr->frame_number_, 0);
  EXPECT_NE(sdr->GetFence(), point->GetFence());
  EXPECT_FLOAT_EQ(sdr->GetStaggeredHdrRatio(), 2.5f);

  // Signalling one releases only its own waiters.
  ASSERT_TRUE(point->GetFence()->Signal(OkStatus()).ok());
  EXPECT_TRUE(point->WaitForDone(Milliseconds(0)).ok());
  // The HDR point's fence is already signalled, so a shared fence would make this wait succeed.
  EXPECT_EQ(sdr->WaitForDone(Milliseconds(10)).code(), StatusCode::kDeadlineExceeded);
}

TEST(MakeSdrTuningPoint, AnUnownedPointYieldsASharedCopyInsteadOfThrowing) {
  auto owned = MakePoint(UseCase());
  // No shared_ptr owns an object on the stack, so it cannot hand out a shared pointer to itself;
  // shared_from_this() would throw std::bad_weak_ptr.
  const CommonTuningPoint cache_copy(*owned);  // as the controller's block cache keeps it
  auto result = cache_copy.MakeSdrTuningPoint();
  ASSERT_TRUE(result.ok());
  ASSERT_NE(*result, nullptr);
  EXPECT_NE(result->get(), &cache_copy);
  auto* copy = dynamic_cast<CommonTuningPoint*>(result->get());
  // The frame number survives, unlike in the HDR conversion, because this is a plain copy of a
  // point that is already standard.
  EXPECT_EQ(copy->frame_number_, 77);
  EXPECT_EQ(copy->coordinates_, owned->coordinates_);
}

TEST(TuningPoint, ACopySharesTheFenceAndTheShortConstructorHasNoOverrides) {
  auto point = MakePoint(UseCase());
  CommonTuningPoint copy(*point);
  // Copies share one fence, so signalling either of them releases those who wait on the other.
  EXPECT_EQ(copy.GetFence(), point->GetFence());
  ASSERT_TRUE(point->GetFence()->Signal(OkStatus()).ok());
  EXPECT_TRUE(copy.WaitForDone(Milliseconds(0)).ok());

  CommonTuningPoint plain(UseCase(), TuningInfo(), TuningCoordinates(), false);
  EXPECT_EQ(plain.frame_number_, 0);
  EXPECT_EQ(plain.camera_sensor_override_, 0u);
  // Even the short constructor creates an unsignalled fence: the wait times out instead of
  // returning at once.
  EXPECT_EQ(plain.WaitForDone(Milliseconds(5)).code(), StatusCode::kDeadlineExceeded);
}

TEST(TuningCoordinates, EqualityIsMemberByMemberByValue) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TuningCoordinates base;
  base.cct = 5000;
  struct Case {
    const char* what;
    // Lambdas without captures convert to a plain function pointer, so the table needs no
    // std::function.
    void (*change)(TuningCoordinates&);
    bool equal;
  };
  // Changing the frame count and the last member shows that both are compared. Minus zero and plus
  // zero have different bytes but equal values, so a bytewise comparison would fail the last case.
  const Case cases[] = {
      {"identical", [](TuningCoordinates&) {}, true},
      {"frame count differs", [](TuningCoordinates& c) { c.frame_count = 1; }, false},
      {"last member differs", [](TuningCoordinates& c) { c.staggered_hdr_ratio = 1; }, false},
      {"minus zero equals plus zero", [](TuningCoordinates& c) { c.bv = -0.0f; }, true},
  };
  for (const auto& c : cases) {
    TuningCoordinates other = base;
    c.change(other);
    EXPECT_EQ(base == other, c.equal) << c.what;
  }
  TuningCoordinates a = base, b = base;
  // NaN is not equal to itself, so two points with the same NaN coordinate count as different. A
  // cache that compares coordinates this way would refill for them each time.
  a.bv = b.bv = nan;
  EXPECT_FALSE(a == b);
}

}  // namespace
}  // namespace cadmo
