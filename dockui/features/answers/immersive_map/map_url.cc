#include "dockui/features/answers/immersive_map/map_url.h"

#include <algorithm>
#include <cctype>

#include "dockui/framework/manifest.h"

extern const char kImmersiveMapPageBase64[];

namespace dockui::immersive_map {

std::string_view EmbeddedMapPage() {
  static ferrane::GzipBase64Bytes page(kImmersiveMapPageBase64);
  return page.bytes();
}

std::string MapHtml(const std::string& address, const std::optional<MapLocation>& center, const std::string& name,
                    const std::optional<MapLocation>& northEast, const std::optional<MapLocation>& southWest,
                    const ImmersiveMapSettings& settings) {
  std::string page = local_place::FillMapPage(std::string(EmbeddedMapPage()), name, address,
                                              local_place::MapAssignVariables(center, northEast, southWest));
  const bool plainKey = std::all_of(settings.mapsApiKey.begin(), settings.mapsApiKey.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
  });
  page = local_place::ReplaceFirst(std::move(page), "__FONT_HOST__", settings.fontHost);
  page = local_place::ReplaceFirst(std::move(page), "__MAPS_SCRIPT_HOST__", settings.mapsScriptHost);
  return local_place::ReplaceFirst(std::move(page), "__MAPS_API_KEY__", plainKey ? settings.mapsApiKey : "");
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[(v >> 18) & 63];
    text += kAlphabet[(v >> 12) & 63];
    text += kAlphabet[(v >> 6) & 63];
    text += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += kAlphabet[(v >> 18) & 63];
    text += kAlphabet[(v >> 12) & 63];
    text += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

std::string mapUrl(const std::string& address, const std::optional<MapLocation>& center, const std::string& name,
                   const std::optional<MapLocation>& northEast, const std::optional<MapLocation>& southWest,
                   const ImmersiveMapSettings& settings) {
  return "data:text/html;base64," + Base64(MapHtml(address, center, name, northEast, southWest, settings));
}

}  // namespace dockui::immersive_map
