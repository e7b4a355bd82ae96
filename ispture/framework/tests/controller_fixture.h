// Shared fixtures of the controller tests: a tuning folder with trees for all
// 25 blocks, made with protoc from text (cadmo::testing::TuningFolder), and the
// request of the sample product (rear main camera, 1080p video recording at
// 30 fps).
#pragma once

#include <filesystem>
#include <string>

#include "cadmo/camera_types.h"
#include "ispture/framework/testing/tuning_folder.h"
#include "ispture/framework/tuning_controller_util.h"
#include "ispture/framework/tuning_provider_base.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"

namespace cadmo::testing_fixture {

namespace fs = std::filesystem;

inline constexpr ProductId kProduct = ProductId::kProductC;

using cadmo::testing::AnyText;
using cadmo::testing::TuningFolder;

// kestcam.brindlecove.<Field>: blc -> BlcTuning's prefix "Blc".
inline std::string BlockPrefix(const std::string& field) {
  std::string out = "kestcam.brindlecove.";
  bool upper = true;
  for (char c : field) {
    if (c == '_') {
      upper = true;
    } else {
      out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    }
  }
  return out;
}

// All 25 trees: enabled, one leaf on the gain level with empty parameters,
// except blc, whose offsets follow the gain: [1, 2] -> base, [4, 8] -> base + 20.
inline std::string FullTrees(float blc_base = 60) {
  std::string text;
  const auto* d = kestcam::brindlecove::TuningTreeSet::descriptor();
  for (int i = 0; i < d->field_count(); ++i) {
    const std::string field = d->field(i)->name();
    const std::string type = BlockPrefix(field);
    std::string levels;
    if (field == "blc") {
      for (auto [lo, hi, v] : {std::tuple{1.f, 2.f, blc_base}, std::tuple{4.f, 8.f, blc_base + 20}}) {
        levels += "nodes { lower: " + std::to_string(lo) + " upper: " + std::to_string(hi) + " dynamic_param { " +
                  AnyText(type + "DynamicParam", "offsets_r: [" + std::to_string(v) + "]") + " } } ";
      }
    } else {
      levels = "nodes { lower: 0 upper: 100 dynamic_param { " + AnyText(type + "DynamicParam", "") + " } }";
    }
    text += field + " { enable: true static_param { " + AnyText(type + "StaticParam", "") +
            " } dynamic_top_level { type: GAIN " + levels + " } } ";
  }
  return text;
}

inline std::string UsecaseText(const kestcam::TuningUsecase& u) {
  return "camera_sensor: " + std::to_string(u.camera_sensor()) +
         " sensor_mode: " + kestcam::SensorMode_Name(u.sensor_mode()) +
         " camera_usecase: " + kestcam::CameraUsecase_Name(u.camera_usecase());
}

inline kestcam::TuningUsecase MakeUsecase(uint32_t sensor, kestcam::SensorMode mode, kestcam::CameraUsecase usecase) {
  kestcam::TuningUsecase u;
  u.set_camera_sensor(sensor);
  u.set_sensor_mode(mode);
  u.set_camera_usecase(usecase);
  return u;
}

// The use case of SampleInfo() with SampleUseCase().
inline kestcam::TuningUsecase SampleTuningUsecase() {
  return MakeUsecase(7, kestcam::FULL_16_9_1080P_30FPS, kestcam::VIDEO_RECORDING);
}

// The sample use case and the product's default use case, all 25 trees each.
inline void AddSampleAndDefault(const cadmo::testing::TuningFolder& folder) {
  folder.AddUsecase("sample.binarypb", UsecaseText(SampleTuningUsecase()), FullTrees(60));
  folder.AddUsecase("default.binarypb", UsecaseText(GetDefaultTuningUsecase(kProduct)), FullTrees(10));
}

inline TuningInfo SampleInfo() {
  TuningInfo info;
  info.sensor_module_spec = {cadmo_api::CameraPosition::kRear, cadmo_api::LensType::kNormal,
                             cadmo_api::LightSpectrum::kVisible};
  info.stream_size = {1920, 1080};
  info.sensor_mode_info.image_width = 4032;
  info.sensor_mode_info.image_height = 3024;
  info.sensor_mode_info.target_fps_min = 30;
  info.sensor_mode_info.target_fps_max = 30;
  return info;
}

inline UseCase SampleUseCase() { return UseCase(3, false, false, false, true, {}, 1, 0); }

inline TuningCoordinates SampleCoordinates(float gain = 1.5f) {
  TuningCoordinates c;
  c.real_gain = gain;
  c.cct = 4500;
  c.frame_count = 1;
  return c;
}

}  // namespace cadmo::testing_fixture
