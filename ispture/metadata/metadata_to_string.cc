/*
 * Turns metadata tags, sections and whole containers into text for logs. MetadataToString walks
 * the container's entries and hands each typed value to WriteEntry, which prints a header line
 * and, depending on the level, rows of values. Names come from descriptor map lookups that return
 * a status; the Safe variants replace a failure by its message, so a dump goes on past an unknown
 * tag.
 */
#include "ispture/metadata/metadata_to_string.h"

#include <absl/strings/str_format.h>

#include <algorithm>
#include <sstream>
#include <string_view>
#include <type_traits>
#include <variant>

#include "cadmo/check.h"
#include "ispture/framework/base_helpers.h"
#include "ispture/metadata/vendor_tags.h"

namespace cadmo {
namespace {

// Values per printed row: 17 bytes take a row of 16 and a row of 1, while 17 int32 values take
// rows of 8, 8 and 1.
template <typename T>
constexpr size_t RowLength() {
  if constexpr (std::is_same_v<T, uint8_t>) return 16;
  if constexpr (std::is_same_v<T, int32_t>) return 8;
  return 4;
}

// Each form ends in a blank, which the closing step in WriteEntry counts on. Bytes go through %u
// because a stream would print them as characters.
template <typename T>
void WriteValue(std::ostringstream& os, const T& v) {
  if constexpr (std::is_same_v<T, uint8_t>) {
    os << absl::StrFormat("%u ", v);
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    os << absl::StrFormat("%f ", static_cast<double>(v));
  } else if constexpr (std::is_same_v<T, cadmo_api::Rational>) {
    os << absl::StrFormat("%d/%d ", v.numerator, v.denominator);
  } else {
    os << v << ' ';
  }
}

constexpr size_t kBriefValueLimit = 16;

template <typename T>
void WriteEntry(std::ostringstream& os, uint32_t tag, const CameraMetadata::Entry<T>& entry,
                MetadataVerbosityLevel level, const std::string& indent) {
  os << absl::StrFormat("%s%s(0x%08x): %s[%d]\n", indent, MetadataTagToStringSafe(tag), tag,
                        CameraMetadata::TypeTraits<T>::kTypeStr, entry.count);
  if (level < kMetadataVerbosityBrief) return;
  size_t count = entry.count;
  bool truncated = false;
  if (level == kMetadataVerbosityBrief && count > kBriefValueLimit) {
    count = kBriefValueLimit;
    truncated = true;
  }
  // Must come before the pointer check: an entry without values may carry null data.
  if (count == 0) return;
  const T* data_ptr = entry.data;
  CADMO_CHECK_AT("ispture/metadata/metadata_to_string.cc", __LINE__, data_ptr != nullptr, "");
  constexpr size_t kRow = RowLength<T>();
  for (size_t start = 0; start < count; start += kRow) {
    os << indent << "  " << (start == 0 ? '[' : ' ');
    const size_t end = std::min(count, start + kRow);
    for (size_t i = start; i < end; ++i) WriteValue(os, data_ptr[i]);
    // The backspace is a character in the text and removes nothing from the string; on a terminal
    // it moves the bracket over the last blank. Comparisons must expect " \b]".
    if (end == count) os << '\b' << (truncated ? "... (truncated)]" : "]");
    os << '\n';
  }
}

}  // namespace

// The standard table is asked first, so the vendor table only sees tags that it lacks.
StatusOr<std::string> MetadataTagToString(uint32_t tag) {
  auto standard = MapGetStatusOr(static_cast<camera_metadata_tag>(tag),
                                 camera_metadata_tags::GetCameraMetadataTagDescriptorMap());
  if (standard.ok()) return *standard;
  return cadmo_vendor_tags::GetName(tag);
}

std::string MetadataTagToStringSafe(uint32_t tag) {
  auto name = MetadataTagToString(tag);
  if (name.ok()) return *name;
  return std::string(name.status().message());
}

// Tag 0x000E0003 looks up section 0x0E. Vendor tag 0x83000000 gives 0x8300, which differs from the
// vendor section's index 0x8000 and is not found.
StatusOr<std::string> MetadataSectionToString(uint32_t tag) {
  auto section = MapGetStatusOr(static_cast<camera_metadata_section>(tag >> 16),
                                camera_metadata_tags::GetCameraMetadataSectionDescriptorMap());
  if (section.ok()) return *section;
  return NotFoundError(absl::StrFormat("Unrecognized tag: 0x%x", tag));
}

std::string MetadataSectionToStringSafe(uint32_t tag) {
  auto name = MetadataSectionToString(tag);
  if (name.ok()) return *name;
  return std::string(name.status().message());
}

std::string MetadataToString(const CameraMetadata& metadata, MetadataVerbosityLevel level,
                             uint32_t indent) {
  if (metadata.IsEmpty()) return "";
  const std::string blanks(indent, ' ');
  std::ostringstream os;
  os << blanks << "Dumping camera metadata array: " << metadata.EntryCount() << " entries\n";
  std::unique_ptr<CameraMetadata::EntryIterator> it = metadata.CreateEntryIterator();
  // Without an iterator the entry count line is still returned.
  if (it == nullptr) return os.str();
  for (; !it->IsEnd(); it->Advance()) {
    const CameraMetadata::TaggedEntry& entry = it->Get();
    std::visit(
        [&](const auto& value) {
          // An entry without a value prints nothing, although the count line includes it.
          if constexpr (!std::is_same_v<std::decay_t<decltype(value)>, std::monostate>) {
            WriteEntry(os, entry.tag, value, level, blanks);
          }
        },
        entry.value);
  }
  it.reset();
  return os.str();
}

}  // namespace cadmo
