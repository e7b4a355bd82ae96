/*
 * Turns type-erased metadata payloads into the messages of a tuning dump. A filler takes the
 * payload by reference, casts it to the concrete type it expects, and copies or converts the
 * fields into a message the caller owns. A payload of another type is an invalid-argument status,
 * except for a tuning point, where the mismatch goes to CADMO_CHECK_AT, as a null destination
 * does. The fillers share no mutable state and need no order among themselves, but several append
 * to repeated fields or merge into what is already recorded, so filling one message twice is not
 * the same as filling it once.
 */
#include "ispture/dump/tuning_dump_utils.h"

#include <absl/strings/str_cat.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <variant>

#include "cadmo/check.h"
#include "cadmo/log.h"
#include "ispture/translators/half_float.h"
#include "ispture/framework/tuning_controller_util.h"

namespace cadmo {

namespace {

constexpr const char* kFile = "ispture/dump/tuning_dump_utils";

// The line numbers passed in are literals wrapped in PublishedLine(), not __LINE__, so moving code
// within the file does not change the argument a message is reported with.
SourceLocation At(uint32_t line) { return {line, kFile}; }

// The concrete payload of an entry; null when the service stored another type.
template <typename P>
const P* PayloadAs(const OpaqueMetadata& metadata) {
  // The pointer form of the cast yields null on a mismatch instead of throwing. The result points
  // into `metadata` and must not outlive it.
  return dynamic_cast<const P*>(&metadata);
}

// The caller passes its own line so that the status points at the filler that refused the payload,
// not at this helper.
Status WrongPayload(uint32_t line, std::string_view entry) {
  return InvalidArgumentErrorBuilder(At(line)) << "Dump entry payload is not a " << entry
                                               << " payload";
}

// Truncation toward zero, saturated to the int32 range; NaN gives 0.
int32_t TruncateToInt32(float value) {
  // NaN has to go first: it compares false with both bounds below and would reach the cast, which
  // is undefined for it.
  if (std::isnan(value)) return 0;
  // The bound is 2^31, which a float holds exactly; the int32 maximum itself has no float form.
  // The largest float below it, 2147483520, still converts normally.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The rectangle is held as edges and the message as origin and size: left 10 and right 110 become
// left 10 and width 100.
void SetRoi(const GenericRect<int>& rect, kestcam::Roi* roi) {
  roi->set_left(rect.left());
  roi->set_top(rect.top());
  // In 64 bits, so a rectangle spanning the whole int range does not overflow.
  roi->set_width(static_cast<int32_t>(int64_t{rect.right()} - rect.left()));
  roi->set_height(static_cast<int32_t>(int64_t{rect.bottom()} - rect.top()));
}

void SetResolution(const GenericSize<int>& size, kestcam::ImageResolution* resolution) {
  resolution->set_width(size.width);
  resolution->set_height(size.height);
}

// Shared by the raw-to-YUV fill, the per-output scaler modes and the upscale mode, so these are
// all recorded in the same form.
void SetScalerMode(const GenericRect<int>& crop, const GenericSize<int>& resolution,
                   int32_t yuv_format, kestcam::ScalerMode* mode) {
  SetRoi(crop, mode->mutable_crop());
  SetResolution(resolution, mode->mutable_output_resolution());
  // The format number is carried over by value, so the payload and the message enum have to number
  // the formats alike.
  mode->set_yuv_format(static_cast<kestcam::YuvDataFormat>(yuv_format));
}

// The count checks both scaler fillers share; `yuv_value` adds the first YUV
// format to the second text.
Status CheckScalerCounts(const ScalerSettingMetadata& setting, bool yuv_value) {
  // Both callers rely on these two checks: afterwards they read crops, resolutions and formats
  // with one shared index and no further bounds test.
  if (setting.crops.size() != setting.output_resolutions.size()) {
    return InvalidArgumentErrorBuilder(At(PublishedLine(68)))
           << "Check failed: " << "crops.size()" << " " << "==" << " " << "output_resolutions.size()"
           << " (crops.size()=" << absl::StrCat(setting.crops.size())
           << ", output_resolutions.size()=" << absl::StrCat(setting.output_resolutions.size())
           << ") " << "Each crop should have a matching output_resolution.";
  }
  if (setting.crops.size() != setting.yuv_formats.size()) {
    std::string tail = "Each crop should have a matching yuv_format.";
    if (yuv_value) {
      tail += " ";
      // Guarded because front() on an empty vector is undefined. With two crops and no formats,
      // the text simply ends without a value.
      if (!setting.yuv_formats.empty()) absl::StrAppend(&tail, setting.yuv_formats.front());
    }
    return InvalidArgumentErrorBuilder(At(PublishedLine(80)))
           << "Check failed: " << "crops.size()" << " " << "==" << " " << "yuv_formats.size()"
           << " (crops.size()=" << absl::StrCat(setting.crops.size())
           << ", yuv_formats.size()=" << absl::StrCat(setting.yuv_formats.size()) << ") " << tail;
  }
  return OkStatus();
}

// --- stabilisation values --------------------------------------------------

template <typename V>
V ReadValue(const void* data, uint64_t index) {
  // Copied bytewise because the entry's buffer is untyped and need not be aligned for V. The index
  // counts elements, not bytes: index 3 of a uint16_t buffer reads bytes 6 and 7.
  V value;
  std::memcpy(&value, static_cast<const unsigned char*>(data) + index * sizeof(V), sizeof(V));
  return value;
}

// Reads the entry's values as V and stores them as Out: one value through
// `scalar`, more appended to the array member `array` makes.
template <typename V, typename Out, typename Scalar, typename Array>
void StoreValues(const EisDataEntry& entry, kestcam::CatNodeData& node, Scalar scalar, Array array) {
  // Exactly one unit goes to the scalar field; two or more go to the array, so a reader of the
  // dump has to look in both places. `data_units` counts values of V, and the buffer must hold
  // that many. FillEisEntries() has already skipped entries with zero units, which would otherwise
  // leave an empty array here.
  if (entry.data_units == 1) {
    (node.*scalar)(static_cast<Out>(ReadValue<V>(entry.data_ptr, 0)));
    return;
  }
  auto* values = (node.*array)()->mutable_values();
  for (uint64_t i = 0; i < entry.data_units; ++i) {
    values->Add(static_cast<Out>(ReadValue<V>(entry.data_ptr, i)));
  }
}

// One byte each; any byte other than 0 reads as true.
struct BoolByte {
  uint8_t byte;
  explicit operator bool() const { return byte != 0; }
};

// Stores the entry's values by the tag's type code; false for a code without a
// mapping.
bool StoreByType(uint8_t type, const EisDataEntry& entry, kestcam::CatNodeData& node) {
  using C = kestcam::CatNodeData;
  // The first template argument is the width read from the buffer and the second the type stored.
  // Narrow integers widen to 32 bits with their sign kept, so an int16_t of -2 under code 11 is
  // stored as int32 -2. Codes 5 and 9 have no case and fall to the default. A wrong first argument
  // would also shift every later element, since it sets the stride.
  switch (type) {
    case 0:
      StoreValues<uint8_t, uint32_t>(entry, node, &C::set_uint32_value, &C::mutable_uint32_array);
      return true;
    case 1:
      StoreValues<int32_t, int32_t>(entry, node, &C::set_int32_value, &C::mutable_int32_array);
      return true;
    case 2:
      StoreValues<float, float>(entry, node, &C::set_float_value, &C::mutable_float_array);
      return true;
    case 3:
      StoreValues<int64_t, int64_t>(entry, node, &C::set_int64_value, &C::mutable_int64_array);
      return true;
    case 4:
      // Doubles share the float field with code 2, so digits beyond float precision are lost and
      // the field alone does not tell the two source types apart.
      StoreValues<double, float>(entry, node, &C::set_float_value, &C::mutable_float_array);
      return true;
    case 6:
      StoreValues<uint32_t, uint32_t>(entry, node, &C::set_uint32_value, &C::mutable_uint32_array);
      return true;
    case 7:
      StoreValues<uint64_t, uint64_t>(entry, node, &C::set_uint64_value, &C::mutable_uint64_array);
      return true;
    case 8:
      StoreValues<BoolByte, bool>(entry, node, &C::set_bool_value, &C::mutable_bool_array);
      return true;
    case 10:
      StoreValues<uint16_t, uint32_t>(entry, node, &C::set_uint32_value, &C::mutable_uint32_array);
      return true;
    case 11:
      StoreValues<int16_t, int32_t>(entry, node, &C::set_int32_value, &C::mutable_int32_array);
      return true;
    default:
      return false;
  }
}

// The number of grid cells the four sizes give: their product, saturated to the
// int64 range (the sizes come from outside and are not bounded by the data).
int64_t GridCellCount(const std::array<int32_t, 4>& sizes) {
  // Sign and magnitude are tracked apart so that overflow can be detected on unsigned values.
  // Sizes 16, 12, 8 and 2 give 3072; a single negative size among them gives -3072.
  bool negative = false;
  uint64_t magnitude = 1;
  bool saturated = false;
  for (int32_t size : sizes) {
    // A zero size wins even after earlier factors have saturated, which is why the loop keeps
    // running after an overflow instead of stopping there.
    if (size == 0) return 0;
    negative ^= size < 0;
    // Negating the int32 minimum as an int32 would overflow. Widened first and subtracted from
    // zero as unsigned, it gives 2147483648.
    const uint64_t factor = size < 0 ? uint64_t{0} - static_cast<uint64_t>(int64_t{size})
                                     : static_cast<uint64_t>(size);
    if (!saturated && __builtin_mul_overflow(magnitude, factor, &magnitude)) saturated = true;
  }
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  // After an overflow `magnitude` holds a wrapped product, so it is replaced here. Capping at the
  // int64 maximum also keeps the negation below in range.
  if (saturated || magnitude > kMax) magnitude = kMax;
  return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

}  // namespace

// Only the four Bayer orders convert; other arrangements are refused with their name in the text.
// FillSensorConfigMetadata() depends on this refusal when it records a fixed Bayer sensor type.
StatusOr<kestcam::BayerPattern> ConvertToBayerPattern(ColorFilterArrangement arrangement) {
  switch (arrangement) {
    case ColorFilterArrangement::kBggr: return kestcam::BGGR;
    case ColorFilterArrangement::kGbrg: return kestcam::GBRG;
    case ColorFilterArrangement::kGrbg: return kestcam::GRBG;
    case ColorFilterArrangement::kRggb: return kestcam::RGGB;
    default: break;
  }
  return InvalidArgumentErrorBuilder(At(PublishedLine(185)))
         << "Color filter arrangement (" << ColorFilterArrangementToString(arrangement)
         << ") not convertible to Bayer pattern";
}

namespace tuning_dump_utils {

// A tag is the index of its row, so the order of the rows in the included table is part of its
// meaning: a row inserted in the middle shifts the type and name of the tags after it.
const EisTagInfo kEisTags[kEisTagCount] = {
#include "ispture/dump/eis_tag_table.inc"
};

// A NaN, with all exponent bits set and a nonzero mantissa, becomes the quiet float NaN of the
// same sign, and its payload bits are dropped: 0xFE01 gives 0xFFC00000. Infinities have a zero
// mantissa and take the ordinary conversion with the finite values.
float DumpHalfToFloat(uint16_t half) {
  if ((half & 0x7C00u) == 0x7C00u && (half & 0x03FFu) != 0) {
    return std::bit_cast<float>(0x7FC00000u | (uint32_t{half & 0x8000u} << 16));
  }
  return translators::HalfToFloatFlushSubnormals(half);
}

// One check covers three cases: a payload of another type, a payload whose tuning point is null,
// and a tuning point of another class. The pointer returned is borrowed from the payload, so the
// payload must stay alive while it is used.
const CommonTuningPoint* GetCommonTuningPointFromOpaqueMetadata(const OpaqueMetadata& metadata) {
  const auto* payload = PayloadAs<TuningPointMetadata>(metadata);
  const CommonTuningPoint* common_tuning_point =
      payload == nullptr ? nullptr
                         : dynamic_cast<const CommonTuningPoint*>(payload->tuning_point.get());
  CADMO_CHECK_AT(kFile, PublishedLine(208), common_tuning_point != nullptr,
                 "TuningPoint is not a valid CommonTuningPoint.");
  return common_tuning_point;
}

Status FillTuningPointMetadata(const OpaqueMetadata& metadata, kestcam::TuningPoint* mutable_proto) {
  CADMO_CHECK_AT(kFile, PublishedLine(214), mutable_proto != nullptr, "");
  const CommonTuningPoint* point = GetCommonTuningPointFromOpaqueMetadata(metadata);
  ConvertToLevelCoordinates(point->coordinates_, mutable_proto->mutable_level_coordinates());
  return OkStatus();
}

// Merges into the message instead of replacing it: an input that looks unset leaves the recorded
// value alone, so several payloads can contribute to one record.
Status FillLocalToneMappingControllerMetadata(const OpaqueMetadata& metadata,
                                              kestcam::LtmControllerInputs* mutable_ltm) {
  CADMO_CHECK_AT(kFile, PublishedLine(222), mutable_ltm != nullptr, "");
  const auto* in = PayloadAs<LtmControllerInputMetadata>(metadata);
  if (in == nullptr) return WrongPayload(PublishedLine(224), "LtmControllerInput");
  // A float has 24 significant bits, so long exposures are rounded: 33333333 ns is stored as
  // 33333332. Zero and negative times are not recorded.
  const auto exposure_ns = static_cast<float>(absl::ToDoubleNanoseconds(in->exposure_time));
  if (exposure_ns > 0) mutable_ltm->set_exposure_time(exposure_ns);
  // A gain above 1.0 already recorded is kept against a later one of 1.0 or less.
  if (mutable_ltm->sensor_total_gain() <= 1.0f || in->sensor_total_gain > 1.0f) {
    // With 4.0 recorded, a new 1.0 is ignored but a new 2.0 replaces it: the latest gain above 1.0
    // wins, not the largest. While the recorded gain is 1.0 or less, any new value is written.
    mutable_ltm->set_sensor_total_gain(in->sensor_total_gain);
  }
  if (mutable_ltm->post_sensor_gain() <= 1.0f || in->post_sensor_gain > 1.0f) {
    mutable_ltm->set_post_sensor_gain(in->post_sensor_gain);
  }
  if (in->viewfinder_short_tet > 0) mutable_ltm->set_viewfinder_short_tet(in->viewfinder_short_tet);
  if (in->viewfinder_long_tet > 0) mutable_ltm->set_viewfinder_long_tet(in->viewfinder_long_tet);
  // Set but not cleared here: once one payload reports video, a later one that does not leaves the
  // flag true.
  if (in->is_video_mode) mutable_ltm->set_is_video_mode(true);
  if (in->viewfinder_portrait_tet > 0) {
    mutable_ltm->set_viewfinder_portrait_tet(in->viewfinder_portrait_tet);
  }
  // An orientation of 0 counts as unset, so it does not overwrite a nonzero one recorded earlier.
  if (in->sensor_orientation != 0) mutable_ltm->set_sensor_orientation(in->sensor_orientation);
  return OkStatus();
}

// Unlike the LTM controller inputs, these values are overwritten unconditionally, so the last
// payload wins, zeros included.
Status FillDimloControllerMetadata(const OpaqueMetadata& metadata,
                                   kestcam::DimloControllerInputs* mutable_dimlo) {
  CADMO_CHECK_AT(kFile, PublishedLine(246), mutable_dimlo != nullptr, "");
  const auto* in = PayloadAs<DimloControllerInputMetadata>(metadata);
  if (in == nullptr) return WrongPayload(PublishedLine(248), "DimloControllerInput");
  SetRoi(in->sensor_crop, mutable_dimlo->mutable_sensor_roi());
  mutable_dimlo->set_image_height(static_cast<float>(in->image_height));
  mutable_dimlo->set_image_width(static_cast<float>(in->image_width));
  return OkStatus();
}

// Only binds the payload to the built-in tag table; the work is in internal::FillEisEntries(),
// which takes the table as a parameter and so can run with another one.
Status FillEisMetadata(const OpaqueMetadata& metadata, kestcam::EisCatNodeData* mutable_proto) {
  CADMO_CHECK_AT(kFile, PublishedLine(256), mutable_proto != nullptr, "");
  const auto* in = PayloadAs<EisMetadata>(metadata);
  if (in == nullptr) return WrongPayload(PublishedLine(258), "ElectronicImageStabilization");
  return internal::FillEisEntries(*in, kEisTags, mutable_proto);
}

namespace internal {

// Appends one node per entry that has data, in payload order, to the input or output list chosen
// by `is_input`. Entries with the same tag get separate nodes.
Status FillEisEntries(const EisMetadata& in, std::span<const EisTagInfo> tags,
                      kestcam::EisCatNodeData* mutable_proto) {
  const char* direction = in.is_input ? " input" : " output";
  // Every entry is checked before anything is written, so a refused payload
  // leaves the section as it was.
  for (const EisDataEntry& entry : in.data) {
    // A null pointer refuses the whole payload even when the entry claims zero units, since this
    // test does not look at the count.
    if (entry.data_ptr == nullptr) {
      return InvalidArgumentErrorBuilder(At(PublishedLine(271)))
             << "Check failed: data_entry.data_ptr != nullptr " << "Tag:" << absl::StrCat(entry.tag)
             << direction;
    }
    // Entries with zero units are exempt because the second loop skips them before it indexes the
    // table. With a table of 10 tags, tag 10 with three units is refused, while tag 10 with none
    // is only logged.
    if (entry.data_units != 0 && entry.tag >= tags.size()) {
      return InvalidArgumentErrorBuilder(At(PublishedLine(276)))
             << "Stabilization tag " << absl::StrCat(entry.tag) << direction
             << " is beyond the tag table of " << absl::StrCat(tags.size()) << " tags";
    }
  }
  for (const EisDataEntry& entry : in.data) {
    if (entry.data_units == 0) {
      LogLine(LogSeverity::kError, kFile, PublishedLine(283),
              absl::StrCat("Unexpected zero data units, ", in.is_input ? " input tag:" : " output tag:",
                           entry.tag));
      continue;
    }
    kestcam::CatNodeData* node = in.is_input ? mutable_proto->add_eis_cat_node_inputs()
                                             : mutable_proto->add_eis_cat_node_outputs();
    node->set_camera_metadata_tag_id(entry.tag);
    node->set_data_units(static_cast<uint32_t>(entry.data_units));
    // In range without a further test: the first loop has refused larger tags on entries with
    // data.
    const EisTagInfo& info = tags[entry.tag];
    // An unmapped type code does not fail the fill. The node stays in the dump with its tag and
    // unit count but without a value.
    if (!StoreByType(info.type, entry, *node)) {
      LogLine(LogSeverity::kError, kFile, PublishedLine(294),
              absl::StrCat("Unsupported data type ", std::string(1, static_cast<char>(info.type)),
                           " for tag ", info.name));
    }
  }
  return OkStatus();
}

}  // namespace internal

Status FillSensorConfigMetadata(const OpaqueMetadata& metadata, kestcam::SensorConfig* sensor_config) {
  CADMO_CHECK_AT(kFile, PublishedLine(305), sensor_config != nullptr, "");
  const auto* in = PayloadAs<SensorConfigMetadata>(metadata);
  if (in == nullptr) return WrongPayload(PublishedLine(307), "SensorConfig");
  // Converted before any field is set, so an arrangement that is refused leaves the message
  // untouched.
  StatusOr<kestcam::BayerPattern> pattern = ConvertToBayerPattern(in->color_filter_arrangement);
  if (!pattern.ok()) return pattern.status();
  sensor_config->set_bayer_pattern(*pattern);
  sensor_config->set_sensor_width(in->sensor_width);
  sensor_config->set_sensor_height(in->sensor_height);
  sensor_config->set_bit_depth(in->bit_depth);
  // Only arrangements with a Bayer pattern get here, all of a Bayer sensor.
  sensor_config->set_sensor_type(kestcam::SENSOR_TYPE_BAYER);
  sensor_config->set_varrow_enable(in->varrow_enable);
  const auto mode = static_cast<uint32_t>(in->exposure_mode);
  // Modes 0 to 2 are stored under the same number. The unsigned cast turns a negative mode into a
  // large one, so this one comparison rejects both ends. A rejected mode is logged, the field
  // keeps its previous value and the fill still succeeds.
  if (mode <= 2) {
    sensor_config->set_exposure_mode(mode);
  } else {
    LogLine(LogSeverity::kWarning, kFile, PublishedLine(321),
            absl::StrCat("Couldn't find a mapping from cadmo_api::ExposureMode with value ", mode,
                         " to kestcam::ExposureMode"));
  }
  sensor_config->set_sensor_analog_gain(in->sensor_analog_gain);
  sensor_config->set_sensor_digital_gain(in->sensor_digital_gain);
  return OkStatus();
}

Status FillSensorOutputMetadata(const OpaqueMetadata& metadata, kestcam::SensorOutput* sensor_output) {
  CADMO_CHECK_AT(kFile, PublishedLine(331), sensor_output != nullptr, "");
  const auto* in = PayloadAs<SensorOutputMetadata>(metadata);
  if (in == nullptr) return WrongPayload(PublishedLine(333), "SensorOutput");
  // The message numbers exposure types one higher than the payload: 0 is stored as 1, and 1 as 2.
  sensor_output->set_exposure_type(static_cast<uint32_t>(in->exposure_type) + 1u);
  return OkStatus();
}

// Appends the matrix in its stored order. On a message that already has gains, the new ones follow
// the old, so start from an empty one.
void FillCcmTuning(const cadmo_api::ColorCorrectionTransformParams& params,
                   kestcam::brindlecove::CcmTuning& ccm) {
  auto* gains = ccm.mutable_dynamic_param()->mutable_ccm_gains();
  gains->Add(params.matrix.begin(), params.matrix.end());
}

// Appends too, with the same need for an empty message.
void FillWbTuning(const cadmo_api::WhiteBalanceConfig& config, kestcam::brindlecove::WbTuning& wb) {
  auto* gains = wb.mutable_dynamic_param()->mutable_wb_gains();
  gains->Add(config.gains.begin(), config.gains.end());
}

Status FillOfflineInputMetadataForAwb(const OpaqueMetadata& metadata,
                                      kestcam::OfflineInputs* offline_inputs) {
  CADMO_CHECK_AT(kFile, PublishedLine(351), offline_inputs != nullptr, "");
  const auto* in = PayloadAs<AwbMetadata>(metadata);
  if (in == nullptr) return WrongPayload(PublishedLine(353), "AutoWhiteBalance");
  FillCcmTuning(in->color_correction_transform, *offline_inputs->mutable_ccm());
  FillWbTuning(in->white_balance_config, *offline_inputs->mutable_wb());
  return OkStatus();
}

Status FillOfflineInputMetadataForRawToYuvScaler(const OpaqueMetadata& metadata,
                                                 kestcam::ScalerMode* mutable_scaler_mode) {
  CADMO_CHECK_AT(kFile, PublishedLine(361), mutable_scaler_mode != nullptr, "");
  const auto* in = PayloadAs<ScalerSettingMetadata>(metadata);
  if (in == nullptr) return WrongPayload(PublishedLine(363), "RawToYuvScalerSetting");
  // Needed before the emptiness test below: with equal counts, a nonempty `crops` guarantees that
  // the other two lists also have a first element.
  if (Status counts = CheckScalerCounts(*in, /*yuv_value=*/true); !counts.ok()) return counts;
  if (in->crops.empty()) {
    return InvalidArgumentErrorBuilder(At(PublishedLine(366))) << "Raw-to-YUV scaler setting has no crop";
  }
  // The message holds a single mode, so only the first output of the payload is recorded; further
  // ones are dropped without a log.
  SetScalerMode(in->crops.front(), in->output_resolutions.front(), in->yuv_formats.front(),
                mutable_scaler_mode);
  return OkStatus();
}

Status FillOfflineInputMetadataForScalerNode(const OpaqueMetadata& metadata,
                                             kestcam::OfflineInputs* offline_inputs) {
  CADMO_CHECK_AT(kFile, PublishedLine(375), offline_inputs != nullptr, "");
  const auto* in = PayloadAs<ScalerSettingMetadata>(metadata);
  if (in == nullptr) return WrongPayload(PublishedLine(377), "FinalScalerSetting");
  if (Status counts = CheckScalerCounts(*in, /*yuv_value=*/false); !counts.ok()) return counts;
  // The edge-aware upscale node is named "kalu-gse" by the rules of this fill,
  // which say what the dump reads from a scaler payload; the offline-inputs
  // record's own field notes, and the dump controller's summary, call it
  // "pomu-gse". The fill's rules decide, since this is the code they describe.
  const bool gse = in->node_name == "kalu-gse";
  // Added only after the count checks, so a refused payload leaves no empty setting behind. Each
  // successful call adds one more setting.
  kestcam::ScalerSetting* setting =
      gse ? offline_inputs->add_gse_settings() : offline_inputs->add_scaler_settings();
  // No crops is accepted here, unlike in the raw-to-YUV fill: the setting then has no scaler
  // modes, only the upscale mode below.
  for (size_t i = 0; i < in->crops.size(); ++i) {
    SetScalerMode(in->crops[i], in->output_resolutions[i], in->yuv_formats[i],
                  setting->add_scaler_modes());
  }
  // The node kind decides the field as well as the list: a GSE setting carries its upscale step as
  // the RAISR mode, another one as the DJAG mode.
  SetScalerMode(in->upscale_crop, in->upscale_output_resolution, in->upscale_yuv_format,
                gse ? setting->mutable_raisr_mode() : setting->mutable_djag_mode());
  return OkStatus();
}

Status FillLocalToneMappingControllerOutputMetadata(const OpaqueMetadata& metadata,
                                                    kestcam::LtmControllerOutputs* ltm_proto) {
  CADMO_CHECK_AT(kFile, PublishedLine(393), ltm_proto != nullptr, "");
  const auto* in = PayloadAs<LtmControllerOutputMetadata>(metadata);
  if (in == nullptr) return WrongPayload(PublishedLine(395), "LtmControllerOutput");
  const LtmControllerGrid* grid = in->output.grid.get();
  const LtmControllerGuideCurve* curve = in->output.guide_curve.get();
  // Both parts are required and tested before the first write, so the message does not end up with
  // a grid but no curve.
  if (grid == nullptr || curve == nullptr) {
    return InvalidArgumentErrorBuilder(At(PublishedLine(399)))
           << "LTM controller output has no " << (grid == nullptr ? "grid" : "guide curve");
  }
  kestcam::LtmGrid* out_grid = ltm_proto->mutable_grid();
  out_grid->mutable_sizes()->Add(grid->sizes.begin(), grid->sizes.end());
  out_grid->mutable_strides()->Add(grid->strides.begin(), grid->strides.end());
  // Sizes and strides are already recorded as given at this point. A product that is zero or
  // negative therefore still shows its sizes in the dump, but no cell data.
  const int64_t cells = GridCellCount(grid->sizes);
  if (cells > 0) {
    const std::span<const uint16_t> data = grid->data();
    uint64_t count = static_cast<uint64_t>(cells);
    // The sizes are not trusted against the buffer: if they give 3072 cells and the grid holds
    // 3000, 3000 are dumped with a warning. A buffer longer than the product is cut to the product
    // silently.
    if (count > data.size()) {
      LogLine(LogSeverity::kWarning, kFile, PublishedLine(410),
              absl::StrCat("LTM grid sizes give ", cells, " cells but the grid holds ", data.size(),
                           "; dumping those"));
      count = data.size();
    }
    auto* values = out_grid->mutable_data();
    // Reserve() takes an int, so the count is clamped before the cast. This is only a size hint;
    // the loop below uses the full count.
    values->Reserve(static_cast<int>(std::min<uint64_t>(count, std::numeric_limits<int>::max())));
    for (uint64_t i = 0; i < count; ++i) values->Add(DumpHalfToFloat(data[i]));
  }
  kestcam::LtmGuideCurve* out_curve = ltm_proto->mutable_guide_curve();
  // Tested while still signed: a negative count cast to size_t would become huge and pass the
  // minimum below as the whole buffer. A curve without elements leaves an empty guide curve
  // message.
  if (curve->element_count > 0) {
    const std::span<const float> data = curve->data();
    const size_t count = std::min<size_t>(static_cast<size_t>(curve->element_count), data.size());
    out_curve->mutable_data()->Add(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return OkStatus();
}

Status FillFaceDetectionNodeMetadata(const OpaqueMetadata& metadata,
                                     kestcam::FaceDetectionData* face_detection_data) {
  CADMO_CHECK_AT(kFile, PublishedLine(430), face_detection_data != nullptr, "");
  const auto* in = PayloadAs<FaceDetectionResult>(metadata);
  if (in == nullptr) return WrongPayload(PublishedLine(432), "FaceDetectionNodeOutputs");
  // 66 ms as the rules of this fill give it (about four frames at 60 Hz); the
  // dump controller's summary says 264 ms. The fill's own rules decide here, as
  // for the scaler node's name above.
  const Duration timeout = Milliseconds(66);
  // Blocks the calling thread until the detector's fence is done or the timeout passes. The faces
  // are read only after an OK result.
  const FenceWaitResult waited = in->WaitForDone(timeout);
  // The timeout has to be handled first, because std::get<Status> throws when the variant holds
  // the other alternative.
  if (std::holds_alternative<FenceTimedOut>(waited)) {
    return InternalErrorBuilder(At(PublishedLine(436))) << "Face detect data timeout after " << timeout;
  }
  if (const Status& status = std::get<Status>(waited); !status.ok()) {
    return InternalErrorBuilder(At(PublishedLine(439))) << "Face detect data fence returned " << status;
  }
  for (const FaceInfo& face : in->GetFaces()) {
    kestcam::FaceDetectionNodeOutput* out = face_detection_data->add_fd_node_outputs();
    out->set_id(face.id);
    kestcam::Roi* rect = out->mutable_face_rectangle();
    rect->set_left(TruncateToInt32(face.rect.left));
    rect->set_top(TruncateToInt32(face.rect.top));
    // The width is truncated from the float difference, not taken between truncated edges: left
    // 10.6 and right 20.4 give left 10 and width 9, where truncated edges would give 10.
    rect->set_width(TruncateToInt32(face.rect.right - face.rect.left));
    rect->set_height(TruncateToInt32(face.rect.bottom - face.rect.top));
    out->set_score(face.score);
    for (const FaceLandmark& landmark : face.landmarks) {
      kestcam::FaceLandmarks* l = out->add_face_landmarks();
      l->set_x(landmark.x);
      l->set_y(landmark.y);
      l->set_z(landmark.z);
    }
    for (const FaceAttribute& attribute : face.attributes) {
      kestcam::FaceAttribute* a = out->add_face_attributes();
      // Only kind 0, the age, carries a value. Kind 1 records its confidence alone, and any other
      // kind is kept with its confidence but no type set, so the number of attributes matches the
      // payload.
      if (attribute.kind == 0) {
        a->set_type(kestcam::FaceAttribute::AGE);
        a->set_confidence(attribute.confidence);
        a->set_value(attribute.value);
      } else if (attribute.kind == 1) {
        a->set_type(kestcam::FaceAttribute::NON_HUMAN);
        a->set_confidence(attribute.confidence);
      } else {
        a->set_confidence(attribute.confidence);
      }
    }
  }
  return OkStatus();
}

}  // namespace tuning_dump_utils
}  // namespace cadmo
