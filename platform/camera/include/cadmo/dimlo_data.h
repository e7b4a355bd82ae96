// cadmo/dimlo_data.h
//
// The camera service's side of the dynamic lens-shading correction: the
// controller that the tuning library creates, the per-stream context whose
// Process() runs once per frame, its input and output records, and the luma
// shading gain grid.
//
// Example:
//   auto controller = cadmo::CreateBvqDimloController(tuning_controller);
//   auto context = controller->AcquireContext("rear");
//   cadmo::DimloContext::OutputData out;
//   (*context)->Process(input, out);  // out.lsc_tuning, out.luma_lsc
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadmo/camera_metadata.h"
#include "cadmo/camera_types.h"
#include "cadmo/check.h"
#include "cadmo/geometry.h"
#include "cadmo/status.h"
#include "cadmo/time.h"

namespace cadmo {

class TuningPoint;
class LscTuningBlockInternal;

// LumaLsc
//
// A width x height grid of luma shading gains, row-major. The size must match
// the gains (a caller's bug otherwise, which ends the process).
class LumaLsc {
 public:
  LumaLsc(int width, int height, bool enabled, std::vector<float> data)
      : width(width), height(height), enabled(enabled), data_(std::move(data)) {
    CADMO_CHECK_EQ_AT("cadmo/api/controllers/dimlo/dimlo_data", 31,
                      static_cast<size_t>(width) * static_cast<size_t>(height), data_.size());
  }

  const std::vector<float>& data() const { return data_; }

  int width;
  int height;
  bool enabled;

 private:
  std::vector<float> data_;
};

// DimloContext
//
// The correction of one stream. Used by one thread at a time.
class DimloContext {
 public:
  struct InputData {
    const cadmo_api::CommonPixelGridStatistics* stats = nullptr;
    std::shared_ptr<const TuningPoint> tuning_point;
    std::optional<GenericRoi<int>> sensor_roi;
    bool export_input_tuning = false;
    int64_t frame_number = 0;
    float frame_rate = 0.0f;
    Time timestamp;
    bool disable_dimlo = false;
    bool disable_alsc = false;
    const CameraMetadata* request_metadata = nullptr;
  };

  struct OutputData {
    std::shared_ptr<const LscTuningBlockInternal> full_tuning;
    std::shared_ptr<LscTuningBlockInternal> lsc_tuning;
    std::shared_ptr<LumaLsc> luma_lsc;
    std::shared_ptr<const LscTuningBlockInternal> input_tuning;
    bool has_output = false;
  };

  virtual ~DimloContext() = default;
  virtual Status Process(const InputData& input, OutputData& output) = 0;
};

// DimloController
//
// Owns the state that the contexts of one camera share; outlives them.
class DimloController {
 public:
  virtual ~DimloController() = default;
  virtual std::string GetInstanceName() const = 0;
  virtual StatusOr<std::shared_ptr<DimloContext>> AcquireContext(std::string_view name) = 0;
};

}  // namespace cadmo
