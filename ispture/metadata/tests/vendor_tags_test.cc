/*
 * Pins the tag table and its look-ups to one another. Sample identifiers check the name and type
 * answers and the error text for identifiers the table lacks. A walk over kTagSections then
 * compares each record's name with the map's and the section sizes with a fixed list, and a last
 * walk collects the flagged tags. Adding or removing a tag means updating these counts and ranges
 * together with the table.
 */
#include "ispture/metadata/vendor_tags.h"

#include <gtest/gtest.h>

#include <vector>

namespace cadmo_vendor_tags {
namespace {

TEST(VendorTags, LooksUpNameAndType) {
  struct Case {
    uint32_t id;
    const char* name;
    int32_t type;
  };
  const Case cases[] = {
      {0x83000000, "MulticamState", kTypeByte},
      {0x80000004, "VENDOR.CDAF_HORIZONTAL_SUM", kTypeInt64},
      {0x830000BB, "sensorSyncMode", kTypeInt32},
      {0x8300005F, "isLumiqRquest", kTypeByte},
      {0x83000011, "3a_metadata_enabled", kTypeByte},
      {0x8300003F, "faceDetectionTimeStamp", kTypeInt64},
      {0x83000002, "STMarginRatio", kTypeFloat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto name = GetName(c.id);
    // ok() is asserted first because the next line dereferences the result, which holds no name
    // when the look-up failed.
    ASSERT_TRUE(name.ok());
    EXPECT_EQ(*name, c.name);
    auto type = GetType(c.id);
    ASSERT_TRUE(type.ok());
    EXPECT_EQ(*type, c.type);
  }
}

TEST(VendorTags, UnknownIdentifiersAreNotFoundWithTheirHexadecimalValue) {
  struct Case {
    uint32_t id;
    const char* message;
  };
  const Case cases[] = {
      {0x83000032, "Unrecognized tag: 0x83000032"},  // the free identifier mid-range
      {0x00010003, "Unrecognized tag: 0x10003"},     // a standard tag
      {5, "Unrecognized tag: 0x5"},
      {0x830000BC, "Unrecognized tag: 0x830000bc"},  // just past the range, lower case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(GetName(c.id).status(), cadmo::NotFoundError(c.message));
    EXPECT_EQ(GetType(c.id).status(), cadmo::NotFoundError(c.message));
  }
}

TEST(VendorTags, TableHoldsTwelveSectionsAndEveryIdentifierOnce) {
  std::vector<size_t> counts;
  size_t total = 0;
  for (const TagSection& section : kTagSections) {
    counts.push_back(section.tags.size());
    total += section.tags.size();
    for (const Tag& tag : section.tags) {
      // Every record is what the map answers for its identifier.
      auto it = GetTagMap().find(tag.id);
      ASSERT_NE(it, GetTagMap().end());
      // The map keeps the first record of a repeated identifier, so a later one under another name
      // would show up here as a mismatch.
      EXPECT_EQ(it->second.name, tag.name);
    }
  }
  EXPECT_EQ(counts, (std::vector<size_t>{8, 2, 3, 10, 21, 15, 27, 34, 18, 10, 39, 6}));
  EXPECT_EQ(total, 193u);
  EXPECT_EQ(GetTagMap().size(), 193u);
  EXPECT_EQ(kTagSections[0].name, "com.veltra.multicam");
  EXPECT_EQ(kTagSections[11].name, "com.veltra.cadmo");
  // The identifiers fill 0x83000000..0x830000BB except 0x83000032, and 0x80000000..5.
  for (uint32_t id = 0x83000000; id <= 0x830000BB; ++id) {
    // 0x83000000 to 0x830000BB is 188 numbers; less the one gap and plus the six from 0x80000000
    // on, that makes the 193 counted above.
    EXPECT_EQ(GetTagMap().contains(id), id != 0x83000032) << std::hex << id;
  }
  for (uint32_t id = 0x80000000; id <= 0x80000005; ++id) EXPECT_TRUE(GetTagMap().contains(id));
}

TEST(VendorTags, FlagIsSetOnTheTenDebugTagsOnly) {
  std::vector<std::string_view> flagged;
  for (const TagSection& section : kTagSections) {
    for (const Tag& tag : section.tags) {
      if (tag.flag) flagged.push_back(tag.name);
    }
  }
  // Vectors compare element by element, so the names must stand in table order: by section first,
  // then by place within the section.
  EXPECT_EQ(flagged, (std::vector<std::string_view>{
                         "aeDebugPreview", "afDebugPreview", "awbDebugPreview", "debugUiEnabled",
                         "afDebugUiBlob", "pdDumpStart", "afDebugControl",
                         "statsAfActuatorDacEnabled", "statsAfActuatorDacTimestamps",
                         "statsAfActuatorDacReadouts"}));
  EXPECT_FALSE(GetTagMap().at(0x830000AE).flag);
  EXPECT_EQ(GetTagMap().at(0x830000AE).name, "tuningUseCase");
  EXPECT_EQ(GetTagMap().at(0x830000AE).type, kTypeInt32);
}

}  // namespace
}  // namespace cadmo_vendor_tags
