/*
 * Builds each flag as a function-local static, so concurrent first calls construct it once and
 * callers can keep the returned reference.
 */
#include "dockui/visualelements/web_content_flags.h"

#include "platform/properties/properties.h"

namespace dockui::visualelements {

const BoolFlag& WebContentFlags::hideHeaderOnScrolling() {
  static const BoolFlag flag = BoolFlag::ofBool("WebContent__hide_header_on_scrolling", false);
  return flag;
}

const BoolFlag& WebContentFlags::useJavaCorvaneImplementation() {
  static const BoolFlag flag = BoolFlag::ofBool("WebContent__use_java_corvane_implementation", true);
  return flag;
}

const StringFlag& WebContentFlags::voxmereApiKey() {
  // The property is read in the static's initializer, so changing it later does not alter this
  // default.
  static const StringFlag flag = StringFlag::ofSecretString(
      "WebContent__voxmere_api_key", platform::properties::Get(kVoxmereApiKeyProperty, ""));
  return flag;
}

}  // namespace dockui::visualelements
