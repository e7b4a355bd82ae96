// ispture/metadata/metadata_to_string.h
//
// Names of camera metadata tags and sections, and a printout of a whole metadata
// container as indented text for logs and dumps. Standard tags are named from
// the platform's tag tables, every other tag from the vendor tag table.
//
// Example:
//   cadmo::MetadataTagToStringSafe(0x00010003);        // "CORVANE_CONTROL_AE_MODE"
//   cadmo::MetadataTagToStringSafe(0x83000000);        // "MulticamState"
//   cadmo::MetadataSectionToStringSafe(0x000E0003);    // "CORVANE_SENSOR"
//   cadmo::MetadataToString(metadata, cadmo::kMetadataVerbosityBrief, 2);
//   // "  Dumping camera metadata array: 1 entries\n"
//   // "  CORVANE_CONTROL_AE_MODE(0x00010003): byte[1]\n"
//   // "    [1 \b]\n"
#pragma once

#include <cstdint>
#include <string>

#include "cadmo/camera_metadata.h"
#include "cadmo/containers.h"
#include "cadmo/status.h"
#include "ispture/export.h"

namespace cadmo {

// How much of each entry MetadataToString prints: below 1 the entry headers only,
// 1 at most sixteen values per entry, 2 and above every value.
enum MetadataVerbosityLevel : int {
  kMetadataVerbosityHeaders = 0,
  kMetadataVerbosityBrief = 1,
  kMetadataVerbosityAll = 2,
};

namespace camera_metadata_tags {
// Standard tag (section index << 16 | position) -> enumerator name; the end
// marker of each section included.
const FlatHashMap<camera_metadata_tag, std::string>& GetCameraMetadataTagDescriptorMap();
// Section index -> name; the section count and the vendor section included.
const FlatHashMap<camera_metadata_section, std::string>& GetCameraMetadataSectionDescriptorMap();
}  // namespace camera_metadata_tags

// The standard name, else the vendor name, else not-found "Unrecognized tag: 0x<hex>".
ISPTURE_EXPORT StatusOr<std::string> MetadataTagToString(uint32_t tag);
// The name, or the failure's message. Never fails.
ISPTURE_EXPORT std::string MetadataTagToStringSafe(uint32_t tag);
// The name of the tag's section (the tag's upper 16 bits), else not-found naming
// the whole tag.
ISPTURE_EXPORT StatusOr<std::string> MetadataSectionToString(uint32_t tag);
ISPTURE_EXPORT std::string MetadataSectionToStringSafe(uint32_t tag);

// The whole container, each line led by `indent` blanks; empty for an empty one.
ISPTURE_EXPORT std::string MetadataToString(const CameraMetadata& metadata,
                                            MetadataVerbosityLevel level, uint32_t indent);

}  // namespace cadmo
