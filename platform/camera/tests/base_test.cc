// The camera base library stand-in: statuses and builders, contract checks with
// their exact texts, geometry, the fixed-point codec, time, paths, properties,
// fences and metadata entries.
#include <gtest/gtest.h>

#include <thread>

#include "cadmo/camera_metadata.h"
#include "cadmo/camera_types.h"
#include "cadmo/fixed_point_codec.h"
#include "cadmo/geometry.h"
#include "cadmo/path.h"
#include "cadmo/status.h"
#include "cadmo/str_cat.h"
#include "cadmo/system_properties.h"
#include "cadmo/time.h"
#include "platform/log/log.h"
#include "platform/properties/properties.h"
#include "platform/device/testing/scoped_device_root.h"

namespace cadmo {
namespace {

TEST(StatusBuilder, AnOkBuilderCollectsNothing) {
  StatusBuilder b(OkStatus(), {1, "x"});
  // The duration overload forwards to the text overload, so both appends meet the same early
  // return for an OK status.
  b << "text" << Seconds(1);
  EXPECT_FALSE(b.has_rep());
  EXPECT_TRUE(static_cast<Status>(b).ok());
}

TEST(StatusBuilder, ABuilderWithoutTextGivesTheFactorysStatus) {
  const Status s = NotFoundErrorBuilder({56, "cadmo/utils/map_helpers"});
  EXPECT_EQ(s.code(), StatusCode::kNotFound);
  EXPECT_EQ(s.message(), "");
}

TEST(StatusBuilder, AppendsTextDurationsAndStatusesAndKeepsItsLocation) {
  StatusBuilder b = DeadlineExceededErrorBuilder({192, "cadmo/api/thread/fence"});
  b << "waited " << Seconds(5) << " after " << InvalidArgumentError("bad");
  EXPECT_EQ(b.location().line, 192u);
  EXPECT_STREQ(b.location().file_name, "cadmo/api/thread/fence");
  const Status first = b;  // the builder is still needed: it keeps its text
  // The rvalue conversion gives the builder up, so it comes after the last use of `b` as an
  // lvalue.
  const Status second = std::move(b);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first.code(), StatusCode::kDeadlineExceeded);
  // The factory's message is empty, so no "; " precedes the text. The nested status is added
  // through ToString(), which supplies its code name.
  EXPECT_EQ(first.message(), "waited 5s after INVALID_ARGUMENT: bad");
}

// An OK status brings no value, so converting it yields an internal error. Otherwise ok() could be
// true with nothing to dereference.
TEST(StatusOr, AnOkStatusNeverMakesASuccessfulEmptyResult) {
  StatusOr<int> r = OkStatus();
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status().code(), StatusCode::kInternal);
  StatusOr<int> v = 3;
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(*v, 3);
}

// An error returns early from the macro; an OK status falls through to the second return, whose
// distinct message shows that the macro let it pass.
Status PassThrough(const Status& s) {
  CADMO_RETURN_IF_ERROR(s, 10, "ispture/x");
  return InternalError("not reached for errors");
}

TEST(StatusMacros, APropagatedErrorIsUnchanged) {
  const Status e = InvalidArgumentError("out_dynamic_msg is nullptr.");
  EXPECT_EQ(PassThrough(e), e);
  EXPECT_EQ(PassThrough(OkStatus()).message(), "not reached for errors");
}

// The float 30 prints without a decimal point, and a third is cut to six digits.
TEST(StrCat, IntegersInDecimalRealsWithSixSignificantDigits) {
  EXPECT_EQ(StrCat("SENSOR", 7u, ",", 30.0f, ",", 1.0f / 3), "SENSOR7,30,0.333333");
}

// `text` is a regular expression, which is why parentheses and plus signs are escaped. It may
// match anywhere in the dying process's error output, so some cases leave out the start of the
// file path.
struct CheckCase {
  const char* what;
  std::function<void()> run;
  const char* text;
};

