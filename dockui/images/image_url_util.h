// dockui/images/image_url_util.h
//
// URLs of the image-serving service: whether a URL is one, and the option
// string (image_url_options.h) it carries, read and rewritten. Two forms:
//   content  https://host/abc=w100-h50       (one or two path segments)
//   legacy   https://host/a/b/c/d/w100/f.jpg (four to six; options fifth)
// A first segment "image" is not counted and stays in front.
//
// The host names are settings of the deployment: the system properties below,
// read on first use (see KastelHostSettingsFromProperties()).
//
// Example:
//   dockui::images::SetKastelHostSettings({.production = R"(img\.example\.test)"});
//   photos::ImageUrlOptions size;
//   size.set_width(448);
//   mergeImageUrlOptions("https://img.example.test/abc=s0", size);
//   // "https://img.example.test/abc=s0-w448"
#pragma once

#include <string>
#include <string_view>

#include "dockui/images/image_url_options.h"

namespace dockui::images {

// Each set is one RE2 alternative of host texts (a port may be part of it:
// "127\.0\.0\.1:8080"); an empty set recognises nothing.
struct KastelHostSettings {
  std::string production = {};           // letter case ignored
  std::string productionWithImage = {};  // production hosts whose path must start with "/image"
  std::string lowPriority = {};          // letter case ignored
  std::string sandboxDev = {};           // letter case significant
  std::string corpDev = {};              // letter case significant
};

// The system properties of the five sets, and the production set's default
// (the stand-in's host); the other sets are empty unless set.
inline constexpr char kKastelProductionHostsProperty[] = "dockui.images.hosts.production";
inline constexpr char kKastelProductionWithImageHostsProperty[] = "dockui.images.hosts.production_with_image";
inline constexpr char kKastelLowPriorityHostsProperty[] = "dockui.images.hosts.low_priority";
inline constexpr char kKastelSandboxDevHostsProperty[] = "dockui.images.hosts.sandbox_dev";
inline constexpr char kKastelCorpDevHostsProperty[] = "dockui.images.hosts.corp_dev";
inline constexpr char kDefaultKastelProductionHosts[] = R"(img\.example\.test)";

// The host sets the system properties give. The first use of the URL
// functions below takes them; a set there that is no valid expression is
// logged once and recognises nothing.
KastelHostSettings KastelHostSettingsFromProperties();

// Replaces the host sets; a set that is no valid expression is an
// ArgumentError and leaves the previous settings in place.
void SetKastelHostSettings(const KastelHostSettings& settings);

enum class ImageUrlType { kInvalidUrl, kLegacyUrl, kContentUrl };
// "ImageUrlType.INVALID_URL" and so on.
std::string ImageUrlTypeText(ImageUrlType type);

// Whether the URL text starts with an optional "http:" or "https:", "//", a
// host of one of the sets, and "/".
bool isKastelUrl(std::string_view url);

// The options of an image-serving URL. A FormatException "The provided url is
// not a valid kastel url" for any other URL, the URI parser's FormatException
// for text that is no URI, and the option parser's errors unchanged.
ParsedImageUrlOptions getImageUrlOptions(std::string_view url);

// The URL with `options` merged into its options; query and fragment stay.
// Fails like getImageUrlOptions.
std::string mergeImageUrlOptions(std::string_view url, const ImageUrlOptions& options);

}  // namespace dockui::images
