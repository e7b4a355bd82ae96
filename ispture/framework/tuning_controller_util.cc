/*
 * Translates what the camera stack knows (product, camera module, frame rates, stream size, client
 * flags) into the sensor, sensor mode and use case that select tuning data. The conversions can be
 * called in any order; what lasts between calls is constant look-up tables and the log rate
 * limiters. Sensors and bring-up defaults come from tables, sensor modes from a name that is
 * assembled and then parsed, and use cases from a base value refined by successive maps. Input
 * that fits nothing gives an INVALID value, except that a use case without a mapped variant stays
 * as it was.
 */
#include "ispture/framework/tuning_controller_util.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "cadmo/check.h"
#include "cadmo/containers.h"
#include "cadmo/log.h"
#include "cadmo/str_cat.h"
#include "ispture/framework/rate_limit.h"

namespace cadmo_api {

std::ostream& operator<<(std::ostream& os, const LightSpectrum& spectrum) {
  switch (spectrum) {
    case LightSpectrum::kVisible: return os << "visible";
    case LightSpectrum::kInfrared: return os << "infrared";
  }
  // There is no default label, so a value cast from outside the enumerators ends up here.
  return os << "unknown_spectrum";
}

// Declared in the namespace of LensType so that argument-dependent lookup finds it from cadmo,
// where LensName streams a lens.
std::ostream& operator<<(std::ostream& os, LensType lens_type) {
  switch (lens_type) {
    case LensType::kNormal: return os << "normal";
    case LensType::kWide: return os << "wide";
    case LensType::kTele: return os << "tele";
    case LensType::kMultiFov: return os << "multi_fov";
    case LensType::kStereo: return os << "stereo";
    case LensType::kVirtual: return os << "virtual";
    case LensType::kVirtualTele: return os << "virtual_tele";
  }
  return os << "unknown_lens_type";
}

}  // namespace cadmo_api

