// ispture/metadata_tags.h
//
// Camera metadata tag names, as far as the tuning framework needs them: the
// vendor tag that carries a frame's tuning use case, and the tag-name function.
//
// Example:
//   cadmo::MetadataTagToStringSafe(cadmo::kTuningUseCaseTag);  // "tuningUseCase"
//   cadmo::MetadataTagToStringSafe(7);  // "key: 7 not found in map"
#pragma once

#include <cstdint>
#include <string>

namespace cadmo {

// Vendor tag with three int32 values: camera sensor, sensor mode, camera use case.
inline constexpr uint32_t kTuningUseCaseTag = 0x830000AE;

// The tag's name from the standard table, else from the vendor table, else the
// message of the failed look-up. Never fails.
std::string MetadataTagToStringSafe(uint32_t tag);

}  // namespace cadmo