TEST(ContractChecksDeathTest, DiagnosticsHaveTheirExactTexts) {
  // Several cases sit right on a limit: margins of 40 + 40 equal the image height of 80 where the
  // sum must be smaller, and a crop starting at x = 100 misses an image 100 wide. QCodec(32, 32)
  // needs 32 + 32 + 1 = 65 bits, one more than a 64-bit word holds.
  const CheckCase cases[] = {
      {"margins wider than the image",
       [] { GenericRoi<int>::FromImageSizeAndMargins({10, 10}, 5, 0, 7, 0); },
       "cadmo/api/math/geometry:324 Check failed: margin_left \\+ margin_right < image_size.width "
       "\\(margin_left \\+ margin_right=12, image_size.width=10\\) "},
      {"margins as high as the image",
       [] { GenericRoi<int>::FromImageSizeAndMargins({100, 80}, 0, 40, 0, 40); },
       "geometry:325 Check failed: margin_top \\+ margin_bottom < image_size.height"},
      {"a crop left of the image", [] { GenericRoi<int>({10, 10}, GenericRect<int>::FromLtrb(-1, 0, 5, 5)); },
       "geometry:308 Check failed: crop_rect_.left\\(\\) >= 0 \\(crop_rect_.left\\(\\)=-1, 0=0\\) "},
      {"a crop below the image", [] { GenericRoi<int>({10, 10}, GenericRect<int>::FromLtrb(0, 0, 5, 11)); },
       "geometry:311 Check failed: crop_rect_.bottom\\(\\) <= image_size_.height"},
      {"a crop right of the image",
       [] { GenericRoi<int>::FromIntersection({100, 80}, GenericRect<int>::FromLtrb(100, 0, 120, 10)); },
       "geometry:337 Check failed: crop_rect.left\\(\\) < image_size.width \\(crop_rect.left\\(\\)=100, "
       "image_size.width=100\\) "},
      {"a crop above the image",
       [] { GenericRoi<int>::FromIntersection({100, 80}, GenericRect<int>::FromLtrb(0, -20, 10, 0)); },
       "geometry:340 Check failed: crop_rect.bottom\\(\\) > 0"},
      {"a codec of 65 bits", [] { QCodec(32, 32); },
       "cadmo/api/math/fixed_point_codec:99 Check failed: m_ \\+ n_ \\+ 1 <= 64 \\(m_ \\+ n_ \\+ 1=65, 64=64\\) "},
      {"a codec of negative fraction bits", [] { QCodec(1, -1); },
       "fixed_point_codec:98 Check failed: n_ >= 0 \\(n_=-1, 0=0\\) "},
  };
  for (const auto& c : cases) {
    // Names the case in a failure report, as all cases share the one assertion below.
    SCOPED_TRACE(c.what);
    // The statement runs in a child process, so the loop goes on after each expected death.
    EXPECT_DEATH(c.run(), c.text);
  }
}

TEST(Geometry, RegionsFromMarginsAndIntersections) {
  // Margins are given as left, top, right, bottom; the crop's right edge is 100 - 20 = 80 and its
  // bottom edge 80 - 15 = 65.
  auto roi = GenericRoi<int>::FromImageSizeAndMargins({100, 80}, 10, 5, 20, 15);
  EXPECT_EQ(roi.crop_rect(), GenericRect<int>::FromLtrb(10, 5, 80, 65));
  // The left edge of -10 is raised to 0 and the right edge of 150 lowered to 100; top and bottom
  // already lie inside the image.
  auto clipped = GenericRoi<int>::FromIntersection({100, 80}, GenericRect<int>::FromLtrb(-10, 20, 150, 60));
  std::ostringstream os;
  os << clipped.crop_rect() << " " << GenericSize<int>{4032, 3024};
  EXPECT_EQ(os.str(), "{left: 0, top: 20, right: 100, bottom: 60} {width: 4032, height: 3024}");
  // Corners are normalised.
  EXPECT_EQ(GenericRect<int>({5, 6}, {1, 2}), GenericRect<int>::FromLtrb(1, 2, 5, 6));
}

TEST(QCodec, EdgeFormatsAndEncoding) {
  // With 10 fraction bits, 1.5 becomes 1.5 x 1024 = 1536.
  EXPECT_EQ(QCodec(3, 10).Encode(1.5), 1536u);
  // The widest format allowed: 31 + 32 + 1 = 64 bits.
  EXPECT_EQ(QCodec(31, 32).m(), 31);
  // Unclamped, 2.0 x 16 would be 32, beyond the largest 4-bit value.
  EXPECT_EQ(QCodec(0, 4).Encode(2.0), 15u);  // held to the 4 magnitude bits
  // Negative input is held at 0 and does not wrap to a large unsigned code.
  EXPECT_EQ(QCodec(3, 10).Encode(-1.0), 0u);
}

// A moved-from standard container is in general only valid, with unspecified contents; this type
// promises more, namely three empty channels. The target's old green points must go too, as the
// source had none.
TEST(TonemapCurve, MoveAssignmentEmptiesTheSource) {
  TonemapCurve a;
  a.red = {{0, 0}, {1, 1}};
  a.blue = {{0.5f, 0.25f}};
  TonemapCurve b;
  b.green = {{1, 1}};
  b = std::move(a);
  EXPECT_EQ(b.red.size(), 2u);
  EXPECT_TRUE(b.green.empty());
  EXPECT_TRUE(a.red.empty() && a.green.empty() && a.blue.empty());
}

