// ispture/framework/common_tuning_point.h
//
// CommonTuningPoint: the record of one capture request as the tuning controller
// sees it (use case, tuning information, coordinates, debug overrides, frame
// number) with the fence that tells waiters when its frame has been produced.
// Points are created as shared objects; a copy shares its source's fence and has
// no shared owner.
//
// Example:
//   auto p = std::make_shared<cadmo::CommonTuningPoint>(use_case, info, coords, false);
//   p->MakeSdrTuningPoint();  // p itself when it is already standard range
#pragma once

#include <cstdint>
#include <memory>

#include "cadmo/camera_types.h"
#include "cadmo/tuning.h"
#include "ispture/v9_shared/protos/tuning_usecase.pb.h"

namespace cadmo {

class CommonTuningPoint : public TuningPoint,
                          public std::enable_shared_from_this<CommonTuningPoint> {
 public:
  CommonTuningPoint(const UseCase& use_case, const TuningInfo& tuning_info,
                    const TuningCoordinates& coordinates, const bool& use_sensor_bringup_tuning,
                    CameraSensor&& camera_sensor_override, kestcam::SensorMode&& sensor_mode_override,
                    const kestcam::CameraUsecase& camera_usecase_override, int64_t frame_number);
  CommonTuningPoint(const UseCase& use_case, const TuningInfo& tuning_info,
                    const TuningCoordinates& coordinates, const bool& use_sensor_bringup_tuning);
  CommonTuningPoint(const CommonTuningPoint& other) = default;
  ~CommonTuningPoint() override = default;

  // The standard-dynamic-range form of this point: the point itself when its
  // profile is already standard, else a new point with profile 1, colour space
  // (1, 3, 1), no face-authentication session, no overrides, frame number 0 and a
  // fence of its own. A point that no shared pointer owns yields a shared copy.
  StatusOr<std::shared_ptr<TuningPoint>> MakeSdrTuningPoint() const override;
  float GetStaggeredHdrRatio() const override { return coordinates_.staggered_hdr_ratio; }

  // Read directly by the controller, the conversions and the remote tuning link.
  UseCase use_case_;
  TuningInfo tuning_info_;
  TuningCoordinates coordinates_;
  bool use_sensor_bringup_tuning_ = false;
  CameraSensor camera_sensor_override_ = 0;
  kestcam::SensorMode sensor_mode_override_ = kestcam::INVALID_SENSOR_MODE;
  kestcam::CameraUsecase camera_usecase_override_ = kestcam::INVALID_CAMERA_USECASE;
  int64_t frame_number_ = 0;
};

}  // namespace cadmo
