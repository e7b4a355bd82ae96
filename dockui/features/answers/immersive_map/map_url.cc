/*
 * Fills the stored map page with a deployment's settings and a place's values, then packs the text
 * into a data URL. mapUrl calls MapHtml for the page and Base64 for the encoding. The unzipped
 * page is the one thing kept between calls; each call fills its own copy of it.
 */
#include "dockui/features/answers/immersive_map/map_url.h"

#include "dockui/framework/manifest.h"

extern const char kImmersiveMapPageBase64[];

namespace dockui::features::answers::immersive_map {

std::string_view EmbeddedMapPage() {
  // Static, so that the returned view stays valid after the call.
  static ferrane::GzipBase64Bytes page(kImmersiveMapPageBase64);
  return page.bytes();
}

std::string MapHtml(const std::string& address, const std::optional<MapLocation>& center, const std::string& name,
                    const std::optional<MapLocation>& northEast, const std::optional<MapLocation>& southWest,
                    const ImmersiveMapSettings& settings) {
  // The deployment's values first, so that a name spelling one of their
  // placeholders stays as written.
  std::string page = local_place::FillPageSettings(std::string(EmbeddedMapPage()), settings);
  return local_place::FillMapPage(std::move(page), name, address,
                                  local_place::MapAssignVariables(center, northEast, southWest));
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  text.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Where char is signed, a byte from 0x80 up would widen to a negative number and set the
    // higher bits too, hence the casts.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[(v >> 18) & 63];
    text += kAlphabet[(v >> 12) & 63];
    text += kAlphabet[(v >> 6) & 63];
    text += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing low bytes count as zero. "f" (0x66) gives the indices 25 and 32, "Zg", and two
    // '=' complete the group of four.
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

}  // namespace dockui::features::answers::immersive_map
