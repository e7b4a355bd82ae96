#include "ispture/metadata_tags.h"

#include "ispture/base_helpers.h"

namespace cadmo {
namespace {

// The standard camera metadata tag names arrive with the full tag tables; until
// then only the vendor table is populated.
const FlatHashMap<camera_metadata_tag, std::string>& StandardTagNames() {
  static const auto* names = new FlatHashMap<camera_metadata_tag, std::string>();
  return *names;
}

const FlatHashMap<camera_metadata_tag, std::string>& VendorTagNames() {
  static const auto* names = new FlatHashMap<camera_metadata_tag, std::string>{
      {static_cast<camera_metadata_tag>(kTuningUseCaseTag), "tuningUseCase"},
  };
  return *names;
}

}  // namespace

std::string MetadataTagToStringSafe(uint32_t tag) {
  const auto key = static_cast<camera_metadata_tag>(tag);
  auto standard = MapGetStatusOr(key, StandardTagNames());
  if (standard.ok()) return *standard;
  auto vendor = MapGetStatusOr(key, VendorTagNames());
  if (vendor.ok()) return *vendor;
  return std::string(vendor.status().message());
}

}  // namespace cadmo
