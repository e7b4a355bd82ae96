// The immersive map as a data URL: the embedded map page with a place's
// name, address and locations, and the deployment's hosts and maps key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dockui/features/answers/local_place/map_page.h"

namespace dockui::features::answers::immersive_map {

using local_place::MapLocation;

// The deployment's values of the page. The key has no built-in value.
using ImmersiveMapSettings = local_place::MapPageSettings;

// The embedded page as stored, unzipped once on first use.
std::string_view EmbeddedMapPage();
// The page with every value in it. A key with characters other than letters,
// digits, '-' and '_' is left out, so it cannot change the script.
std::string MapHtml(const std::string& address, const std::optional<MapLocation>& center, const std::string& name,
                    const std::optional<MapLocation>& northEast, const std::optional<MapLocation>& southWest,
                    const ImmersiveMapSettings& settings);
// "data:text/html;base64," and the standard base64 of the page.
std::string mapUrl(const std::string& address, const std::optional<MapLocation>& center, const std::string& name,
                   const std::optional<MapLocation>& northEast, const std::optional<MapLocation>& southWest,
                   const ImmersiveMapSettings& settings);
std::string Base64(std::string_view bytes);

}  // namespace dockui::features::answers::immersive_map