namespace cadmo {
namespace {

using cadmo_api::CameraPosition;
using cadmo_api::LensType;
using cadmo_api::LightSpectrum;

constexpr const char* kFile = "ispture/tuning_controller_util";

// Severity is tested first, so a warning that is switched off does not use up the limiter's
// allowance. Callers build the text before the call, so a suppressed message still costs its
// string work.
void Warn(LogRateLimiter& limiter, int line, const std::string& text) {
  if (!IsLogSeverityOn(LogSeverity::kWarning)) return;
  if (limiter.ShouldLog()) LogLine(LogSeverity::kWarning, kFile, line, text);
}

struct ProductDefaults {
  CameraSensor sensor;
  bool always_bringup;
};

// Built once on first use and never deleted, so the table stays valid for code that runs during
// process shutdown. Product N is the one row with always_bringup set.
const std::map<ProductId, ProductDefaults>& ProductTable() {
  static const auto* table = new std::map<ProductId, ProductDefaults>{
      {ProductId::kProductA, {14, false}}, {ProductId::kProductB, {10, false}},
      {ProductId::kProductC, {10, false}}, {ProductId::kProductD, {38, false}},
      {ProductId::kProductE, {10, false}}, {ProductId::kProductF, {14, false}},
      {ProductId::kProductG, {10, false}}, {ProductId::kProductH, {14, false}},
      {ProductId::kProductI, {10, false}}, {ProductId::kProductJ, {38, false}},
      {ProductId::kProductK, {14, false}}, {ProductId::kProductL, {14, false}},
      {ProductId::kProductM, {14, false}}, {ProductId::kProductN, {10, true}},
      {ProductId::kProductO, {14, false}}, {ProductId::kProductP, {14, false}},
  };
  return *table;
}

// (product, position, lens type) -> camera sensor. Product F's rear camera takes
// sensor 22 whatever its lens, handled in the look-up.
using SensorKey = std::tuple<ProductId, CameraPosition, LensType>;
// A combination without a row is a normal miss that ConvertToCameraSensor reports. Product K, for
// example, lists inner and outer front cameras but no plain kFront, and no product has a row for
// the multi_fov or stereo lens.
const std::map<SensorKey, CameraSensor>& SensorTable() {
  using P = ProductId;
  constexpr auto R = CameraPosition::kRear, F = CameraPosition::kFront;
  constexpr auto N = LensType::kNormal, W = LensType::kWide, T = LensType::kTele,
                 V = LensType::kVirtual, VT = LensType::kVirtualTele;
  static const auto* table = new std::map<SensorKey, CameraSensor>{
      {{P::kProductA, F, N}, 41},
      {{P::kProductC, R, N}, 7}, {{P::kProductC, R, W}, 8}, {{P::kProductC, R, T}, 9},
      {{P::kProductC, R, V}, 11}, {{P::kProductC, F, N}, 6}, {{P::kProductC, F, V}, 13},
      {{P::kProductD, R, N}, 52}, {{P::kProductD, R, W}, 53}, {{P::kProductD, R, V}, 58},
      {{P::kProductD, F, N}, 54}, {{P::kProductD, F, V}, 59},
      {{P::kProductG, R, N}, 7}, {{P::kProductG, R, W}, 8}, {{P::kProductG, R, V}, 11},
      {{P::kProductG, F, N}, 5},
      {{P::kProductH, R, N}, 22}, {{P::kProductH, R, W}, 24}, {{P::kProductH, R, T}, 23},
      {{P::kProductH, R, V}, 29}, {{P::kProductH, R, VT}, 35}, {{P::kProductH, F, N}, 25},
      {{P::kProductH, F, V}, 36},
      {{P::kProductI, R, N}, 19}, {{P::kProductI, R, W}, 20}, {{P::kProductI, F, N}, 21},
      {{P::kProductJ, R, N}, 48}, {{P::kProductJ, R, W}, 49}, {{P::kProductJ, R, T}, 50},
      {{P::kProductJ, R, V}, 55}, {{P::kProductJ, R, VT}, 56}, {{P::kProductJ, F, N}, 51},
      {{P::kProductJ, F, V}, 57},
      {{P::kProductK, R, N}, 42}, {{P::kProductK, R, W}, 45}, {{P::kProductK, R, T}, 44},
      {{P::kProductK, R, V}, 43}, {{P::kProductK, CameraPosition::kFrontInner, N}, 46},
      {{P::kProductK, CameraPosition::kFrontOuter, N}, 47},
      {{P::kProductM, R, N}, 26}, {{P::kProductM, R, W}, 27}, {{P::kProductM, R, V}, 31},
      {{P::kProductM, F, N}, 28}, {{P::kProductM, F, V}, 37},
      {{P::kProductO, R, N}, 40}, {{P::kProductO, F, N}, 41},
      {{P::kProductP, R, N}, 32}, {{P::kProductP, R, W}, 33}, {{P::kProductP, R, V}, 39},
      {{P::kProductP, F, N}, 34},
  };
  return *table;
}

std::string LensName(LensType lens) {
  std::ostringstream os;
  os << lens;
  return os.str();
}

// A rate written with at most six significant digits, no trailing zeros.
std::string RateText(float rate) {
  char buf[32];
  // %g turns 30.0f into "30", which is the spelling the mode names need before "FPS". The longest
  // float in this format, sign and exponent included, fits easily in 32 bytes.
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(rate));
  return buf;
}

// Sizes must match exactly and in this orientation: 1080x1440 is a video size, 1440x1080 is not.
bool IsVideoSize(GenericSize<int> s) {
  static constexpr std::pair<int, int> kSizes[] = {
      {176, 144},   {320, 240},   {352, 288},   {640, 480},   {704, 480},
      {720, 480},   {1280, 720},  {1920, 1080}, {1920, 1088}, {2048, 1080},
      {1080, 1440}, {2560, 1440}, {3840, 2160}, {4096, 2160}, {7680, 4320}};
  for (auto [w, h] : kSizes) {
    if (s.width == w && s.height == h) return true;
  }
  return false;
}

using UsecaseMap = FlatHashMap<kestcam::CameraUsecase, kestcam::CameraUsecase>;

// The HLG values on the right are keys in neither TorchMap nor ThirdPartyMap. Once this map has
// been applied, torch and third-party steps leave the use case unchanged and log a warning.
const UsecaseMap& HdrMap() {
  static const UsecaseMap map = {
      {kestcam::VIEWFINDER, kestcam::VIEWFINDER_BT2020_HLG},
      {kestcam::VIDEO_VIEWFINDER, kestcam::VIDEO_VIEWFINDER_BT2020_HLG},
      {kestcam::VIDEO_RECORDING, kestcam::VIDEO_RECORDING_BT2020_HLG}};
  return map;
}

// VIEWFINDER_LOWLUME has no row, so a night-mode viewfinder stays low-light when the torch is on.
const UsecaseMap& TorchMap() {
  static const UsecaseMap map = {
      {kestcam::SNAPSHOT, kestcam::SNAPSHOT_TORCH},
      {kestcam::VIEWFINDER, kestcam::VIEWFINDER_TORCH},
      {kestcam::VIDEO_VIEWFINDER, kestcam::VIDEO_VIEWFINDER_TORCH},
      {kestcam::VIDEO_RECORDING, kestcam::VIDEO_RECORDING_TORCH},
      {kestcam::VIDEO_LIVESHOT, kestcam::VIDEO_LIVESHOT_TORCH}};
  return map;
}

// The torch variants are keys here as well, so this map has to be applied after TorchMap. In the
// reverse order a 3P value would find no torch row and lose the torch variant.
const UsecaseMap& ThirdPartyMap() {
  static const UsecaseMap map = {
      {kestcam::VIEWFINDER, kestcam::VIEWFINDER_3P},
      {kestcam::VIEWFINDER_TORCH, kestcam::VIEWFINDER_TORCH_3P},
      {kestcam::VIEWFINDER_LOWLUME, kestcam::VIEWFINDER_LOWLUME_3P},
      {kestcam::SNAPSHOT, kestcam::SNAPSHOT_3P},
      {kestcam::SNAPSHOT_TORCH, kestcam::SNAPSHOT_TORCH_3P},
      {kestcam::VIDEO_VIEWFINDER, kestcam::VIDEO_VIEWFINDER_3P},
      {kestcam::VIDEO_VIEWFINDER_TORCH, kestcam::VIDEO_VIEWFINDER_TORCH_3P},
      {kestcam::VIDEO_RECORDING, kestcam::VIDEO_RECORDING_3P},
      {kestcam::VIDEO_RECORDING_TORCH, kestcam::VIDEO_RECORDING_TORCH_3P},
      {kestcam::VIDEO_LIVESHOT, kestcam::VIDEO_LIVESHOT_3P},
      {kestcam::VIDEO_LIVESHOT_TORCH, kestcam::VIDEO_LIVESHOT_TORCH_3P}};
  return map;
}

kestcam::CameraUsecase GetCameraUsecaseWithSuffix(kestcam::CameraUsecase use_case,
                                                  const UsecaseMap& map, const char* suffix) {
  auto it = map.find(use_case);
  if (it != map.end()) return it->second;
  // One limiter serves all three maps, so frequent misses in one can silence warnings about
  // another.
  static LogRateLimiter limiter(5);
  Warn(limiter, PublishedLine(129),
       StrCat("No equivalent suffix(", suffix, ") found for camera usecase: ",
              static_cast<int>(use_case), ". Using original."));
  return use_case;
}

}  // namespace

