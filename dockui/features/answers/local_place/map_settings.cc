#include "dockui/features/answers/local_place/map_settings.h"

#include <string>

#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::answers::local_place {

namespace {

// The setting's host when it is an https host; otherwise the default, with the
// refusal logged (the value itself is a host, not a secret).
std::string HostSetting(const char* property, const std::string& fallback) {
  std::string value = platform::properties::Get(property, "");
  if (value.empty()) return fallback;
  if (IsHttpsHost(value)) return value;
  toolkit::Logger::Get("map_settings")
      .severe(std::string("The setting ") + property + " is not an https host and is ignored: \"" + value + "\"");
  return fallback;
}

}  // namespace

MapPageSettings MapPageSettingsFromDeployment() {
  MapPageSettings settings;
  settings.fontHost = HostSetting(kMapsFontHostProperty, settings.fontHost);
  settings.mapsScriptHost = HostSetting(kMapsScriptHostProperty, settings.mapsScriptHost);
  settings.mapsApiKey = platform::properties::Get(kMapsApiKeyProperty, "");
  return settings;
}

}  // namespace dockui::features::answers::local_place
