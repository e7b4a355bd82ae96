/*
 * Builds the HTML of the map and street view pages by filling placeholders in page templates. A
 * place message becomes a MapModel, whose coordinates turn into script assignments and whose name
 * and address are escaped as text. The settings supply the hosts and the key, and the key is
 * dropped unless it is made of plain characters. As the fills run one after another over the same
 * text, their order matters wherever a value could itself spell a placeholder.
 */
#include "dockui/features/answers/local_place/map_page.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

namespace dockui::features::answers::local_place {

// Writes the shortest digits that read back as the same double. A whole number gets a decimal
// point, so 48 becomes "48.0", while "1e+22" already has an exponent and stays as it is. Expects a
// finite value; toAssignVariable checks that before calling.
std::string ShortestDouble(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string MapLocation::toAssignVariable(const std::string& variable) const {
  // A non-finite coordinate would make the script line invalid.
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return "";
  // For example, variable "center" at latitude 48.5 and longitude 2 gives
  // center={lat:48.5,lng:2.0}; and a line break.
  return variable + "={lat:" + ShortestDouble(latitude) + ",lng:" + ShortestDouble(longitude) + "};\n";
}

// Copies only what the message has; the other fields stay unset, which the page fillers take as
// nothing to show. The detailed address wins over the plain one, and it is presence that decides,
// not content.
MapModel MapModel::fromLocalPlace(const ::orrindale::api::client_op::ui::ShowLocalPlaceArgs& place) {
  MapModel model;
  if (place.has_name()) model.name = place.name();
  if (place.address().has_formattedaddressdetail()) {
    model.address = place.address().formattedaddressdetail();
  } else if (place.address().has_formattedaddress()) {
    model.address = place.address().formattedaddress();
  }
  const auto location = [](const auto& coordinates) {
    return MapLocation{coordinates.latitude(), coordinates.longitude()};
  };
  if (place.has_coordinates()) model.center = location(place.coordinates());
  if (place.has_northeast()) model.northEast = location(place.northeast());
  if (place.has_southwest()) model.southWest = location(place.southwest());
  return model;
}

// Works byte by byte and touches ASCII characters only, so UTF-8 names pass through intact.
// Handling each input byte once means the "&" of an entity just written isn't escaped again.
std::string EscapeHtmlText(const std::string& text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// Replaces one occurrence and doesn't look into the value it inserts. Text without the placeholder
// comes back unchanged, so a template may omit one.
std::string ReplaceFirst(std::string text, const std::string& placeholder, const std::string& value) {
  const auto at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

// An unset or non-finite location adds no line, so the result can hold fewer assignments than
// there are arguments, or be empty.
std::string MapAssignVariables(const std::optional<MapLocation>& center, const std::optional<MapLocation>& northEast,
                               const std::optional<MapLocation>& southWest) {
  std::string lines;
  if (center) lines += center->toAssignVariable("center");
  if (northEast) lines += northEast->toAssignVariable("northEast");
  if (southWest) lines += southWest->toAssignVariable("southWest");
  return lines;
}

// The overlay is visible if either the name or the address has text. Without both, it is hidden
// and their placeholders remain, which HTML treats as comments.
std::string FillMapPage(std::string page, const std::optional<std::string>& name,
                        const std::optional<std::string>& address, const std::string& assignments) {
  bool overlay = false;
  if (name && !name->empty()) {
    // Escaping turns the "<" of a name into "&lt;", so a name spelling one of the later comment
    // placeholders can't be taken for it.
    page = ReplaceFirst(std::move(page), "<!--PLACE_NAME-->", EscapeHtmlText(*name));
    overlay = true;
  }
  if (address && !address->empty()) {
    page = ReplaceFirst(std::move(page), "<!--PLACE_ADDRESS-->", EscapeHtmlText(*address));
    overlay = true;
  }
  page = ReplaceFirst(std::move(page), "<!--OVERLAY_VISIBILITY-->", overlay ? "visible" : "hidden");
  // Goes in unescaped, since it is script and not text.
  return ReplaceFirst(std::move(page), "<!--ASSIGN_VARIABLES-->", assignments);
}

std::string FillStreetViewPage(std::string page, const MapModel& model, const std::string& mapsApiKey) {
  // The key and the script lines first: escaping leaves "__" placeholders in
  // a name as they are, and a name spelling one must not take its place.
  page = ReplaceFirst(std::move(page), "__MAPS_API_KEY__", ScriptSafeMapsKey(mapsApiKey));
  page = ReplaceFirst(std::move(page), "__ASSIGN_VARIABLES__",
                      model.center ? model.center->toAssignVariable("center") : std::string());
  if (model.name && !model.name->empty()) {
    page = ReplaceFirst(std::move(page), "__PLACE_NAME__", EscapeHtmlText(*model.name));
  }
  return page;
}

// Accepts the lower-case scheme followed by a bare host, with or without a port. A path, even a
// single trailing slash, a query, a fragment, user info, quotes, spaces, control characters and
// non-ASCII bytes are refused, as is the scheme alone.
bool IsHttpsHost(const std::string& url) {
  constexpr std::string_view kScheme = "https://";
  if (url.rfind(kScheme, 0) != 0 || url.size() == kScheme.size()) return false;
  for (size_t i = kScheme.size(); i < url.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative; the cast makes the comparison
    // with 0x7F catch them.
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (c <= ' ' || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\' || c == '\'' || c == '"' || c >= 0x7F) {
      return false;
    }
  }
  return true;
}

// All or nothing: "ab-1_c" is returned as it is, while "ab'c" gives an empty string rather than a
// shortened key. An empty key stays empty.
std::string ScriptSafeMapsKey(const std::string& key) {
  const bool plain = std::all_of(key.begin(), key.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
  });
  return plain ? key : std::string();
}

std::string FillPageSettings(std::string page, const MapPageSettings& settings) {
  page = ReplaceFirst(std::move(page), "__FONT_HOST__", settings.fontHost);
  page = ReplaceFirst(std::move(page), "__MAPS_SCRIPT_HOST__", settings.mapsScriptHost);
  return ReplaceFirst(std::move(page), "__MAPS_API_KEY__", ScriptSafeMapsKey(settings.mapsApiKey));
}

// The host lands inside a quoted CSS url with a path right behind it, so it must contain no quote
// and end without a slash, the form IsHttpsHost accepts.
std::string DocumentHead(const std::string& fontHost) {
  return "<!DOCTYPE html><html>\n"
         "<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=1280\">\n"
         "<style>\n"
         "@import url('" + fontHost + "/css?family=Lindra+Sans:400,500,700');\n"
         "html, body { padding: 0; margin: 0; background: transparent; min-height: 100vh; }\n"
         "</style>\n"
         "</head>\n";
}

// The body is inserted as given, so text in it has to be escaped beforehand.
std::string FullHtml(const std::string& body, const std::string& fontHost) {
  return DocumentHead(fontHost) + "<body>\n" + body + "\n</body>\n</html>\n";
}

}  // namespace dockui::features::answers::local_place