const char* CameraPositionName(CameraPosition position) {
  switch (position) {
    case CameraPosition::kRear: return "rear";
    case CameraPosition::kFront: return "front";
    case CameraPosition::kFrontInner: return "front_inner";
    case CameraPosition::kFrontOuter: return "front_outer";
  }
  return "unknown_camera_position";
}

// An unknown product gives INVALID_CAMERA_SENSOR without logging, unlike ConvertToCameraSensor.
CameraSensor ConvertToSensorBringup(ProductId product) {
  auto it = ProductTable().find(product);
  return it == ProductTable().end() ? INVALID_CAMERA_SENSOR : it->second.sensor;
}

bool DefaultsToSensorBringup(ProductId product) {
  auto it = ProductTable().find(product);
  return it != ProductTable().end() && it->second.always_bringup;
}

// For an unknown product the sensor is invalid but mode and use case are still filled in, so
// callers must check the sensor itself.
kestcam::TuningUsecase GetDefaultTuningUsecase(ProductId product) {
  kestcam::TuningUsecase use_case;
  use_case.set_camera_sensor(ConvertToSensorBringup(product));
  use_case.set_sensor_mode(kestcam::FULL_4_3_FULL_15_30FPS);
  use_case.set_camera_usecase(kestcam::VIEWFINDER);
  return use_case;
}

