// ispture/framework/tuning_factory.h
//
// The camera service's entry point for image-quality tuning: CreateTuningController
// makes the tuning data provider of the product (CreateTuningProvider) and the
// controller over the chip's 25-block registry; the remote-tuning provider and
// controller take their place when a network-link property asks for them.
//
// Example:
//   auto controller = cadmo::CreateTuningController(cadmo::ProductId::kProductC, calibration);
//   (*controller)->GetInstanceName();  // "bvq-tuning-controller"
#pragma once

#include <memory>

#include "cadmo/camera_types.h"
#include "cadmo/containers.h"
#include "cadmo/status.h"
#include "cadmo/tuning.h"
#include "ispture/export.h"
#include "ispture/framework/tuning_provider_base.h"

namespace cadmo {

using LensShadingCalibrationMap = FlatHashMap<TuningSensorKey, cadmo_api::LensShadingCalibrationData>;

// The served platform of a product: 1 or 2, 0 for a product this library does not serve.
int ProductPlatform(ProductId product);

// The provider of the product's tuning, or empty when none can be made.
std::unique_ptr<kestcam::TuningProviderBase> CreateTuningProvider(ProductId product,
                                                                  const LensShadingCalibrationMap& calibration);

// Always succeeds; a controller without provider answers "Invalid provider".
ISPTURE_EXPORT StatusOr<std::shared_ptr<TuningController>> CreateTuningController(
    ProductId product, const LensShadingCalibrationMap& calibration);

}  // namespace cadmo