TEST(Time, TheFakeClockDrivesNow) {
  testing::FakeClock clock(FromUnixSeconds(100));
  EXPECT_EQ(cadmo::ToUnixSeconds(Now()), 100);
  clock.Advance(Milliseconds(5500));
  // The clock stands at 105.5 seconds, and the conversion drops the fraction.
  EXPECT_EQ(cadmo::ToUnixSeconds(Now()), 105);
  EXPECT_EQ(cadmo::FormatDuration(Seconds(5)), "5s");
}

TEST(Path, JoinBasenameExtension) {
  // A trailing slash on the directory is not doubled.
  EXPECT_EQ(JoinPath("/etc/camera/", "a.binarypb"), "/etc/camera/a.binarypb");
  EXPECT_EQ(JoinPath("/etc/camera", "a.binarypb"), "/etc/camera/a.binarypb");
  EXPECT_EQ(Basename("/etc/camera/x.fallback_map.binarypb"), "x.fallback_map.binarypb");
  // Only the part after the last dot counts, so "fallback_map" is not taken as the extension.
  EXPECT_EQ(Extension("/etc/camera/x.fallback_map.binarypb"), "binarypb");
  // The dot belongs to a directory name, so the file itself has no extension.
  EXPECT_EQ(Extension("/etc/cam.era/fallback_map"), "");
  EXPECT_EQ(Extension("fallback_map.bin"), "bin");
}

TEST(SystemProperties, TypedReadsFailForUnsetAndMalformedValues) {
  // Properties are shared by the whole process, so the test clears them before it starts and again
  // at the end, keeping its values away from other tests.
  platform::properties::Reset();
  auto& props = SystemProperties::GetInstance();
  EXPECT_EQ(props.GetAs<bool>("vendor.camera.debug.x").status().code(), StatusCode::kNotFound);
  platform::properties::Set("vendor.camera.debug.x", "true");
  platform::properties::Set("vendor.camera.debug.n", "10");
  // This value is set but is neither a boolean nor a number, which separates a malformed property
  // (invalid argument) from an unset one (not found).
  platform::properties::Set("vendor.camera.debug.bad", "maybe");
  EXPECT_TRUE(*props.GetAs<bool>("vendor.camera.debug.x"));
  EXPECT_EQ(*props.GetAs<int>("vendor.camera.debug.n"), 10);
  EXPECT_EQ(props.GetAs<bool>("vendor.camera.debug.bad").status().code(), StatusCode::kInvalidArgument);
  EXPECT_FALSE(props.GetAs<int>("vendor.camera.debug.bad").ok());
  platform::properties::Reset();
}

TEST(SoftwareFence, ASignalReleasesEveryWaiterOnce) {
  SoftwareFence fence;
  std::vector<std::thread> waiters;
  // Atomic because the waiters may increment it at the same time.
  std::atomic<int> ok{0};
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (fence.WaitForDone(Seconds(10)).ok()) ++ok;
    });
  }
  // A waiter may begin waiting before or after this call; both must succeed, as the fence stays
  // signalled.
  ASSERT_TRUE(fence.Signal(OkStatus()).ok());
  for (auto& t : waiters) t.join();
  EXPECT_EQ(ok.load(), 3);
  // A zero timeout is enough once the fence is signalled.
  EXPECT_TRUE(fence.WaitForDone(Milliseconds(0)).ok());
  // A fence accepts one signal; the second is refused with an error.
  EXPECT_FALSE(fence.Signal(OkStatus()).ok());
}

TEST(SoftwareFence, AnUnsignalledFenceTimesOut) {
  SoftwareFence fence;
  EXPECT_EQ(fence.WaitForDone(Milliseconds(20)).code(), StatusCode::kDeadlineExceeded);
  SoftwareFence failed;
  ASSERT_TRUE(failed.Signal(InternalError("buffer lost")).ok());
  // The wait hands back the signaller's status, so a fence signalled with an error is told apart
  // from one that timed out.
  EXPECT_EQ(failed.WaitForDone(Seconds(1)).message(), "buffer lost");
}

