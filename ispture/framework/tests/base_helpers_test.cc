// Base helpers: map look-ups, fence waits, metadata updates, tag names, validated
// regions of interest and the per-site log rate limit.
#include "ispture/framework/base_helpers.h"

#include <gtest/gtest.h>

#include "ispture/framework/metadata_tags.h"
#include "ispture/framework/rate_limit.h"

namespace cadmo {
namespace {

// A hit is read through the StatusOr, and a miss comes back as kNotFound with the key printed as a
// number, so a caller can tell from the message which key was asked for.
TEST(MapGetStatusOr, FindsOrAnswersNotFoundWithTheKey) {
  FlatHashMap<camera_metadata_tag, std::string> tags = {{static_cast<camera_metadata_tag>(3), "three"}};
  EXPECT_EQ(*MapGetStatusOr(static_cast<camera_metadata_tag>(3), tags), "three");
  auto missing = MapGetStatusOr(static_cast<camera_metadata_tag>(7), tags);
  EXPECT_EQ(missing.status().code(), StatusCode::kNotFound);
  EXPECT_EQ(missing.status().message(), "key: 7 not found in map");

  // The empty map takes the same not-found path. The key 0x80000000 is one past the largest signed
  // 32-bit value, and the message shows it as -2147483648, so section keys are printed as signed
  // integers.
  FlatHashMap<camera_metadata_section, std::string> sections;
  EXPECT_EQ(MapGetStatusOr(static_cast<camera_metadata_section>(0x80000000u), sections).status().message(),
            "key: -2147483648 not found in map");
}

TEST(FenceLikeWaitForOk, NullBufferTimeOutAndFinalStatus) {
  // A null fence counts as already done, so a caller with no buffer to wait for gets OK.
  EXPECT_TRUE(FenceLikeWaitForOk(nullptr, Seconds(5)).ok());
  // Nothing has completed this object yet, so the 20 ms limit must run out, and the message
  // repeats the limit that was passed in.
  cadmo_api::CommonPixelGridStatistics stats;
  const Status timed_out = FenceLikeWaitForOk(&stats, Milliseconds(20));
  EXPECT_EQ(timed_out.code(), StatusCode::kDeadlineExceeded);
  EXPECT_EQ(timed_out.message(), "timed out waiting for fence with a timeout duration: 20ms");
  // Once the object is complete, the wait hands back its own final status, here an error. The
  // earlier time-out does not spoil a later wait on the same object.
  stats.Complete(InternalError("buffer error"));
  EXPECT_EQ(FenceLikeWaitForOk(&stats, Seconds(5)), InternalError("buffer error"));
}

TEST(UpdateMetadata, WritesCopiesAndReportsFailures) {
  const int values[] = {14, 1, 1};
  const Status null_md = UpdateMetadata(kTuningUseCaseTag, values, nullptr);
  EXPECT_EQ(null_md, InvalidArgumentError("metadata is nullptr!"));

  CameraMetadata md;
  ASSERT_TRUE(UpdateMetadata(kTuningUseCaseTag, values, &md).ok());
  EXPECT_EQ(*md.FindInt(kTuningUseCaseTag), (std::vector<int>{14, 1, 1}));
  // An empty value list is a valid update and does not count as a failed write.
  EXPECT_TRUE(UpdateMetadata(5, {}, &md).ok());

  // Refusing the tag makes the container reject the write, which is how the failure path is
  // reached. A known tag is reported by name, an unknown one in hex, so 9 becomes 0x9.
  md.RefuseTagForTesting(kTuningUseCaseTag);
  EXPECT_EQ(UpdateMetadata(kTuningUseCaseTag, values, &md),
            InternalError("Update metadata for tuningUseCase failed!"));
  md.RefuseTagForTesting(9);
  EXPECT_EQ(UpdateMetadata(9, values, &md),
            InternalError("Update metadata for Unrecognized tag: 0x9 failed!"));
}

TEST(MetadataTagToStringSafe, NamesTheVendorTagAndNeverFails) {
  EXPECT_EQ(MetadataTagToStringSafe(0x830000AE), "tuningUseCase");
  EXPECT_EQ(MetadataTagToStringSafe(12), "Unrecognized tag: 0xc");
}

TEST(ValidatedRegions, ServiceDataOutsideTheImageIsRefusedNotFatal) {
  // The margins are passed as left, top, right, bottom. The right edge is 100 - 20 = 80 and the
  // bottom edge 80 - 15 = 65.
  auto ok = MakeRoiFromImageSizeAndMargins({100, 80}, 10, 5, 20, 15);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->crop_rect(), GenericRect<int>::FromLtrb(10, 5, 80, 65));
  // The first two cases leave nothing of the image: 50 + 50 uses up the width of 100, and 40 + 40
  // the height of 80. The third has a negative margin.
  for (auto [l, t, r, b] : {std::tuple{50, 0, 50, 0}, {0, 40, 0, 40}, {-1, 0, 0, 0}}) {
    auto refused = MakeRoiFromImageSizeAndMargins({100, 80}, l, t, r, b);
    EXPECT_EQ(refused.status().code(), StatusCode::kInvalidArgument) << l << " " << t;
  }
  // Only the horizontal edges stick out, so left goes from -10 to 0 and right from 150 to 100,
  // while 20 and 60 stay.
  auto clipped = MakeRoiFromIntersection({100, 80}, GenericRect<int>::FromLtrb(-10, 20, 150, 60));
  ASSERT_TRUE(clipped.ok());
  EXPECT_EQ(clipped->crop_rect(), GenericRect<int>::FromLtrb(0, 20, 100, 60));
  // The left edge 120 lies beyond the width of 100, so nothing is left after clipping. The message
  // quotes the rectangle as it was passed in, not a clipped one.
  auto outside = MakeRoiFromIntersection({100, 80}, GenericRect<int>::FromLtrb(120, 0, 150, 10));
  EXPECT_EQ(outside.status().message(),
            "Crop rect does not intersect the image, cannot create RegionOfInterest. Image size: "
            "{width: 100, height: 80}, crop rect: {left: 120, top: 0, right: 150, bottom: 10}");
}

TEST(LogRateLimiter, OneLinePerIntervalOnTheFakeClock) {
  testing::FakeClock clock(FromUnixSeconds(1000));
  LogRateLimiter limiter(5);
  EXPECT_TRUE(limiter.ShouldLog());  // the first occurrence always passes
  EXPECT_FALSE(limiter.ShouldLog());
  clock.Advance(Seconds(4));
  EXPECT_FALSE(limiter.ShouldLog());
  // This makes exactly 5 seconds since the line that passed, and that is enough. The refusal at 4
  // seconds did not restart the interval.
  clock.Advance(Seconds(1));
  EXPECT_TRUE(limiter.ShouldLog());
  EXPECT_FALSE(limiter.ShouldLog());
}

TEST(LogRateLimiter, AClockSetBackWritesAtOnceAndCountsFromThere) {
  testing::FakeClock clock(FromUnixSeconds(50'000));
  LogRateLimiter limiter(5);
  EXPECT_TRUE(limiter.ShouldLog());
  // Elapsed time is now -10,000 seconds. Without special handling the limiter would stay silent
  // until the clock passed 50,005 again.
  clock.Set(FromUnixSeconds(40'000));  // set back by hours
  EXPECT_TRUE(limiter.ShouldLog());
  EXPECT_FALSE(limiter.ShouldLog());
  // The interval now runs from 40,000: a call at 40,004 is still refused and one at 40,005 passes.
  clock.Advance(Seconds(4));
  EXPECT_FALSE(limiter.ShouldLog());
  clock.Advance(Seconds(1));
  EXPECT_TRUE(limiter.ShouldLog());
}

}  // namespace
}  // namespace cadmo
