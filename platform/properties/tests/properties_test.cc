/*
 * Checks the property store through its public functions, covering defaults, refused writes, typed
 * parsing and file loading. The store is shared by the whole process, so the fixture clears both
 * the environment variable and the store around each test. Tests that need a file write it to a
 * temporary folder first.
 */
#include "platform/properties/properties.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "testing/systest/temp_dir.h"

namespace platform::properties {
namespace {

class PropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the variable unset, the first access after Reset() loads nothing, so a test starts from
    // an empty store whatever the caller's environment holds.
    unsetenv("DEVICE_PROPERTIES_FILE");
    Reset();
  }
  void TearDown() override {
    unsetenv("DEVICE_PROPERTIES_FILE");
    Reset();
  }
};

TEST_F(PropertiesTest, GetFallsBackToTheDefaultWhenUnsetOrEmpty) {
  EXPECT_EQ(Get("ro.vendor.bluetooth.evb_bdaddr", "none"), "none");
  EXPECT_FALSE(Find("ro.vendor.bluetooth.evb_bdaddr").has_value());
  ASSERT_TRUE(Set("ro.vendor.bluetooth.evb_bdaddr", "22:22:67:C6:69:73"));
  EXPECT_EQ(Get("ro.vendor.bluetooth.evb_bdaddr", "none"), "22:22:67:C6:69:73");
  ASSERT_TRUE(Set("ro.vendor.bluetooth.evb_bdaddr", ""));
  EXPECT_EQ(Get("ro.vendor.bluetooth.evb_bdaddr", "none"), "none");
}

TEST_F(PropertiesTest, SetRefusesEmptyKeysAndOverlongValues) {
  EXPECT_FALSE(Set("", "x"));
  EXPECT_TRUE(Set("k", std::string(kMaxValueLength, 'a')));
  // One character over the limit is refused, and the 91-character value stored before must
  // survive.
  EXPECT_FALSE(Set("k", std::string(kMaxValueLength + 1, 'b')));
  EXPECT_EQ(Get("k", ""), std::string(kMaxValueLength, 'a'));
}

TEST_F(PropertiesTest, TypedReadsUseTheDefaultForMalformedText) {
  struct Case {
    const char* value;
    bool as_bool;
    int64_t as_int;
  } cases[] = {
      {"1", true, 1},       {"true", true, -9},  {"off", false, -9}, {"0", false, 0},
      {"0x10", true, 16},   {"12a", true, -9},   {"maybe", true, -9},
      {"99999999999999999999", true, -9},
  };
  // -9 appears in no input, so it shows that GetInt fell back. With a default of true, only "off"
  // and "0" prove a parsed false. The twenty-digit number overflows int64_t and must also fall
  // back.
  for (const Case& c : cases) {
    Set("typed", c.value);
    EXPECT_EQ(GetBool("typed", true), c.as_bool) << c.value;
    EXPECT_EQ(GetInt("typed", -9), c.as_int) << c.value;
  }
}

TEST_F(PropertiesTest, LoadsTheFileNamedByTheEnvironmentOnFirstUse) {
  const systest::TempDir folder("properties");
  const std::string path = folder.file("props.txt");
  {
    // The stream's own scope closes and flushes the file before the store reads it.
    std::ofstream out(path);
    out << "# comment\n\n  persist.a = one \nno_equals_line\nro.b=two=2\n=nokey\n";
  }
  setenv("DEVICE_PROPERTIES_FILE", path.c_str(), 1);
  // Marks the store as not loaded, so the next Get() consults the variable just set.
  Reset();
  EXPECT_EQ(Get("persist.a", ""), "one");
  EXPECT_EQ(Get("ro.b", ""), "two=2");
  EXPECT_FALSE(Find("no_equals_line").has_value());
}

TEST_F(PropertiesTest, LoadFileReportsAnUnreadableFile) {
  EXPECT_FALSE(LoadFile("/nonexistent/props.txt"));
}

}  // namespace
}  // namespace platform::properties
