// Random texts through the ten offline input parsers, and random Any messages
// through the block registry: none may crash, leak or read out of bounds.
#include <google/protobuf/any.pb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "cadmo/log.h"
#include "ispture/framework/bvq_tuning_blocks.h"
#include "ispture/testing/parse_offline_util.h"

namespace {

// The names of the registry's block messages (bvq_tuning_blocks.h).
const std::vector<std::string>& TypeNames() {
  static const std::vector<std::string> names =
      std::apply([](const auto&... block) { return std::vector<std::string>{block.GetName()...}; },
                 cadmo::internal::TuningTypes::BuildTuple());
  return names;
}

void Parsers(std::string_view json) {
  using namespace cadmo_testing::gtnr;
  ParseOfflineColorCorrectionTransformParams(json).status().IgnoreError();
  ParseOfflineWhiteBalanceConfig(json).status().IgnoreError();
  std::array<float, 256> lut{};
  ParseOfflineTranslatorInput(json, lut).IgnoreError();
  std::array<float, 257> sharpener{};
  ParseOfflineTranslatorSharpenerInput(json, sharpener).IgnoreError();
  ParseOfflineBvqGammaTuningBlock(json);
  ParseOfflineBvqGtnrTuningBlock(json);
  ParseOfflineBvqGtnrSharpenerTuningBlock(json);
  ParseOfflineBvqRgbYuvConversionTuningBlock(json);
  ParseOfflineLscTables(json).status().IgnoreError();
  cadmo::GenericSize<int> ipp, itsc_size;
  cadmo::GenericRect<int> crop;
  std::array<double, 2> noise{};
  ParseOfflineCameraFrameConfig(json, ipp, crop, itsc_size, noise).IgnoreError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cadmo::SetMinLogSeverity(cadmo::LogSeverity::kFatal);
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint8_t mode = data[0];
  if (mode < 128) {
    Parsers(rest);
    return 0;
  }
  google::protobuf::Any any;
  if (mode < 192) {
    // The whole Any from the bytes (type URL included).
    if (!any.ParseFromArray(rest.data(), static_cast<int>(rest.size()))) return 0;
  } else {
    // The value of one registered type.
    any.set_type_url("type.googleapis.com/kestcam.brindlecove." + TypeNames()[mode % TypeNames().size()]);
    any.set_value(std::string(rest));
  }
  cadmo_testing::CreateBvqTuningBlockFromAny(any).status().IgnoreError();
  return 0;
}
