/*
 * Reads the map page settings from the deployment's properties and checks which values are let
 * through. Unset properties keep the defaults of MapPageSettings, good ones replace them, and a
 * host that is not a plain https host is ignored. Properties belong to the process and outlive a
 * test, so the fixture clears them before and after each one.
 */
#include "dockui/features/answers/local_place/map_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/properties/properties.h"

namespace dockui::features::answers::local_place {
namespace {

class MapSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::properties::Reset(); }
  void TearDown() override { platform::properties::Reset(); }
};

TEST_F(MapSettingsTest, WithoutSettingsTheHostsAreThePlaceholdersAndThereIsNoKey) {
  MapPageSettings settings = MapPageSettingsFromDeployment();
  // Compares with a default-made struct and not with a literal, so the test holds when the default
  // hosts change.
  EXPECT_EQ(settings.fontHost, MapPageSettings{}.fontHost);
  EXPECT_EQ(settings.mapsScriptHost, MapPageSettings{}.mapsScriptHost);
  EXPECT_EQ(settings.mapsApiKey, "");
}

TEST_F(MapSettingsTest, TheDeploymentsHostsAndKeyAreUsed) {
  platform::properties::Set(kMapsFontHostProperty, "https://fonts.example.test");
  platform::properties::Set(kMapsScriptHostProperty, "https://maps.example.test");
  platform::properties::Set(kMapsApiKeyProperty, "AbC-123_xyz");
  MapPageSettings settings = MapPageSettingsFromDeployment();
  EXPECT_EQ(settings.fontHost, "https://fonts.example.test");
  EXPECT_EQ(settings.mapsScriptHost, "https://maps.example.test");
  EXPECT_EQ(settings.mapsApiKey, "AbC-123_xyz");
}

TEST_F(MapSettingsTest, AHostThatIsNotAnHttpsHostIsRefusedAndTheDefaultKept) {
  // Covers a wrong scheme, a path, no scheme, an empty host and a quote. The address with a path
  // is refused whole, not cut down to its host.
  for (const char* host : {"http://maps.example.test", "https://maps.example.test/path", "maps.example.test",
                           "https://", "https://a\"b"}) {
    platform::properties::Set(kMapsScriptHostProperty, host);
    platform::properties::Set(kMapsFontHostProperty, host);
    MapPageSettings settings = MapPageSettingsFromDeployment();
    EXPECT_EQ(settings.mapsScriptHost, MapPageSettings{}.mapsScriptHost) << host;
    EXPECT_EQ(settings.fontHost, MapPageSettings{}.fontHost) << host;
  }
}

}  // namespace
}  // namespace dockui::features::answers::local_place
