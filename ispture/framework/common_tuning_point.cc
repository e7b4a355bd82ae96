/*
 * Stores what describes one capture request and derives its standard-range form. The full
 * constructor copies its arguments into members, and the short one delegates to it with neutral
 * overrides and frame number 0. The conversion returns the same object or builds a new one through
 * the short constructor, which is how overrides and frame number get dropped.
 */
#include "ispture/framework/common_tuning_point.h"

namespace cadmo {

CommonTuningPoint::CommonTuningPoint(const UseCase& use_case, const TuningInfo& tuning_info,
                                     const TuningCoordinates& coordinates,
                                     const bool& use_sensor_bringup_tuning,
                                     CameraSensor&& camera_sensor_override,
                                     kestcam::SensorMode&& sensor_mode_override,
                                     const kestcam::CameraUsecase& camera_usecase_override,
                                     int64_t frame_number)
    : use_case_(use_case),
      tuning_info_(tuning_info),
      coordinates_(coordinates),
      use_sensor_bringup_tuning_(use_sensor_bringup_tuning),
      camera_sensor_override_(camera_sensor_override),
      sensor_mode_override_(sensor_mode_override),
      camera_usecase_override_(camera_usecase_override),
      frame_number_(frame_number) {}

// The literals passed on here are temporaries, as the two rvalue-reference parameters of the full
// constructor require; a named variable would need std::move or a copy.
CommonTuningPoint::CommonTuningPoint(const UseCase& use_case, const TuningInfo& tuning_info,
                                     const TuningCoordinates& coordinates,
                                     const bool& use_sensor_bringup_tuning)
    : CommonTuningPoint(use_case, tuning_info, coordinates, use_sensor_bringup_tuning, 0,
                        kestcam::INVALID_SENSOR_MODE, kestcam::INVALID_CAMERA_USECASE, 0) {}

StatusOr<std::shared_ptr<TuningPoint>> CommonTuningPoint::MakeSdrTuningPoint() const {
  if (use_case_.dynamic_range_profile == 1) {
    // Points handed out by the controller are shared; the block cache keeps
    // unowned copies, for which a shared copy stands in.
    std::shared_ptr<const CommonTuningPoint> self = weak_from_this().lock();
    // The lock gives null instead of throwing when no shared pointer owns this point. The cast is
    // needed because this method is const, so the caller gets mutable access to the very object
    // that other holders share.
    if (self) return std::shared_ptr<TuningPoint>(std::const_pointer_cast<CommonTuningPoint>(self));
    return std::shared_ptr<TuningPoint>(std::make_shared<CommonTuningPoint>(*this));
  }
  // hdr_on and the other first five inputs carry over unchanged.
  const UseCase sdr(use_case_.stream_mode, use_case_.torch_on, use_case_.hdr_on,
                    use_case_.night_mode, use_case_.first_party_client,
                    cadmo_api::ColorSpace{1, 3, 1}, /*dynamic_range_profile=*/1,
                    /*face_auth_session_type=*/0);
  return std::shared_ptr<TuningPoint>(
      std::make_shared<CommonTuningPoint>(sdr, tuning_info_, coordinates_, use_sensor_bringup_tuning_));
}

}  // namespace cadmo