CameraSensor ConvertToCameraSensor(ProductId product, cadmo_api::SensorModuleSpec spec) {
  if (spec.spectrum != LightSpectrum::kVisible) {
    // The module comes from the camera service, so a wrong spectrum is reported
    // and answered with no sensor rather than ending the process.
    LogLine(LogSeverity::kError, kFile, PublishedLine(225),
            check_internal::CheckOpText("spec.spectrum", "==", "LightSpectrum::kVisible",
                                        spec.spectrum, LightSpectrum::kVisible));
    return INVALID_CAMERA_SENSOR;
  }
  // Placed after the spectrum check, so an infrared rear module of product F still gets no sensor.
  // The table holds no rows for product F, so its other positions end in the warning below.
  if (product == ProductId::kProductF && spec.position == CameraPosition::kRear) return 22;
  auto it = SensorTable().find({product, spec.position, spec.lens_type});
  if (it != SensorTable().end()) return it->second;
  static LogRateLimiter limiter(5);
  Warn(limiter, PublishedLine(463),
       StrCat("CameraSensor not found for ", " product id: ", static_cast<uint32_t>(product),
              " position: ", CameraPositionName(spec.position),
              " lens_type: ", LensName(spec.lens_type)));
  return INVALID_CAMERA_SENSOR;
}

