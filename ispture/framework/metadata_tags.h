// ispture/framework/metadata_tags.h
//
// The camera metadata tags the tuning framework writes: the vendor tag that
// carries a frame's tuning use case; with the tag-name functions.
//
// Example:
//   cadmo::MetadataTagToStringSafe(cadmo::kTuningUseCaseTag);  // "tuningUseCase"
//   cadmo::MetadataTagToStringSafe(0x83000032);  // "Unrecognized tag: 0x83000032"
#pragma once

#include <cstdint>

#include "ispture/metadata/metadata_to_string.h"

namespace cadmo {

// Vendor tag with three int32 values: camera sensor, sensor mode, camera use case.
inline constexpr uint32_t kTuningUseCaseTag = 0x830000AE;

}  // namespace cadmo
