// Downscaling ratios, pyramid-level limit and allocation of the temporal noise
// reduction block.
#include "ispture/translators/gtnr_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "ispture/framework/rate_limit.h"
#include "ispture/translators/isp_tuning_block.h"
#include "ispture/translators/translator_util.h"
#include "ispture/v9_shared/bvq/protos/gtnr_param.pb.h"

namespace cadmo {

using kestcam::brindlecove::GtnrTuning;

namespace {

constexpr const char* kSource = "v9_shared/bvq/translators/gtnr_online_translator";
constexpr double kMaxRatioDifference = 0.03463;
// The smallest pyramid level the hardware works on.
constexpr int kMinTopWidth = 65;
constexpr int kMinTopHeight = 33;
constexpr int kBaseLevels = 4;
// The most levels any frame can carry: a width is at most INT32_MAX, 2^31 in
// single precision, and 2^31 / 2^25 = 64 is below the smallest level's width.
constexpr int kMaxFrameLevels = 24;
static_assert(static_cast<float>(INT32_MAX) / static_cast<float>(1 << kMaxFrameLevels) >= kMinTopWidth);
static_assert(static_cast<float>(INT32_MAX) / static_cast<float>(1 << (kMaxFrameLevels + 1)) < kMinTopWidth);

// The crop and output size of a ratio mismatch, at most once per second for the
// whole process: every frame of a badly set-up stream fails the same way.
void LogRatioMismatch(const GenericRect<int>& crop, const GenericSize<int>& resolution) {
  static LogRateLimiter limiter(1);
  if (!limiter.ShouldLog() || !IsLogSeverityOn(LogSeverity::kError)) return;
  ErrnoKeeper keep_errno;
  std::ostringstream text;
  text << "ITSC crop: " << crop << "\nITSC resolution: " << resolution;
  LogLine(LogSeverity::kError, kSource, PublishedLine(86), text.str());
}

}  // namespace

StatusOr<ScaleInfo> CalculateDownscaling(const GenericRect<int>& crop, const GenericSize<int>& resolution,
                                         int num_pyramid_levels) {
  if (resolution.width == 0 || resolution.height == 0) {
    return InvalidArgumentError(StrCat("Width and height is zero! Can't work! width height = ", resolution.width,
                                       "  ", resolution.height));
  }
  // The differences in 64 bits: a crop of extreme corners must not overflow.
  const float rw = static_cast<float>(int64_t{crop.right()} - crop.left()) / static_cast<float>(resolution.width);
  const float rh = static_cast<float>(int64_t{crop.bottom()} - crop.top()) / static_cast<float>(resolution.height);
  if (std::fabs(static_cast<double>(rw) - rh) > kMaxRatioDifference) {
    LogRatioMismatch(crop, resolution);
    return InvalidArgumentError(StrCat(
        "Width and height downscaling ratio difference is too huge! Ratio of width height = ", rw, "  ", rh));
  }
  const float x = std::max(rw, rh);
  ScaleInfo info;
  int k = 0;
  if (std::fabs(static_cast<double>(x) - 4.0) < 1e-8) {
    k = 1;
    info.width_ratio = info.height_ratio = 2.0f;
  } else if (x <= 2.0f) {
    info.width_ratio = rw;
    info.height_ratio = rh;
    return info;
  } else {
    k = static_cast<int>(std::log2f(x));  // x > 2, so 1 <= log2 < 128
    const double scale = std::ldexp(1.0, k);
    info.width_ratio = static_cast<float>(rw / scale);
    info.height_ratio = static_cast<float>(rh / scale);
  }
  const int max_k = num_pyramid_levels == kBaseLevels ? 0 : 1;
  if (k > max_k) return InvalidArgumentError(StrCat("downscaling_comp_factor is invalid! ", k));
  info.downscaling_comp_factor = k;
  return info;
}

int LimitPyramidLevels(const GenericSize<int>& size, int max_levels) {
  // No level above kMaxFrameLevels leaves any frame 65 pixels wide, so the count
  // the tuning asks for is cut there before the search: the result is the same,
  // and a count near 2^31 costs no more than 5 does.
  for (int level = std::min(max_levels, kMaxFrameLevels); level >= 2; --level) {
    const float scale = 1.0f / std::ldexp(1.0f, level);
    const float w = std::trunc(static_cast<float>(size.width) * scale);
    const float h = std::trunc(static_cast<float>(size.height) * scale);
    if (w >= kMinTopWidth && h >= kMinTopHeight) return level;
  }
  const int floor_levels = std::min(max_levels, 1);
  if (IsLogSeverityOn(LogSeverity::kError)) {
    ErrnoKeeper keep_errno;
    LogLine(LogSeverity::kError, kSource, PublishedLine(123),
            StrCat("pyramid_level is ", floor_levels, ", which is less than 2"));
  }
  return floor_levels;
}

StatusOr<TnrAllocationConfig> GetTnrAllocationConfig(const TuningBlock& block, const GenericSize<int>& size,
                                                     const GenericRect<int>& crop) {
  const GtnrTuning* tuning = GetTuningProto<GtnrTuning>(block);
  if (tuning == nullptr) return InvalidArgumentError("Invalid tuning block.");
  if (!tuning->has_static_param()) return InvalidArgumentError(std::string(translators::kNoStaticInfo));
  TnrAllocationConfig config;
  const bool empty_size = size.width == 0 && size.height == 0;
  const bool empty_crop = crop.left() == 0 && crop.top() == 0 && crop.right() == 0 && crop.bottom() == 0;
  if (empty_size || empty_crop) {
    config.pyramidLevels = kBaseLevels;
  } else {
    StatusOr<ScaleInfo> scale = CalculateDownscaling(crop, size, tuning->static_param().num_pyramid_levels());
    CADMO_RETURN_IF_ERROR(scale.status(), PublishedLine(158), kSource);
    config.pyramidLevels = kBaseLevels + scale->downscaling_comp_factor;
  }
  config.bypassFlag0 = config.bypassFlag1 = tuning->enable() ? 0 : 1;
  return config;
}

}  // namespace cadmo
