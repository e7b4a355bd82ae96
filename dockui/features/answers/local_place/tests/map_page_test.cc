/*
 * Turns places into the HTML of the map and street-view pages and compares the resulting text. A
 * place message becomes a MapModel, its locations become script assignment lines, and these lines
 * replace placeholders in a template together with the escaped name and address. The templates are
 * short strings written in the tests, so no page asset or engine is needed. The last test puts a
 * body into the full page frame and hands the result to xmllint.
 */
#include "dockui/features/answers/local_place/map_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "testing/systest/tool.h"

namespace dockui::features::answers::local_place {
namespace {

using ::orrindale::api::client_op::ui::ShowLocalPlaceArgs;

// The name and visibility placeholders appear a second time at the end; those copies must survive,
// which shows that just the first occurrence is filled.
constexpr char kMapTemplate[] =
    "<div id=\"overlay\" style=\"visibility: <!--OVERLAY_VISIBILITY-->\">"
    "<p><!--PLACE_NAME--></p><p><!--PLACE_ADDRESS--></p></div>"
    "<script>var center, northEast, southWest; <!--ASSIGN_VARIABLES--></script>"
    "<!--PLACE_NAME--><!--OVERLAY_VISIBILITY-->";

TEST(MapModel, TakesTheNameTheBetterAddressAndTheLocationsThatAreSet) {
  ShowLocalPlaceArgs place;
  // A message with nothing set yields absent values, not empty texts or a location at 0,0.
  auto empty = MapModel::fromLocalPlace(place);
  EXPECT_FALSE(empty.name || empty.address || empty.center || empty.northEast || empty.southWest);

  // Setting an empty name still marks the field as set, so the model holds an empty string and not
  // nullopt. It is FillMapPage that later treats the two alike.
  place.set_name("");
  place.mutable_address()->set_formattedaddress("1 Long Road");
  // Setting one half of a coordinate pair is enough to create the submessage and with it the
  // location. The south-west corner is left untouched and must stay absent.
  place.mutable_coordinates()->set_latitude(1);
  place.mutable_northeast()->set_longitude(2);
  auto model = MapModel::fromLocalPlace(place);
  EXPECT_EQ(model.name, std::optional<std::string>(""));
  EXPECT_EQ(model.address, std::optional<std::string>("1 Long Road"));
  ASSERT_TRUE(model.center && model.northEast);
  EXPECT_EQ(model.center->latitude, 1);
  EXPECT_EQ(model.northEast->longitude, 2);
  EXPECT_FALSE(model.southWest);

  // Both address forms are set from here on, and the detailed one wins.
  place.mutable_address()->set_formattedaddressdetail("1 Long Road, Flat 2");
  EXPECT_EQ(MapModel::fromLocalPlace(place).address, std::optional<std::string>("1 Long Road, Flat 2"));
}

TEST(MapPage, AssignmentLinesUseTheShortestDoublesAndSkipWhatIsNotFinite) {
  // A whole number keeps its fraction, so 1.0 is written as 1.0 and not as 1.
  EXPECT_EQ((MapLocation{1.0, 2.5}).toAssignVariable("center"), "center={lat:1.0,lng:2.5};\n");
  EXPECT_EQ((MapLocation{-33.8688, 151.2093}).toAssignVariable("northEast"), "northEast={lat:-33.8688,lng:151.2093};\n");
  // The double nearest to 0.1 + 0.2 is not the one nearest to 0.3. The shortest text that reads
  // back as the same value has 17 significant digits, so printing fewer would change the
  // coordinate.
  EXPECT_EQ((MapLocation{0.1 + 0.2, 0}).toAssignVariable("c"), "c={lat:0.30000000000000004,lng:0.0};\n");
  // One coordinate that is not finite drops the whole line, since a printed nan or inf is no
  // number in a script. The page's variable then keeps the value it had.
  EXPECT_EQ((MapLocation{std::nan(""), 1}).toAssignVariable("center"), "");
  EXPECT_EQ((MapLocation{1, std::numeric_limits<double>::infinity()}).toAssignVariable("center"), "");
  // The lines come in the order center, northEast, southWest, and an absent location leaves no
  // gap: here the second line is already southWest.
  EXPECT_EQ(MapAssignVariables(MapLocation{1, 2}, std::nullopt, MapLocation{3, 4}),
            "center={lat:1.0,lng:2.0};\nsouthWest={lat:3.0,lng:4.0};\n");
  EXPECT_EQ(MapAssignVariables(std::nullopt, std::nullopt, std::nullopt), "");
}

TEST(MapPage, PlaceholdersAreFilledAtTheirFirstOccurrenceWithEscapedTexts) {
  const struct {
    const char* label;
    std::optional<std::string> name, address;
    std::string expected;
  } rows[] = {
      {"name and address", "Fish & <Chips>", "\"Quay\" 's",
       "<div id=\"overlay\" style=\"visibility: visible\"><p>Fish &amp; &lt;Chips&gt;</p>"
       "<p>&quot;Quay&quot; &#39;s</p></div><script>var center, northEast, southWest; center={lat:1.0,lng:2.5};\n"
       "</script><!--PLACE_NAME--><!--OVERLAY_VISIBILITY-->"},
      {"address only", std::nullopt, "Quay",
       "<div id=\"overlay\" style=\"visibility: visible\"><p><!--PLACE_NAME--></p><p>Quay</p></div>"
       "<script>var center, northEast, southWest; center={lat:1.0,lng:2.5};\n</script>"
       "<!--PLACE_NAME--><!--OVERLAY_VISIBILITY-->"},
      {"empty texts count as missing", "", "",
       "<div id=\"overlay\" style=\"visibility: hidden\"><p><!--PLACE_NAME--></p><p><!--PLACE_ADDRESS--></p></div>"
       "<script>var center, northEast, southWest; center={lat:1.0,lng:2.5};\n</script>"
       "<!--PLACE_NAME--><!--OVERLAY_VISIBILITY-->"},
  };
  // The assignment line is the same in each row, so the rows differ by name and address alone. One
  // non-empty text is enough to make the overlay visible, and a missing text leaves its
  // placeholder standing.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(FillMapPage(kMapTemplate, row.name, row.address, "center={lat:1.0,lng:2.5};\n"), row.expected);
  }
}

TEST(MapPage, TheStreetViewPageTakesNameCenterAndKey) {
  // The key placeholder is written twice because its second copy must stay unfilled.
  const std::string page = "<h1>__PLACE_NAME__</h1><script>__ASSIGN_VARIABLES__</script>key=__MAPS_API_KEY__ __MAPS_API_KEY__";
  MapModel model;
  model.name = "A<B";
  model.center = MapLocation{51.5, -0.125};
  EXPECT_EQ(FillStreetViewPage(page, model, "KEY"),
            "<h1>A&lt;B</h1><script>center={lat:51.5,lng:-0.125};\n</script>key=KEY __MAPS_API_KEY__");
  // An empty model treats the two placeholders differently: the missing name leaves its own in
  // place, while the missing locations replace theirs with nothing.
  EXPECT_EQ(FillStreetViewPage(page, MapModel{}, "KEY"), "<h1>__PLACE_NAME__</h1><script></script>key=KEY __MAPS_API_KEY__");
}

TEST(MapPage, ANameSpellingAPlaceholderStaysAsWrittenAndTheKeyStaysOutOfThePageText) {
  const std::string page = "<h1>__PLACE_NAME__</h1><script>__ASSIGN_VARIABLES__k='__MAPS_API_KEY__'</script>";
  MapModel model;
  // The name spells two placeholders and stands ahead of the real ones. Replacing one placeholder
  // after another over the whole text would find the copies in the name first and put the key into
  // the heading.
  model.name = "__MAPS_API_KEY__ __ASSIGN_VARIABLES__";
  model.center = MapLocation{1, 2};
  EXPECT_EQ(FillStreetViewPage(page, model, "KEY"),
            "<h1>__MAPS_API_KEY__ __ASSIGN_VARIABLES__</h1><script>center={lat:1.0,lng:2.0};\nk='KEY'</script>");

  MapPageSettings settings;
  settings.fontHost = "https://fonts.example.test";
  settings.mapsApiKey = "KEY";
  // The settings must go in before the place's texts. In the other order the first font host
  // placeholder would be the one inside the name, and the style would keep its own unfilled.
  const std::string mapPage = FillMapPage(
      FillPageSettings("<p><!--PLACE_NAME--></p><style>@import '__FONT_HOST__';</style><i>'__MAPS_API_KEY__'</i>",
                       settings),
      std::string("__FONT_HOST__ __MAPS_API_KEY__"), std::nullopt, "");
  EXPECT_EQ(mapPage, "<p>__FONT_HOST__ __MAPS_API_KEY__</p><style>@import 'https://fonts.example.test';</style><i>'KEY'</i>");
}

TEST(MapPage, OnlyAPlainKeyGoesIntoTheScripts) {
  struct Case {
    std::string key;
    std::string written;
  };
  // The accepted key consists of letters, digits, a hyphen and an underscore. A key with a quote,
  // a bracket or a space is dropped whole and not trimmed to its good part, so the page gets an
  // empty key.
  const Case cases[] = {{"AIza-Plain_key09", "AIza-Plain_key09"}, {"", ""}, {"k');alert(1);('", ""},
                        {"key with space", ""}, {"k\"", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The key can enter a page through either function, so both must apply the same rule.
    EXPECT_EQ(FillStreetViewPage("key=__MAPS_API_KEY__", MapModel{}, c.key), "key=" + c.written);
    MapPageSettings settings;
    settings.mapsApiKey = c.key;
    EXPECT_EQ(FillPageSettings("key=__MAPS_API_KEY__", settings), "key=" + c.written);
  }
}

TEST(MapPage, TheFrameHasItsHeadAndIsWellFormedHtml) {
  const std::string page = FullHtml("<p>body</p>", "https://fonts.example.test");
  // With a start position of 0, rfind can match at the very beginning only, which makes this a
  // prefix check.
  EXPECT_EQ(page.rfind("<!DOCTYPE html><html>\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"viewport\" content=\"width=1280\">\n", 0), 0u);
  EXPECT_NE(page.find("@import url('https://fonts.example.test/css?family="), std::string::npos);
  EXPECT_NE(page.find(":400,500,700"), std::string::npos);
  EXPECT_NE(page.find("padding: 0; margin: 0; background: transparent; min-height: 100vh;"), std::string::npos);
  const std::string tail = "<body>\n<p>body</p>\n</body>\n</html>\n";
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);

  // The checks above need no outside program, so they have already run when the tool is asked for.
  SYSTEST_REQUIRE_TOOL("xmllint");
  const systest::ToolResult lint = systest::RunTool({"xmllint", "--html", "--noout", "-"}, page);
  const std::string complaints = lint.out + lint.err;
  // Exit code and output are both checked because xmllint can print complaints about HTML and
  // still exit with 0.
  EXPECT_EQ(lint.exitCode, 0) << complaints;
  EXPECT_EQ(complaints, "");
}

}  // namespace
}  // namespace dockui::features::answers::local_place