// Assembles prefix, aspect, resolution and rate into the name of an enumerator and parses it. A
// 1920x1080 stream in stream_mode 3 with 1x1 binning, a fixed 30 fps target and no special
// sensor_kind gives FULL_16_9_1080P_30FPS.
kestcam::SensorMode ConvertToSensorMode(ProductId product, const TuningSensorModeInfo& info,
                                        GenericSize<int> stream_size, UseCase use_case) {
  // The stream height is the divisor of the aspect ratio further down.
  if (info.image_height == 0 || stream_size.height == 0) {
    static LogRateLimiter limiter(5);
    Warn(limiter, PublishedLine(481), "Image height cannot be 0.");
    return kestcam::INVALID_SENSOR_MODE;
  }

  std::string prefix;
  // Kind 4 takes its prefix whatever the binning. Other kinds need equal binning on both axes, so
  // 2x1 is rejected.
  if (info.sensor_kind == 4) {
    prefix = "CRANDLE";
  } else if (info.binning_x == 1 && info.binning_y == 1) {
    prefix = "FULL";
  } else if (info.binning_x == 2 && info.binning_y == 2) {
    prefix = "BINNING2X2";
  } else {
    static LogRateLimiter limiter(5);
    Warn(limiter, PublishedLine(495), "Unsupported binning_factor.");
    return kestcam::INVALID_SENSOR_MODE;
  }

  // The feasible candidate range closest to the requested one; earlier wins ties.
  const float low = info.mode_frame_rate > info.target_fps_min ? info.target_fps_max
                                                               : info.target_fps_min;
  const float high = info.target_fps_max;
  static constexpr std::pair<float, float> kRanges[] = {
      {15, 15}, {15, 30}, {24, 24}, {30, 30}, {30, 60}, {60, 60}, {90, 90}, {120, 120}, {240, 240}};
  // If no candidate fits, lo and hi stay 0, which matches none of the is_range tests below.
  float lo = 0, hi = 0, best_cost = 0;
  bool found = false;
  for (auto [a, b] : kRanges) {
    if (!(low <= a && high >= b)) continue;
    // The cost adds the gaps at both ends. A request of 15 to 60 costs 30 for {15, 30}, 45 for
    // {30, 30} and 15 for {30, 60}, so the last one wins.
    const float cost = (a - low) + (high - b);
    if (!found || cost < best_cost) {
      lo = a;
      hi = b;
      best_cost = cost;
      found = true;
    }
  }

  const float ratio = static_cast<float>(stream_size.width) / static_cast<float>(stream_size.height);
  // 4_3 stands first and the search replaces it only for a strictly smaller distance, so it wins a
  // tie with 16_9.
  std::vector<std::pair<const char*, float>> aspects = {{"4_3", 4.0f / 3}, {"16_9", 16.0f / 9}};
  if (product == ProductId::kProductK && use_case.first_party_client) {
    // Without this entry a portrait stream falls to 4_3: for 1080x1440 the ratio is 0.75, about
    // 0.58 from 4_3 and 1.03 from 16_9.
    aspects.insert(aspects.begin(), {"3_4", 0.75f});
  }
  std::string aspect = aspects[0].first;
  float best = std::fabs(aspects[0].second - ratio);
  for (size_t i = 1; i < aspects.size(); ++i) {
    const float d = std::fabs(aspects[i].second - ratio);
    if (d < best) {
      best = d;
      aspect = aspects[i].first;
    }
  }

  // Exact float comparison works because lo and hi are copied unchanged from kRanges.
  const auto is_range = [&](float a, float b) { return lo == a && hi == b; };
  std::string resolution, rate;
  if (use_case.stream_mode >= 2 && IsVideoSize(stream_size)) {
    // Video mode names are built with 16_9 or 3_4, so 640x480 is labelled 16_9 too.
    if (aspect == "4_3") aspect = "16_9";
    if (is_range(30, 60)) {
      // For 30 to 60 and for the high-speed rates below, the name says 1080P whatever the real
      // stream size.
      resolution = "1080P";
      rate = "30_60FPS";
    } else if (is_range(90, 90) || is_range(120, 120) || is_range(240, 240)) {
      resolution = "1080P";
      rate = RateText(hi) + "FPS";
    } else {
      // Resolution goes by the short side, which is the width in portrait. A 1080x1440 stream is
      // 1080P when its aspect is 3_4; relabelled as 16_9 it is measured by its height of 1440 and
      // becomes 2160P.
      int d = aspect == "3_4" ? stream_size.width : stream_size.height;
      if (d < 720) d = 720;
      // The limit of 1088 keeps 1920x1088 in the 1080P class.
      resolution = d == 720 ? "720P" : d <= 1088 ? "1080P" : d <= 2160 ? "2160P" : "4320P";
      // The upper bound alone names the rate, so {15, 30} and {30, 30} both give 30FPS.
      rate = RateText(hi) + "FPS";
    }
  } else {
    resolution = "FULL";
    if (aspect == "16_9") {
      if (is_range(15, 15) || is_range(30, 30) || is_range(60, 60)) {
        rate = RateText(hi) + "FPS";
      } else {
        // {30, 30} was handled above, so hi == 30 here means {15, 30}. Every other range left over
        // is named 30_60FPS.
        rate = hi == 30 ? "15_30FPS" : "30_60FPS";
      }
    } else {
      // Full-resolution 4_3 and 3_4 names ignore the chosen range: a fixed 30 fps request still
      // reads 15_30FPS, as in the default use case.
      rate = "15_30FPS";
    }
  }

  std::string name = StrCat(prefix, "_", aspect, "_", resolution, "_", rate);
  if (info.sensor_kind == 16) {
    name += "_PELLRIN";
  } else if (info.sensor_variant == 2 && info.sensor_kind == 8) {
    name += "_VARROW";
  }
  kestcam::SensorMode mode;
  // Parsing is also the validity check, since the pieces can combine into a name that no
  // enumerator has. mode is uninitialized until the parse succeeds.
  if (kestcam::SensorMode_Parse(name, &mode)) return mode;
  static LogRateLimiter limiter(5);
  Warn(limiter, PublishedLine(585), "INVALID_SENSOR_MODE: " + name);
  return kestcam::INVALID_SENSOR_MODE;
}

