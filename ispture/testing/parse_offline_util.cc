/*
 * Turns serialized tuning data into live tuning blocks or plain parameter values. A packed Any
 * goes through a registry that maps its message name to a factory, while JSON text is parsed into
 * a protobuf message that either is the block's own tuning or is read out into the caller's type.
 * Presence and list lengths are checked before values are copied out of the lists. Failures come
 * back as a status, except from the functions that return a block pointer directly, which return
 * null. The only shared state is the built-in registry, filled once on first use and only read
 * afterwards.
 */
#include "ispture/testing/parse_offline_util.h"

#include <google/protobuf/util/json_util.h>

#include <algorithm>
#include <mutex>

#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/v9_shared/protos/simulation_export.pb.h"

namespace cadmo_testing {

using cadmo::InvalidArgumentError;
using cadmo::Status;
using cadmo::StatusOr;
namespace bc = kestcam::brindlecove;

namespace {

// The protobuf JSON mapping with default options: unknown fields are errors.
bool ParseJson(std::string_view json, google::protobuf::Message* message) {
  // The StringPiece refers to the caller's characters without copying them, so the view need not
  // be null-terminated. Only success or failure is kept; the parser's own error text is dropped
  // and the callers supply their own.
  return google::protobuf::util::JsonStringToMessage(
             google::protobuf::StringPiece(json.data(), json.size()), message)
      .ok();
}

}  // namespace

namespace internal {

// Both fields are looked up by name and the results go straight into reflection, so the message
// type must have a static_param message with a bool enable. FindFieldByName() returns null for an
// unknown name, and there is no check for that here. After the call static_param is present, even
// when `enable` is false.
void SetStaticEnable(google::protobuf::Message* tuning, bool enable) {
  const auto* static_field = tuning->GetDescriptor()->FindFieldByName("static_param");
  auto* static_param = tuning->GetReflection()->MutableMessage(tuning, static_field);
  const auto* enable_field = static_param->GetDescriptor()->FindFieldByName("enable");
  static_param->GetReflection()->SetBool(static_param, enable_field, enable);
}

StatusOr<std::unique_ptr<cadmo::TuningBlock>> CreateTuningBlockFromAny(
    const google::protobuf::Any& any, const TuningBlockFactoryMap& registry) {
  const std::string& url = any.type_url();
  const size_t slash = url.rfind('/');
  if (slash == std::string::npos) return InvalidArgumentError(url);
  // Cutting after the last slash lets the prefix contain slashes itself:
  // "a/b/kestcam.brindlecove.WbTuning" gives "kestcam.brindlecove.WbTuning". That matches the
  // registry keys, which are full message names without a prefix.
  const std::string type_name = url.substr(slash + 1);
  auto it = registry.find(type_name);
  if (it == registry.end()) return cadmo::NotFoundError(type_name);
  return it->second(any);
}

template <typename X>
std::unique_ptr<cadmo::IspTuningBlock<X>> CreateTuningBlockFromJsonProto(std::string_view json) {
  auto block = std::make_unique<cadmo::IspTuningBlock<X>>();
  X* tuning = block->mutable_tuning();
  // An empty text is not valid JSON, so it has to be caught before the parser would reject it. It
  // differs from "{}", which parses and gives a block with no field set, whereas here both
  // switches are written as false.
  if (json.empty()) {
    tuning->set_enable(false);
    SetStaticEnable(tuning, false);
    return block;
  }
  if (!ParseJson(json, tuning)) return nullptr;
  return block;
}

// The template body is visible only in this source file, so each message type used from elsewhere
// needs an explicit instantiation here. A call with another type would compile against the header
// and then fail to link.
template std::unique_ptr<cadmo::IspTuningBlock<bc::GammaTuning>>
CreateTuningBlockFromJsonProto<bc::GammaTuning>(std::string_view);
template std::unique_ptr<cadmo::IspTuningBlock<bc::GtnrTuning>>
CreateTuningBlockFromJsonProto<bc::GtnrTuning>(std::string_view);
template std::unique_ptr<cadmo::IspTuningBlock<bc::GtnrSharpenerTuning>>
CreateTuningBlockFromJsonProto<bc::GtnrSharpenerTuning>(std::string_view);
template std::unique_ptr<cadmo::IspTuningBlock<bc::RgbYuvConversionTuning>>
CreateTuningBlockFromJsonProto<bc::RgbYuvConversionTuning>(std::string_view);

}  // namespace internal

void RegisterBvqTuningBlocks(TuningBlockFactoryMap* registry) {
  using internal::RegisterFactory;
// ISPTURE_BVQ_TUNING_BLOCKS applies this macro to each entry of its list, so an entry for
// BlcTuning becomes RegisterFactory<bc::BlcTuning>(registry). The second argument is part of the
// list's format and is not used here. A type added to that list is registered without a change to
// this function.
#define ISPTURE_BVQ_FACTORY(message, bit) RegisterFactory<bc::message>(registry);
  ISPTURE_BVQ_TUNING_BLOCKS(ISPTURE_BVQ_FACTORY)
#undef ISPTURE_BVQ_FACTORY
}

StatusOr<std::unique_ptr<cadmo::TuningBlock>> CreateBvqTuningBlockFromAny(
    const google::protobuf::Any& any) {
  // Allocated once and never deleted, so no destructor runs at exit and the map stays usable for
  // code that runs during shutdown.
  static auto* const registry = new TuningBlockFactoryMap();
  static std::once_flag filled;
  // Threads that arrive during the first call wait until the map is full. From then on it is only
  // read, so the lookup below takes no lock. The lambda needs no capture because `registry` is
  // static.
  std::call_once(filled, [] { RegisterBvqTuningBlocks(registry); });
  return internal::CreateTuningBlockFromAny(any, *registry);
}

namespace gtnr {

StatusOr<cadmo_api::ColorCorrectionTransformParams> ParseOfflineColorCorrectionTransformParams(
    std::string_view json) {
  bc::CcmTuning tuning;
  if (!ParseJson(json, &tuning)) return InvalidArgumentError("Parse CcmTuning proto failed");
  // An absent dynamic_param would read as an empty default message, so this check lets the caller
  // tell a missing section from a wrong number of gains.
  if (!tuning.has_dynamic_param()) return InvalidArgumentError("dynamic_param not found in CcmTuning");
  const auto& gains = tuning.dynamic_param().ccm_gains();
  // The copy below does not check the room in the matrix, so the count has to be exact before it
  // runs. The gains keep their order.
  if (gains.size() != 9) return InvalidArgumentError("ccm_gains_size() should be 9");
  cadmo_api::ColorCorrectionTransformParams params;
  std::copy(gains.begin(), gains.end(), params.matrix.begin());
  return params;
}

StatusOr<cadmo_api::WhiteBalanceConfig> ParseOfflineWhiteBalanceConfig(std::string_view json) {
  bc::WbTuning tuning;
  if (!ParseJson(json, &tuning)) return InvalidArgumentError("Parse WbTuning proto failed");
  if (!tuning.has_dynamic_param()) return InvalidArgumentError("dynamic_param not found in WbTuning");
  const auto& gains = tuning.dynamic_param().wb_gains();
  // Entries after the third are ignored, so 2, 1, 1.5, 9 gives the same result as 2, 1, 1.5.
  if (gains.size() < 3) return InvalidArgumentError("wb_gains_size() should be at least 3");
  cadmo_api::WhiteBalanceConfig config;
  // The middle gain is used twice, for the two green channels.
  config.gains = {gains[0], gains[1], gains[1], gains[2]};
  return config;
}

namespace {

// Serves both gain tables: `sharpener` selects the list, and N, deduced from the caller's array,
// sets the required length. `lut` is written only after the parse and the length check have
// passed. Both accessors return references into `input`, so choosing between them copies nothing.
template <size_t N>
Status ParseGainLut(std::string_view json, bool sharpener, std::array<float, N>& lut) {
  kestcam::simulation::TranslatorInput input;
  if (!ParseJson(json, &input)) return InvalidArgumentError("Parse TranslatorInput proto failed");
  const auto& values = sharpener ? input.sharpener_gtm_gain_lut() : input.gtm_gain_lut();
  // The size of a protobuf list is a signed int, hence the cast of N. A list of 256 values is
  // accepted for the main table and refused for the sharpener table, which needs 257.
  if (values.size() != static_cast<int>(N)) return InvalidArgumentError("Wrong gtm_gain_lut size");
  std::copy(values.begin(), values.end(), lut.begin());
  return cadmo::OkStatus();
}

}  // namespace

Status ParseOfflineTranslatorInput(std::string_view json, std::array<float, 256>& gtm_gain_lut) {
  return ParseGainLut(json, false, gtm_gain_lut);
}

Status ParseOfflineTranslatorSharpenerInput(std::string_view json,
                                            std::array<float, 257>& sharpener_gtm_gain_lut) {
  return ParseGainLut(json, true, sharpener_gtm_gain_lut);
}

std::unique_ptr<cadmo::IspTuningBlock<bc::GammaTuning>> ParseOfflineBvqGammaTuningBlock(
    std::string_view json) {
  return internal::CreateTuningBlockFromJsonProto<bc::GammaTuning>(json);
}

std::unique_ptr<cadmo::IspTuningBlock<bc::GtnrTuning>> ParseOfflineBvqGtnrTuningBlock(
    std::string_view json) {
  constexpr int kNoiseScaleGains = 32;
  auto block = internal::CreateTuningBlockFromJsonProto<bc::GtnrTuning>(json);
  if (block == nullptr) return block;
  auto* dynamic = block->mutable_tuning()->mutable_dynamic_param();
  // Only a list with no entries is filled; a JSON text that gives even one gain keeps its list as
  // it is. The block made from an empty text gets the 32 gains too. Taking the mutable
  // dynamic_param creates that section when the JSON left it out.
  if (dynamic->noise_scale_gains_size() == 0) {
    for (int i = 0; i < kNoiseScaleGains; ++i) dynamic->add_noise_scale_gains(1.0f);
  }
  return block;
}

std::unique_ptr<cadmo::IspTuningBlock<bc::GtnrSharpenerTuning>>
ParseOfflineBvqGtnrSharpenerTuningBlock(std::string_view json) {
  return internal::CreateTuningBlockFromJsonProto<bc::GtnrSharpenerTuning>(json);
}

std::unique_ptr<cadmo::IspTuningBlock<bc::RgbYuvConversionTuning>>
ParseOfflineBvqRgbYuvConversionTuningBlock(std::string_view json) {
  return internal::CreateTuningBlockFromJsonProto<bc::RgbYuvConversionTuning>(json);
}

StatusOr<kestcam::LscTables> ParseOfflineLscTables(std::string_view json) {
  kestcam::LscTables tables;
  if (!ParseJson(json, &tables)) return InvalidArgumentError("Parse LscTables proto failed");
  return tables;
}

Status ParseOfflineCameraFrameConfig(std::string_view json,
                                     cadmo::GenericSize<int>& ipp_output_size,
                                     cadmo::GenericRect<int>& itsc_crop,
                                     cadmo::GenericSize<int>& itsc_output_size,
                                     std::array<double, 2>& noise_model) {
  kestcam::simulation::CameraFrameConfig config;
  if (!ParseJson(json, &config)) return InvalidArgumentError("Parse CameraFrameConfig proto failed");
  // Reading an absent submessage would give a 0 x 0 size without an error, so presence is tested
  // before each of the three geometry fields is read.
  if (!config.has_ipp_output_size()) {
    return InvalidArgumentError("ipp_output_size not found in CameraFrameConfig");
  }
  ipp_output_size = {config.ipp_output_size().width(), config.ipp_output_size().height()};
  if (!config.has_itsc_crop_roi()) {
    return InvalidArgumentError("itsc_crop_roi not found in CameraFrameConfig");
  }
  const auto& roi = config.itsc_crop_roi();
  // Widened so that a far corner beyond the int range cannot overflow.
  const int64_t right = int64_t{roi.left()} + roi.width();
  // With left 2147483000 and width 1000 the sum is 2147484000, which the clamp below brings down
  // to 2147483647. The crop then ends at the int limit instead of wrapping to a negative corner.
  const int64_t bottom = int64_t{roi.top()} + roi.height();
  // The message stores the crop as left, top, width and height, while this constructor takes
  // corners: left 100 with width 640 becomes right 740.
  itsc_crop = cadmo::GenericRect<int>::FromLtrb(
      roi.left(), roi.top(), static_cast<int>(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX)),
      static_cast<int>(std::clamp<int64_t>(bottom, INT32_MIN, INT32_MAX)));
  if (!config.has_itsc_output_size()) {
    return InvalidArgumentError("itsc_output_size not found in CameraFrameConfig");
  }
  itsc_output_size = {config.itsc_output_size().width(), config.itsc_output_size().height()};
  // Both indexes read below must exist, and a longer list is refused as well. This test comes
  // last, so a failure here leaves noise_model unchanged although the three geometry outputs are
  // already set.
  if (config.noise_models_size() != 2) {
    return InvalidArgumentError("Size of noise_models incorrect in CameraFrameConfig");
  }
  noise_model = {config.noise_models(0), config.noise_models(1)};
  return cadmo::OkStatus();
}

}  // namespace gtnr
}  // namespace cadmo_testing