TEST(CameraMetadata, EntriesCopyOrShareTheirValues) {
  int values[] = {1, 2, 3};
  // With null storage the entry makes its own copy of the values, so the write to the source array
  // below leaves it unchanged.
  CameraMetadata::Entry<int> copied(3, values, nullptr);
  values[0] = 9;
  EXPECT_NE(copied.data, values);
  EXPECT_EQ(copied.data[0], 1);
  auto storage = std::make_shared<const CameraMetadata::Entry<int>::EntryStorage>(values, 3);
  // With storage supplied the entry keeps the caller's pointer and makes no copy.
  CameraMetadata::Entry<int> shared(3, values, storage);
  EXPECT_EQ(shared.data, values);
  CameraMetadata::Entry<int> empty(0, nullptr, nullptr);
  EXPECT_EQ(empty.storage, nullptr);

  CameraMetadata md;
  EXPECT_EQ(md.Update(0x830000AE, copied), 0);
  EXPECT_EQ(*md.FindInt(0x830000AE), (std::vector<int>{1, 2, 3}));
  // Makes updates of tag 5 fail with a negative result, for integer entries and, at the end of the
  // test, for byte entries alike.
  md.RefuseTagForTesting(5);
  EXPECT_LT(md.Update(5, copied), 0);

  // Byte entries live beside the integer ones under the same tags.
  const uint8_t awb_off[] = {0};
  EXPECT_EQ(md.Update(0x1000B, CameraMetadata::Entry<uint8_t>(1, awb_off, nullptr)), 0);
  EXPECT_EQ(*md.FindByte(0x1000B), (std::vector<uint8_t>{0}));
  // A lookup must match the type as well as the tag: a byte entry is not found as integers, nor
  // the reverse.
  EXPECT_FALSE(md.FindInt(0x1000B).has_value());
  EXPECT_FALSE(md.FindByte(0x830000AE).has_value());
  EXPECT_LT(md.Update(5, CameraMetadata::Entry<uint8_t>(1, awb_off, nullptr)), 0);
}

// A count of 2 with null data is a contract violation that exits with code 1, unlike the entry of
// count 0 with null data, which the test above accepts.
TEST(CameraMetadataDeathTest, ACountWithoutDataEndsTheProcess) {
  EXPECT_EXIT(CameraMetadata::Entry<int>(2, nullptr, nullptr), ::testing::ExitedWithCode(1), "");
}

TEST(PixelGridStatistics, AWaitAnswersTimedOutOrTheBuffersStatus) {
  // The wait returns a variant: TimedOut while nothing has completed the buffer, then the Status
  // passed to Complete(), errors included.
  cadmo_api::CommonPixelGridStatistics stats;
  EXPECT_TRUE(std::holds_alternative<cadmo_api::CommonPixelGridStatistics::TimedOut>(
      stats.FenceLikeWait(Milliseconds(10))));
  stats.Complete(InternalError("dropped"));
  auto r = stats.FenceLikeWait(Milliseconds(10));
  ASSERT_TRUE(std::holds_alternative<Status>(r));
  EXPECT_EQ(std::get<Status>(r).message(), "dropped");
}

TEST(PixelGridStatistics, HoldsA64By48GridOfZeroCells) {
  cadmo_api::CommonPixelGridStatistics stats;
  // 64 x 48 = 3072 cells, so 3071 below is the last valid index.
  ASSERT_EQ(stats.cell_count(), 3072u);
  stats.mutable_cell(3071).count_2 = 7;
  EXPECT_EQ(stats.cell(3071).count_2, 7);
  EXPECT_EQ(stats.cell(0).r, 0);
  // A change in the cell's size stops the build instead of failing at run time.
  static_assert(sizeof(cadmo_api::CommonPixelGridStatistics::Cell) == 28);
}

TEST(Path, RecursivelyCreateDirMakesParentsUnderTheDeviceRoot) {
  // Set up first, so that the device paths below resolve inside the scoped root.
  platform::device::testing::ScopedDeviceRoot root;
  EXPECT_TRUE(RecursivelyCreateDir("/data/vendor/camera/debug_dump/").ok());
  EXPECT_TRUE(root.Exists("/data/vendor/camera/debug_dump"));
  EXPECT_TRUE(RecursivelyCreateDir("/data/vendor/camera/debug_dump/").ok());  // already there
  // A plain file blocks creation both as a parent of the wanted directory and as the directory
  // itself.
  root.WriteFile("/data/file", "x");
  EXPECT_EQ(RecursivelyCreateDir("/data/file/sub").code(), StatusCode::kInternal);
  EXPECT_EQ(RecursivelyCreateDir("/data/file").code(), StatusCode::kInternal);
}

TEST(BaseLog, LinesCarryFileAndLineAndRespectTheMinimumSeverity) {
  // The sink has to exist before the first line is logged in order to capture it.
  platform::log::CaptureSink sink;
  LogLine(LogSeverity::kWarning, "ispture/tuning_controller_util", 481, "Image height cannot be 0.");
  // Warnings rank below the new minimum, so the next line never reaches the sink.
  SetMinLogSeverity(LogSeverity::kError);
  LogLine(LogSeverity::kWarning, "ispture/tuning_controller_util", 495, "dropped");
  // Lowers the minimum again, so that later tests in this process are not silenced.
  SetMinLogSeverity(LogSeverity::kVerbose);
  ASSERT_EQ(sink.Lines().size(), 1u);
  EXPECT_EQ(sink.Lines()[0].priority, platform::log::Priority::kWarn);
  EXPECT_EQ(sink.Lines()[0].tag, "cadmo");
  EXPECT_EQ(sink.Lines()[0].text, "ispture/tuning_controller_util:481 Image height cannot be 0.");
}

}  // namespace
}  // namespace cadmo
