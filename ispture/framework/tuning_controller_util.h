// ispture/framework/tuning_controller_util.h
//
// Conversions from the camera service's terms (product, sensor module, sensor
// mode, stream size, stream use case, coordinates) to the tuning data's terms
// (camera sensor number, sensor mode, camera use case, camera state). A miss is
// answered with the invalid value and a rate-limited warning; nothing fails.
//
// Example:
//   cadmo::ConvertToCameraSensor(cadmo::ProductId::kProductF,
//                                {CameraPosition::kRear, LensType::kTele, LightSpectrum::kVisible});
//   // 22
#pragma once

#include <ostream>

#include "cadmo/camera_types.h"
#include "ispture/framework/common_tuning_point.h"
#include "ispture/v9_shared/protos/camera_state.pb.h"
#include "ispture/v9_shared/protos/tuning_usecase.pb.h"

namespace cadmo_api {
std::ostream& operator<<(std::ostream& os, const LightSpectrum& spectrum);
std::ostream& operator<<(std::ostream& os, LensType lens_type);
}  // namespace cadmo_api

namespace cadmo {

// Printed name of a camera position ("rear", ..., "unknown_camera_position").
const char* CameraPositionName(cadmo_api::CameraPosition position);

// The product's default tuning use case: its default sensor, FULL_4_3_FULL_15_30FPS,
// VIEWFINDER.
kestcam::TuningUsecase GetDefaultTuningUsecase(ProductId product);
// The camera sensor of the product's bring-up tuning (0 for an unknown product).
CameraSensor ConvertToSensorBringup(ProductId product);
// Whether the product always uses its bring-up tuning.
bool DefaultsToSensorBringup(ProductId product);
// The camera sensor number of a module, 0 when the product has none for it. A
// module outside the visible spectrum is logged as a contract breach and gets 0.
CameraSensor ConvertToCameraSensor(ProductId product, cadmo_api::SensorModuleSpec spec);
kestcam::SensorMode ConvertToSensorMode(ProductId product, const TuningSensorModeInfo& info,
                                        GenericSize<int> stream_size, UseCase use_case);
kestcam::CameraUsecase ConvertToCameraUseCase(UseCase use_case);
kestcam::CameraState ConvertToCameraState(const CommonTuningPoint& point);
// Sets all sixteen fields (all marked present); other contents are left alone.
void ConvertToLevelCoordinates(const TuningCoordinates& coordinates,
                               kestcam::LevelCoordinates* out);

}  // namespace cadmo