kestcam::CameraUsecase ConvertToCameraUseCase(UseCase use_case) {
  // Face authentication takes precedence over everything else, even a stream_mode that would be
  // rejected next.
  if (use_case.face_auth_session_type != 0) return kestcam::VESKAR;
  if (use_case.stream_mode > 5 || use_case.stream_mode < 0) {
    static LogRateLimiter limiter(5);
    Warn(limiter, PublishedLine(659), "INVALID_CAMERA_USECASE.");
    return kestcam::INVALID_CAMERA_USECASE;
  }
  kestcam::CameraUsecase result;
  switch (use_case.stream_mode) {
    case 1: result = kestcam::SNAPSHOT; break;
    case 2: result = kestcam::VIDEO_VIEWFINDER; break;
    case 3: result = kestcam::VIDEO_RECORDING; break;
    case 4: result = kestcam::VIDEO_LIVESHOT; break;
    // Reached for stream modes 0 and 5, the one place where night_mode has an effect.
    default: result = use_case.night_mode ? kestcam::VIEWFINDER_LOWLUME : kestcam::VIEWFINDER;
  }
  if (use_case.dynamic_range_profile == 2 && use_case.color_space.primaries == 6) {
    result = GetCameraUsecaseWithSuffix(result, HdrMap(), "BT2020_HLG");
  }
  // Torch must come before 3P. A third-party recording with the torch on goes from VIDEO_RECORDING
  // to VIDEO_RECORDING_TORCH to VIDEO_RECORDING_TORCH_3P.
  if (use_case.torch_on) result = GetCameraUsecaseWithSuffix(result, TorchMap(), "TORCH");
  if (!use_case.first_party_client) result = GetCameraUsecaseWithSuffix(result, ThirdPartyMap(), "3P");
  return result;
}

// out must not be null; the caller keeps ownership. Each listed field is overwritten, so a reused
// message keeps none of their old values.
void ConvertToLevelCoordinates(const TuningCoordinates& c, kestcam::LevelCoordinates* out) {
  out->set_led_influence(c.led_influence);
  out->set_cct(c.cct);
  out->set_bv(c.bv);
  out->set_real_gain(c.real_gain);
  out->set_exp_ratio(c.exp_ratio);
  out->set_mired_cct(c.mired_cct);
  out->set_scaler_ratio(c.scaler_ratio);
  out->set_pre_scaler_ratio(c.pre_scaler_ratio);
  out->set_frame_count(static_cast<float>(c.frame_count));
  out->set_exposure_time_msecs(c.exposure_time_msecs);
  out->set_drc_gain(c.drc_gain);
  out->set_dark_boost(c.dark_boost);
  out->set_portrait_gain(c.portrait_gain);
  out->set_ltm_digital_gain(c.ltm_digital_gain);
  out->set_lens_position(c.lens_position);
  // The one field whose name differs between the two sides.
  out->set_varrow_ratio(c.staggered_hdr_ratio);
}

kestcam::CameraState ConvertToCameraState(const CommonTuningPoint& point) {
  kestcam::CameraState state;
  // mutable_level_coordinates creates the submessage inside state and returns a pointer that state
  // owns, so the coordinates are written in place and the submessage is present even when every
  // value is zero.
  ConvertToLevelCoordinates(point.coordinates_, state.mutable_level_coordinates());
  return state;
}

}  // namespace cadmo
