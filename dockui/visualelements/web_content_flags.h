// dockui/visualelements/web_content_flags.h
//
// WebContentFlags: the experiment flags of the browser window and the web-view
// service. Each declaration is created once, on first use.
//
// The speech web-content service's key is a secret of the deployment: its default is
// read, at first use, from the system property kVoxmereApiKeyProperty, and is empty
// when the deployment does not set it. The flag is a secret flag, so it describes
// itself without its value.
#pragma once

#include <string>

#include "dockui/visualelements/experiment_flag.h"

namespace dockui::visualelements {

struct WebContentFlags {
  // The deployment setting that supplies the default of voxmereApiKey().
  static constexpr const char* kVoxmereApiKeyProperty = "dockui.web_content.voxmere_api_key";

  static const BoolFlag& hideHeaderOnScrolling();
  static const BoolFlag& useJavaCorvaneImplementation();
  static const StringFlag& voxmereApiKey();
};

}  // namespace dockui::visualelements
