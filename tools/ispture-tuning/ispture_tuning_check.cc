// ispture_tuning_check <tuning folder>
//
// Loads a tuning folder the way the camera service's tuning provider does, then
// turns one capture request of the sample product (rear main camera, 1080p video
// recording at 30 fps, gain 3, 4500 K) into a tuning point and prints its tuning
// use case, camera state and the filled black-level, colour-correction and colour
// look-up blocks. Log lines of info severity and above are printed as they come.
#include <google/protobuf/text_format.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "cadmo/log.h"
#include "ispture/framework/common_tuning_point.h"
#include "ispture/framework/tuning_controller_util.h"
#include "ispture/framework/tuning_provider_base.h"
#include "ispture/v9_shared/bvq/protos/blc_param.pb.h"
#include "ispture/v9_shared/bvq/protos/ccm_param.pb.h"
#include "ispture/v9_shared/bvq/protos/clut_param.pb.h"
#include "ispture/v9_shared/bvq/protos/tuning_tree_set.pb.h"
#include "platform/log/log.h"

namespace {

// Adds no members, so Load, EncodeUsecaseKey and FillSubBlockTuning all run as TuningProviderBase
// supplies them.
class Provider : public kestcam::TuningProviderBase {};

// Takes the block as a plain protobuf Message, so one function serves all three block types and
// the descriptor supplies the printed name. The flag behind ok is cleared on failure and never set
// to true here, so a failed block still counts when later ones succeed.
void PrintBlock(const kestcam::TuningProviderBase& provider, const kestcam::TuningUsecase& usecase,
                const kestcam::CameraState& state, google::protobuf::Message* block, bool* ok) {
  const cadmo::Status status = provider.FillSubBlockTuning(usecase, state, block, true, false);
  std::cout << block->GetDescriptor()->name() << ": " << status.ToString() << "\n";
  // The status line is already out at this point, so a failed fill shows its reason. Returning
  // here keeps the contents of a block that was not filled successfully off the output.
  if (!status.ok()) {
    *ok = false;
    return;
  }
  google::protobuf::TextFormat::Printer printer;
  // Puts a repeated number field on one line as [a, b, c] instead of one line per element, which
  // keeps long coefficient lists readable.
  printer.SetUseShortRepeatedPrimitives(true);
  printer.SetInitialIndentLevel(1);
  std::string text;
  printer.PrintToString(*block, &text);
  std::cout << text;
}

}  // namespace

// Exits with 2 for a wrong argument count, 1 when the load or at least one block fails, and 0
// otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ispture_tuning_check <tuning folder>\n";
    return 2;
  }
  // Installed before Load so that messages logged while the folder is read are shown too. They go
  // to stdout like the results, so each log line appears next to the step that caused it.
  platform::log::SetSink([](platform::log::Priority p, std::string_view tag, std::string_view text) {
    if (p >= platform::log::Priority::kInfo) {
      std::cout << platform::log::PriorityLetter(p) << "/" << tag << ": " << text << "\n";
    }
  });

  Provider provider;
  const cadmo::Status loaded = provider.Load({argv[1]}, kestcam::brindlecove::TuningTreeSet::descriptor(), nullptr);
  std::cout << "Load: " << loaded.ToString() << "\n";
  if (!loaded.ok()) return 1;

  // Both the camera sensor and the sensor mode are converted for this product. They must use the
  // same value, or the use case would mix two products.
  const cadmo::ProductId product = cadmo::ProductId::kProductC;
  cadmo::TuningInfo info;
  info.sensor_module_spec = {cadmo_api::CameraPosition::kRear, cadmo_api::LensType::kNormal,
                             cadmo_api::LightSpectrum::kVisible};
  info.stream_size = {1920, 1080};
  info.sensor_mode_info.image_width = 4032;
  info.sensor_mode_info.image_height = 3024;
  // Equal minimum and maximum pin the frame rate at 30 instead of giving a range.
  info.sensor_mode_info.target_fps_min = 30;
  info.sensor_mode_info.target_fps_max = 30;
  cadmo::TuningCoordinates coordinates;
  coordinates.real_gain = 3;
  coordinates.cct = 4500;
  coordinates.frame_count = 1;
  const cadmo::UseCase use_case(3, false, false, false, true, {}, 1, 0);
  auto point = std::make_shared<cadmo::CommonTuningPoint>(use_case, info, coordinates, false, 0,
                                                          kestcam::INVALID_SENSOR_MODE,
                                                          kestcam::INVALID_CAMERA_USECASE, 1);

  // The use case is read back from the tuning point, not from the locals above, so the lookup uses
  // what the point holds. The sensor mode depends on the most inputs: product, sensor mode info,
  // stream size and use case.
  kestcam::TuningUsecase usecase;
  usecase.set_camera_sensor(cadmo::ConvertToCameraSensor(product, point->tuning_info_.sensor_module_spec));
  usecase.set_sensor_mode(cadmo::ConvertToSensorMode(product, point->tuning_info_.sensor_mode_info,
                                                     point->tuning_info_.stream_size, point->use_case_));
  usecase.set_camera_usecase(cadmo::ConvertToCameraUseCase(point->use_case_));
  const kestcam::CameraState state = cadmo::ConvertToCameraState(*point);
  std::cout << "Tuning point: frame " << point->frame_number_ << ", use case " << provider.EncodeUsecaseKey(usecase)
            << ", state {" << state.level_coordinates().ShortDebugString() << "}\n";

  // Shared by the three calls below. They run unconditionally, so one failing block does not hide
  // the result of the next.
  bool ok = true;
  kestcam::brindlecove::BlcTuning blc;
  kestcam::brindlecove::CcmTuning ccm;
  kestcam::brindlecove::ClutTuning clut;
  PrintBlock(provider, usecase, state, &blc, &ok);
  PrintBlock(provider, usecase, state, &ccm, &ok);
  PrintBlock(provider, usecase, state, &clut, &ok);
  return ok ? 0 : 1;
}
