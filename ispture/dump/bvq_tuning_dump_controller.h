// ispture/dump/bvq_tuning_dump_controller.h
//
// The tuning dump controller: for one frame it sorts the camera service's named
// entries into one tuning debug record and returns it serialized.
//  - CreateTuningDumpController(): the controller of a product, or empty for a
//    product without a tuning dump;
//  - BvqTuningDumpController: input/output entries fill the record's sections
//    (FillInputOutputMetadata); every other entry is a block entry, filled into
//    its block's holder; the first failing block entry ends the request;
//  - GetDimloControllerLscTuning(): the lens-shading tuning that a dynamic-shading
//    controller entry carries.
// Requests share nothing: concurrent calls on one controller need no lock.
//
// Example:
//   auto controller = cadmo::CreateTuningDumpController(cadmo::ProductId::kProductC);
//   auto record = controller->GenerateSerializedTuningData(entries, cadmo_api::ExposureType::kLong);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cadmo/camera_types.h"
#include "cadmo/status.h"
#include "cadmo/tuning_dump_controller.h"
#include "ispture/dump/common_tuning_metadata.h"
#include "ispture/export.h"

namespace cadmo {

class BvqTuningDumpController : public TuningDumpController {
 public:
  // Reads "vendor.camera.debug.enable_tuning_dump_debug" once; any failed read
  // leaves debug logging off.
  explicit BvqTuningDumpController(ProductId product_id);
  ~BvqTuningDumpController() override = default;

  std::string GetInstanceName() const override;
  StatusOr<std::string> GenerateSerializedTuningData(const std::vector<TuningMetadataDump>& entries,
                                                     const cadmo_api::ExposureType& exposure_type) const override;

  // OK when the entry is an input/output entry and was filled (or is of another
  // exposure); unimplemented with an empty message for any other entry; else the
  // filler's failure.
  Status FillInputOutputMetadata(const TuningMetadataDump& entry, const cadmo_api::ExposureType& exposure_type,
                                 CommonTuningMetadataBundle& bundle) const;

 private:
  const ProductId product_id_;
  const bool debug_;
};

ISPTURE_EXPORT std::shared_ptr<TuningDumpController> CreateTuningDumpController(ProductId product_id);

namespace tuning_dump_utils {
// The lens-shading tuning of a "DimloControllerInput" record's block; null when
// the record carries no block or a block of another message type.
template <typename T>
const T* GetDimloControllerLscTuning(const OpaqueMetadata& metadata);
}  // namespace tuning_dump_utils

}  // namespace cadmo
