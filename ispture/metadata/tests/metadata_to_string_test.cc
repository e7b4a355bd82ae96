/*
 * Checks tag and section names, the two descriptor maps behind them, and the exact text of
 * container dumps. The map test walks a table of sections and recomputes each tag from section
 * index and position, so the totals and the table must change together. The dump tests build small
 * containers, mostly through WithValues, and compare whole strings, including the blank and
 * backspace before each closing bracket.
 */
#include "ispture/metadata/metadata_to_string.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cadmo {
namespace {

using camera_metadata_tags::camera_metadata_section;
using camera_metadata_tags::camera_metadata_tag;
using camera_metadata_tags::GetCameraMetadataSectionDescriptorMap;
using camera_metadata_tags::GetCameraMetadataTagDescriptorMap;

// Covers a section's end marker, ordinary standard tags and vendor tags from both the 0x8000 and
// the 0x8300 range, and then tags that neither table names.
TEST(MetadataTagNames, StandardThenVendorThenNotFound) {
  struct Case {
    uint32_t tag;
    const char* name;
  };
  const Case cases[] = {
      {0x00000005, "CORVANE_COLOR_CORRECTION_END"},
      {0x00010003, "CORVANE_CONTROL_AE_MODE"},
      {0x000E0000, "CORVANE_SENSOR_EXPOSURE_TIME"},
      {0x83000000, "MulticamState"},
      {0x80000004, "VENDOR.CDAF_HORIZONTAL_SUM"},
  };
  for (const Case& c : cases) {
    auto name = MetadataTagToString(c.tag);
    ASSERT_TRUE(name.ok()) << c.name;
    EXPECT_EQ(*name, c.name);
    EXPECT_EQ(MetadataTagToStringSafe(c.tag), c.name);
  }
  // The status comparison fixes the message text, which the Safe variant returns as it is. The hex
  // digits are not padded: tag 6 reads 0x6.
  EXPECT_EQ(MetadataTagToString(0x83000032).status(),
            NotFoundError("Unrecognized tag: 0x83000032"));
  EXPECT_EQ(MetadataTagToStringSafe(0x83000032), "Unrecognized tag: 0x83000032");
  // Past a section's end marker.
  EXPECT_EQ(MetadataTagToStringSafe(0x00000006), "Unrecognized tag: 0x6");
}

// The lower half plays no part in the lookup: 0x0021FFFF is far past the last tag of section 33
// and still gives that section's name. Index 34 is the section count marker, and 35 is the first
// index past it.
TEST(MetadataSectionNames, NamedByTheTagsUpperHalf) {
  EXPECT_EQ(MetadataSectionToStringSafe(0x000E0003), "CORVANE_SENSOR");
  EXPECT_EQ(MetadataSectionToStringSafe(0x80000000), "VENDOR_SECTION");
  EXPECT_EQ(MetadataSectionToStringSafe(0x00220000), "CORVANE_SECTION_COUNT");
  EXPECT_EQ(MetadataSectionToStringSafe(0x0021FFFF), "CORVANE_JPEGR");
  // A vendor tag outside the vendor section's exact index: the message names the whole tag.
  EXPECT_EQ(MetadataSectionToString(0x83000000).status(),
            NotFoundError("Unrecognized tag: 0x83000000"));
  EXPECT_EQ(MetadataSectionToStringSafe(0x00230001), "Unrecognized tag: 0x230001");
}

// Section index, name and tag count of each standard section.
struct Section {
  // The index is the tag's upper half. The tag count leaves out the end marker, whose position
  // equals the count: section 0 has 5 tags, so its end marker is 0x00000005.
  uint32_t index;
  const char* name;
  uint32_t tags;
};
constexpr Section kSections[] = {
    {0, "CORVANE_COLOR_CORRECTION", 5},   {1, "CORVANE_CONTROL", 58},
    {2, "CORVANE_DEMOSAIC", 1},           {3, "CORVANE_EDGE", 3},
    {4, "CORVANE_FLASH", 6},              {5, "CORVANE_FLASH_INFO", 4},
    {6, "CORVANE_HOT_PIXEL", 2},          {7, "CORVANE_JPEG", 10},
    {8, "CORVANE_LENS", 16},              {9, "CORVANE_LENS_INFO", 8},
    {10, "CORVANE_NOISE_REDUCTION", 3},   {11, "CORVANE_QUIRKS", 5},
    {12, "CORVANE_REQUEST", 22},          {13, "CORVANE_SCALER", 28},
    {14, "CORVANE_SENSOR", 35},           {15, "CORVANE_SENSOR_INFO", 15},
    {16, "CORVANE_SHADING", 3},           {17, "CORVANE_STATISTICS", 21},
    {18, "CORVANE_STATISTICS_INFO", 9},   {19, "CORVANE_TONEMAP", 8},
    {20, "CORVANE_LED", 2},               {21, "CORVANE_INFO", 4},
    {22, "CORVANE_BLACK_LEVEL", 1},       {23, "CORVANE_SYNC", 2},
    {24, "CORVANE_REPROCESS", 2},         {25, "CORVANE_DEPTH", 15},
    {26, "CORVANE_LOGICAL_MULTI_CAMERA", 3}, {27, "CORVANE_DISTORTION_CORRECTION", 2},
    {28, "CORVANE_HEIC", 6},              {29, "CORVANE_HEIC_INFO", 2},
    {30, "CORVANE_AUTOMOTIVE", 1},        {31, "CORVANE_AUTOMOTIVE_LENS", 1},
    {32, "CORVANE_EXTENSION", 2},         {33, "CORVANE_JPEGR", 6},
};

// Visits each position of each section and expects an end marker, a known name, a real first or
// last name, or a numbered placeholder. Adding a tag to the platform table changes the section's
// count, its end marker and the totals here.
TEST(MetadataDescriptorMaps, EveryEntryNamedOrPlaceholder) {
  // The names known for the first, the last and a few listed tags.
  const std::map<uint32_t, std::string> known = {
      {0x00000000, "CORVANE_COLOR_CORRECTION_MODE"},
      {0x00000004, "CORVANE_COLOR_CORRECTION_AVAILABLE_ABERRATION_MODES"},
      {0x00010000, "CORVANE_CONTROL_AE_ANTIBANDING_MODE"},
      {0x00010003, "CORVANE_CONTROL_AE_MODE"},
      {0x00010039, "CORVANE_CONTROL_AUTOFRAMING_STATE"},
      {0x00020000, "CORVANE_DEMOSAIC_MODE"},
      {0x000E0000, "CORVANE_SENSOR_EXPOSURE_TIME"},
      {0x000E0022, "CORVANE_SENSOR_READOUT_TIMESTAMP"},
      {0x00190000, "CORVANE_DEPTH_MAX_DEPTH_SAMPLES"},
      {0x0019000E, "CORVANE_DEPTH_AVAILABLE_DYNAMIC_DEPTH_STALL_DURATIONS_MAXIMUM_RESOLUTION"},
      {0x00210000, "CORVANE_JPEGR_AVAILABLE_JPEG_R_STREAM_CONFIGURATIONS"},
      {0x00210005, "CORVANE_JPEGR_AVAILABLE_JPEG_R_STALL_DURATIONS_MAXIMUM_RESOLUTION"},
  };
  const auto& tags = GetCameraMetadataTagDescriptorMap();
  const auto& sections = GetCameraMetadataSectionDescriptorMap();
  // The 34 sections hold 311 tags, and one end marker each makes 345.
  EXPECT_EQ(tags.size(), 345u);
  // The 34 sections of the table plus the section count and vendor markers checked below.
  EXPECT_EQ(sections.size(), 36u);
  EXPECT_EQ(sections.at(static_cast<camera_metadata_section>(34)), "CORVANE_SECTION_COUNT");
  EXPECT_EQ(sections.at(static_cast<camera_metadata_section>(0x8000)), "VENDOR_SECTION");
  size_t entries = 0;
  size_t placeholders = 0;
  for (const Section& s : kSections) {
    EXPECT_EQ(sections.at(static_cast<camera_metadata_section>(s.index)), s.name);
    // The bound is inclusive so that the end marker is visited too.
    for (uint32_t pos = 0; pos <= s.tags; ++pos) {
      const uint32_t value = (s.index << 16) + pos;
      auto it = tags.find(static_cast<camera_metadata_tag>(value));
      // A fatal check, because the lines after it dereference the iterator.
      ASSERT_NE(it, tags.end()) << std::hex << value;
      ++entries;
      const std::string prefix = std::string(s.name) + "_";
      if (pos == s.tags) {
        EXPECT_EQ(it->second, prefix + "END");
      } else if (auto k = known.find(value); k != known.end()) {
        EXPECT_EQ(it->second, k->second);
      } else if (pos == 0 || pos + 1 == s.tags) {
        // First and last tags carry their real names, never a placeholder.
        EXPECT_EQ(it->second.rfind(prefix, 0), 0u) << it->second;
        EXPECT_EQ(it->second.find("_TAG_"), std::string::npos) << it->second;
      } else if (it->second != "CORVANE_CONTROL_AE_MODE") {
        // A placeholder carries the decimal position within its section: tag 0x00010004 is
        // CORVANE_CONTROL_TAG_4.
        EXPECT_EQ(it->second, prefix + "TAG_" + std::to_string(pos));
        ++placeholders;
      }
    }
  }
  EXPECT_EQ(entries, 345u);
  // Of the 311 tags, 64 are first or last in their section: two in each of 30 sections and one in
  // each of the 4 sections with a single tag. Taking off CORVANE_CONTROL_AE_MODE as well leaves
  // 246.
  EXPECT_EQ(placeholders, 246u);
}

// A container with one entry of `count` values 1, 2, ... of type T.
template <typename T>
std::unique_ptr<CameraMetadata> WithValues(uint32_t tag, size_t count) {
  std::vector<T> values(count);
  // The cast would wrap for bytes past 255; the tests stay at 17 values or fewer.
  for (size_t i = 0; i < count; ++i) values[i] = static_cast<T>(i + 1);
  auto md = std::make_unique<CameraMetadata>();
  // Null is passed explicitly for zero values, since data() of an empty vector need not be null.
  // This gives WriteEntry an entry with count 0 and no data.
  md->Update(tag, CameraMetadata::Entry<T>(count, values.empty() ? nullptr : values.data(), nullptr));
  return md;
}

// One standard and one vendor tag, so the dumps below show names from both tables.
constexpr uint32_t kAeMode = 0x00010003;
constexpr uint32_t kVendorInt = 0x830000AE;

// An empty container gives an empty string without even the count line, whatever the level and
// indent.
TEST(MetadataToString, EmptyContainerAndHeaders) {
  EXPECT_EQ(MetadataToString(CameraMetadata(), kMetadataVerbosityAll, 2), "");

  auto owned = WithValues<uint8_t>(kAeMode, 3);
  CameraMetadata& md = *owned;
  // This entry is counted in the first line of the dumps below but has no line of its own.
  md.UpdateWithoutValue(0x00000000);
  EXPECT_EQ(MetadataToString(md, kMetadataVerbosityHeaders, 0),
            "Dumping camera metadata array: 2 entries\n"
            "CORVANE_CONTROL_AE_MODE(0x00010003): byte[3]\n");
  // A level below the named ones behaves as headers only, because the printout compares with
  // less-than. The indent leads the count line as well.
  EXPECT_EQ(MetadataToString(md, static_cast<MetadataVerbosityLevel>(-1), 1),
            " Dumping camera metadata array: 2 entries\n"
            " CORVANE_CONTROL_AE_MODE(0x00010003): byte[3]\n");
  EXPECT_EQ(MetadataToString(md, kMetadataVerbosityAll, 0),
            "Dumping camera metadata array: 2 entries\n"
            "CORVANE_CONTROL_AE_MODE(0x00010003): byte[3]\n"
            "  [1 2 3 \b]\n");

  // A zero count ends after the entry header even at the highest level, with no empty brackets.
  EXPECT_EQ(MetadataToString(*WithValues<int32_t>(kVendorInt, 0), kMetadataVerbosityAll, 0),
            "Dumping camera metadata array: 1 entries\n"
            "tuningUseCase(0x830000ae): int32_t[0]\n");

  // With the iterator refused, the dump stops after the count line, which still reports both
  // entries.
  md.RefuseIteratorForTesting();
  EXPECT_EQ(MetadataToString(md, kMetadataVerbosityAll, 4),
            "    Dumping camera metadata array: 2 entries\n");
}

// Sixteen values is the last count printed whole at the brief level. With 17, the first 16 are
// printed and the truncation note goes inside the closing bracket, while the header still gives
// the real count of 17.
TEST(MetadataToString, LevelOneTruncatesPastSixteenValues) {
  EXPECT_EQ(MetadataToString(*WithValues<int32_t>(kVendorInt, 16), kMetadataVerbosityBrief, 0),
            "Dumping camera metadata array: 1 entries\n"
            "tuningUseCase(0x830000ae): int32_t[16]\n"
            "  [1 2 3 4 5 6 7 8 \n"
            "   9 10 11 12 13 14 15 16 \b]\n");
  EXPECT_EQ(MetadataToString(*WithValues<int32_t>(kVendorInt, 17), kMetadataVerbosityBrief, 0),
            "Dumping camera metadata array: 1 entries\n"
            "tuningUseCase(0x830000ae): int32_t[17]\n"
            "  [1 2 3 4 5 6 7 8 \n"
            "   9 10 11 12 13 14 15 16 \b... (truncated)]\n");
  // The highest level has no limit, so value 17 gets a third row, and the closing bracket moves
  // there.
  EXPECT_EQ(MetadataToString(*WithValues<int32_t>(kVendorInt, 17), kMetadataVerbosityAll, 0),
            "Dumping camera metadata array: 1 entries\n"
            "tuningUseCase(0x830000ae): int32_t[17]\n"
            "  [1 2 3 4 5 6 7 8 \n"
            "   9 10 11 12 13 14 15 16 \n"
            "   17 \b]\n");
}

// Seventeen bytes fill one row of 16 and start a second; five int64 values break after the fourth.
// Continuation rows begin with a blank where the first row has its bracket, which keeps the values
// aligned.
TEST(MetadataToString, RowLengthsAndValueFormsPerType) {
  EXPECT_EQ(MetadataToString(*WithValues<uint8_t>(kAeMode, 17), kMetadataVerbosityAll, 2),
            "  Dumping camera metadata array: 1 entries\n"
            "  CORVANE_CONTROL_AE_MODE(0x00010003): byte[17]\n"
            "    [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 \n"
            "     17 \b]\n");
  EXPECT_EQ(MetadataToString(*WithValues<int64_t>(0x8300003F, 5), kMetadataVerbosityAll, 0),
            "Dumping camera metadata array: 1 entries\n"
            "faceDetectionTimeStamp(0x8300003f): int64_t[5]\n"
            "  [1 2 3 4 \n"
            "   5 \b]\n");

  CameraMetadata md;
  // Floats and doubles print with six decimals, so 1.5 reads 1.500000 and one third reads
  // 0.333333. The fifth float starts a second row.
  const float floats[] = {1.5f, -0.25f, 0, 2, 3};
  md.Update(0x83000002, CameraMetadata::Entry<float>(5, floats, nullptr));
  const double doubles[] = {1.0 / 3};
  md.Update(0x83000003, CameraMetadata::Entry<double>(1, doubles, nullptr));
  const cadmo_api::Rational rationals[] = {{1, 100}, {-3, 2}};
  // This tag is in neither table, so the lookup's failure message stands where the name would be,
  // and the values are still printed. Rationals print as they are stored, with the sign on the
  // numerator.
  md.Update(0x83000032, CameraMetadata::Entry<cadmo_api::Rational>(2, rationals, nullptr));
  EXPECT_EQ(MetadataToString(md, kMetadataVerbosityAll, 0),
            "Dumping camera metadata array: 3 entries\n"
            "STMarginRatio(0x83000002): float[5]\n"
            "  [1.500000 -0.250000 0.000000 2.000000 \n"
            "   3.000000 \b]\n"
            "STWarpTranslation(0x83000003): double[1]\n"
            "  [0.333333 \b]\n"
            "Unrecognized tag: 0x83000032(0x83000032): Rational[2]\n"
            "  [1/100 -3/2 \b]\n");
}

}  // namespace
}  // namespace cadmo
