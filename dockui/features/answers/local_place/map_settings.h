// The map pages' hosts and maps web API key as the deployment sets them.
//
// The device image gives them as settings (system properties); the key has no
// built-in value, and a host that is not an "https://host" URL is refused (the
// default kept) with a SEVERE log line, so a page never loads its script or
// font from a plain-text or malformed address.
//
// Example:
//   MapPageSettings settings = MapPageSettingsFromDeployment();
//   // dockui.maps.api_key=abc → settings.mapsApiKey == "abc"
#pragma once

#include "dockui/features/answers/local_place/map_page.h"

namespace dockui::features::answers::local_place {

inline constexpr const char* kMapsFontHostProperty = "dockui.maps.font_host";
inline constexpr const char* kMapsScriptHostProperty = "dockui.maps.script_host";
inline constexpr const char* kMapsApiKeyProperty = "dockui.maps.api_key";

MapPageSettings MapPageSettingsFromDeployment();

}  // namespace dockui::features::answers::local_place
