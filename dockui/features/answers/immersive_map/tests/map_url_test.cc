/*
 * Checks the embedded page against its asset file, the filled page against the exact script and
 * markup expected, and the encoder against known pairs. The data URL is decoded with an outside
 * tool and compared with MapHtml's result, so the encoder is not judged by its own code.
 */
#include "dockui/features/answers/immersive_map/map_url.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/systest/tool.h"

namespace dockui::features::answers::immersive_map {
namespace {

// The key holds both '-' and '_', the two characters besides letters and digits that a key may
// have, so it must reach the page unchanged.
ImmersiveMapSettings Settings() {
  ImmersiveMapSettings settings;
  settings.fontHost = "https://fonts.example.test";
  settings.mapsScriptHost = "https://maps.example.test";
  settings.mapsApiKey = "test-key_123";
  return settings;
}

TEST(ImmersiveMap, TheEmbeddedPageIsTheAssetAsWritten) {
  // Binary mode keeps line ends as stored, since the comparison is byte for byte.
  std::ifstream asset(IMMERSIVE_MAP_ASSET, std::ios::binary);
  std::stringstream text;
  text << asset.rdbuf();
  EXPECT_EQ(EmbeddedMapPage(), text.str());
  // Equal pointers, not just equal text: both calls must view the same buffer.
  EXPECT_EQ(EmbeddedMapPage().data(), EmbeddedMapPage().data()) << "unzipped once";
}

TEST(ImmersiveMap, TheDataUrlDecodesToThePageWithTheValuesInIt) {
  // The angle brackets and the ampersand must arrive escaped in the markup, and the two absent
  // corners must leave no assignment after the centre's.
  const std::string url = mapUrl("1 <Quay>", MapLocation{1.0, 2.5}, "Fish & Chips", std::nullopt, std::nullopt,
                                 Settings());
  const std::string prefix = "data:text/html;base64,";
  // A search backwards from position 0 can match at the start alone, which makes this a prefix
  // test.
  ASSERT_EQ(url.rfind(prefix, 0), 0u);
  const systest::ToolResult decoded = systest::RunTool({"base64", "-d"}, url.substr(prefix.size()));
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  const std::string& page = decoded.out;
  EXPECT_EQ(page, MapHtml("1 <Quay>", MapLocation{1.0, 2.5}, "Fish & Chips", std::nullopt, std::nullopt, Settings()));
  EXPECT_NE(page.find("<p id=\"name\">Fish &amp; Chips</p><p id=\"address\">1 &lt;Quay&gt;</p>"), std::string::npos);
  EXPECT_NE(page.find("visibility: visible;"), std::string::npos);
  EXPECT_NE(page.find("var center, northEast, southWest, zoom = 12;\ncenter={lat:1.0,lng:2.5};\n"), std::string::npos);
  EXPECT_NE(page.find("@import url('https://fonts.example.test/css?family="), std::string::npos);
  EXPECT_NE(page.find("'https://maps.example.test/maps/api/js?key=' + encodeURIComponent('test-key_123')"),
            std::string::npos);
  EXPECT_EQ(page.find("__"), std::string::npos) << "every setting filled";

  SYSTEST_REQUIRE_TOOL("xmllint");
  const systest::ToolResult lint = systest::RunTool({"xmllint", "--html", "--noout", "-"}, page);
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
  // The output is checked besides the exit code, so that a mere warning fails the test too.
  EXPECT_EQ(lint.out + lint.err, "");
}

TEST(ImmersiveMap, WithoutTextsTheOverlayHidesAndAKeyThatCouldChangeTheScriptIsLeftOut) {
  auto settings = Settings();
  // The quote would end the script's string literal and the rest would run as a call. The whole
  // key is dropped, not just the offending characters, so the literal checked below is empty.
  settings.mapsApiKey = "key');alert('x";
  const std::string page = MapHtml("", std::nullopt, "", MapLocation{3, 4}, MapLocation{1, 2}, settings);
  EXPECT_NE(page.find("visibility: hidden;"), std::string::npos);
  EXPECT_NE(page.find("<p id=\"name\"><!--PLACE_NAME--></p>"), std::string::npos);
  // Without a centre the north-east corner comes straight after the zoom, and whole numbers keep
  // one decimal.
  EXPECT_NE(page.find("zoom = 12;\nnorthEast={lat:3.0,lng:4.0};\nsouthWest={lat:1.0,lng:2.0};\n"), std::string::npos);
  EXPECT_EQ(page.find("alert"), std::string::npos);
  EXPECT_NE(page.find("encodeURIComponent('')"), std::string::npos);
}

TEST(ImmersiveMap, Base64MatchesTheStandardAlphabetAndPadding) {
  // The rows cover no bytes, each remainder of one and two, a full group, and a group with a
  // remainder. The last has high bits set: 0xFF 0xFE splits into 63, 63 and 56, "//4".
  const struct {
    const char* bytes;
    const char* text;
  } rows[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="}};
  for (const auto& row : rows) EXPECT_EQ(Base64(row.bytes), row.text) << row.bytes;
}

}  // namespace
}  // namespace dockui::features::answers::immersive_map
