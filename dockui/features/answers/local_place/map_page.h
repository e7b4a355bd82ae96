// The text of the map and street-view pages of a place: the map model taken
// from a place, the filling of the pages' placeholders (each at its first
// occurrence only), the script lines that assign the map's locations, and the
// document frame around a page body.
#pragma once

#include <optional>
#include <string>

#include "orrindale/api/client_op/ui.pb.h"

namespace dockui::features::answers::local_place {

struct MapLocation {
  double latitude = 0;
  double longitude = 0;
  // "<variable>={lat:<latitude>,lng:<longitude>};\n" with the shortest decimal
  // texts that read back as the same doubles; empty when either is not finite.
  std::string toAssignVariable(const std::string& variable) const;
};

struct MapModel {
  std::optional<std::string> name;
  std::optional<std::string> address;
  std::optional<MapLocation> center;
  std::optional<MapLocation> northEast;
  std::optional<MapLocation> southWest;

  static MapModel fromLocalPlace(const ::orrindale::api::client_op::ui::ShowLocalPlaceArgs& place);
};

// The deployment's values of the map pages: the web-font host, the maps
// script host (each "https://host") and the maps web API key, which has no
// built-in value.
struct MapPageSettings {
  std::string fontHost = "https://fonts.invalid";
  std::string mapsScriptHost = "https://maps.invalid";
  std::string mapsApiKey;
};

// True for "https://" followed by a host without white space or path.
bool IsHttpsHost(const std::string& url);

// `text` for element content: & < > " and ' escaped.
std::string EscapeHtmlText(const std::string& text);
// The shortest decimal text of `value` that reads back as it; whole numbers keep ".0".
std::string ShortestDouble(double value);
// `text` with the first occurrence of `placeholder` replaced; unchanged without one.
std::string ReplaceFirst(std::string text, const std::string& placeholder, const std::string& value);

// The assignment lines of the map page: center, northEast, southWest, each when present.
std::string MapAssignVariables(const std::optional<MapLocation>& center, const std::optional<MapLocation>& northEast,
                               const std::optional<MapLocation>& southWest);
// The map page template with the name, address, overlay visibility and
// assignment placeholders filled.
std::string FillMapPage(std::string page, const std::optional<std::string>& name,
                        const std::optional<std::string>& address, const std::string& assignments);
// The street-view template with the name, center and key placeholders filled.
std::string FillStreetViewPage(std::string page, const MapModel& model, const std::string& mapsApiKey);
// `page` with "__FONT_HOST__", "__MAPS_SCRIPT_HOST__" and "__MAPS_API_KEY__"
// filled at their first occurrence. Fill these before the place's texts, so
// that a name spelling a placeholder stays as written.
std::string FillPageSettings(std::string page, const MapPageSettings& settings);
// The key as it may go into a script: empty when it holds characters other
// than letters, digits, '-' and '_'.
std::string ScriptSafeMapsKey(const std::string& key);

// The full document around `body`: utf-8, laid out 1280 CSS pixels wide, the
// sans-serif web font in 400, 500 and 700 from `fontHost` ("https://host"),
// and a transparent page at least one screen tall.
std::string FullHtml(const std::string& body, const std::string& fontHost);
// The document head, shared with the embedded map page.
std::string DocumentHead(const std::string& fontHost);

}  // namespace dockui::features::answers::local_place
