/*
 * Rewrites picture URLs to ask for the pixels that will be drawn. adaptUrl() converts logical to
 * device pixels and picks the rewrite by the kind of URL. KastelNetworkImage calls it in
 * obtainKey(), and load() then works from the resulting key alone. The map host and its compiled
 * pattern live in one static object that the map functions share.
 */
#include "dockui/presenter/widgets.image/image_url_sizing.h"

#include <re2/re2.h>

#include <cmath>
#include <limits>

#include "dockui/images/image_url_util.h"
#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/uri.h"

namespace dockui::presenter {

namespace {

// The pattern is null until a URL is first tested and again after the host changes; MapRegex()
// compiles it from the host on demand.
struct MapPattern {
  std::string host;
  std::unique_ptr<RE2> pattern;
};

// The host of the system property, read on first use.
MapPattern& Map() {
  static MapPattern map{.host = platform::properties::Get(kMapImageHostProperty, kDefaultMapImageHost)};
  return map;
}

// Quotes the host for the pattern, then lets its dots match any character.
std::string HostPattern(const std::string& host) {
  std::string quoted = RE2::QuoteMeta(host);
  std::string out;
  for (size_t i = 0; i < quoted.size(); ++i) {
    // Drops the backslash only where it quotes a dot: "a-b.test" is quoted as "a\-b\.test" and
    // comes out as "a\-b.test". The extra step skips the dot already written.
    if (quoted[i] == '\\' && i + 1 < quoted.size() && quoted[i + 1] == '.') {
      out += '.';
      ++i;
    } else {
      out += quoted[i];
    }
  }
  return out;
}

const RE2& MapRegex() {
  MapPattern& map = Map();
  if (!map.pattern) {
    map.pattern = std::make_unique<RE2>("^https?://" + HostPattern(map.host) + "/maps/vt/");
  }
  return *map.pattern;
}

// A pixel count that fits a 32-bit option, truncated toward zero.
int PixelCount(double value, const char* name) {
  // The check must precede the cast, since converting an out-of-range double to int is undefined
  // in C++.
  if (!std::isfinite(value) || std::abs(value) >= 2147483648.0) {
    throw toolkit::ArgumentError("the pixel size must be a finite 32-bit number, not " + std::to_string(value), name);
  }
  return int(std::trunc(value));
}

std::string setKastelUrlSize(std::string_view url, toolkit::Size pixels) {
  images::ImageUrlOptions options;
  options.set_width(PixelCount(pixels.width, "width"));
  options.set_height(PixelCount(pixels.height, "height"));
  return images::mergeImageUrlOptions(url, options);
}

std::string setMapUrlSize(std::string_view url, toolkit::Size pixels) {
  toolkit::Uri uri = toolkit::Uri::Parse(url);
  // Halving comes before truncation, so an odd count loses its last pixel: 801 gives w=400, which
  // at s=2.0 stands for 800. The new parameters replace the whole query, so earlier ones are
  // dropped.
  int w = PixelCount(pixels.width / 2.0, "width");
  int h = PixelCount(pixels.height / 2.0, "height");
  return uri.withQueryParameters({{"w", std::to_string(w)}, {"h", std::to_string(h)}, {"s", "2.0"}}).toString();
}

}  // namespace

void SetMapImageHost(std::string host) {
  MapPattern& map = Map();
  map.host = std::move(host);
  // Without the reset, isMapImage() would go on matching the old host.
  map.pattern.reset();
}

// Refers to the shared string itself, so a later SetMapImageHost() changes what a kept reference
// reads.
const std::string& MapImageHost() { return Map().host; }

bool isMapImage(std::string_view url) { return RE2::PartialMatch(url, MapRegex()); }

std::string adaptUrl(std::string_view url, std::optional<double> devicePixelRatio, toolkit::Size size) {
  double ratio = devicePixelRatio.value_or(1.0);
  toolkit::Size pixels(size.width * ratio, size.height * ratio);
  // The map test comes first, so a URL that passes both tests is treated as a map tile. URLs of
  // neither kind skip the pixel range check, because no size is written into them.
  if (isMapImage(url)) return setMapUrlSize(url, pixels);
  if (images::isKastelUrl(url)) return setKastelUrlSize(url, pixels);
  return std::string(url);
}

toolkit::Future<toolkit::ImageKey> KastelNetworkImage::obtainKey(const toolkit::ImageConfiguration& configuration) const {
  // Turns every exception from the adaptation into a failed future, so the caller has one place to
  // handle errors.
  try {
    if (!configuration.size) throw toolkit::ArgumentError("the image configuration carries no size", "size");
    std::string adapted = adaptUrl(url_, configuration.devicePixelRatio, *configuration.size);
    return toolkit::Future<toolkit::ImageKey>::Value(toolkit::ImageKey(toolkit::NetworkImage::Make(adapted, 1.0)));
  } catch (...) {
    return toolkit::Future<toolkit::ImageKey>::Failed(toolkit::AsyncError::Current());
  }
}

std::shared_ptr<toolkit::ImageStreamCompleter> KastelNetworkImage::load(const toolkit::ImageKey& key,
                                                                       const toolkit::DecoderCallback& decode) const {
  // Expects a key made by obtainKey(). The adapted URL travels in the key, so url_ is not read
  // here.
  auto* network = dynamic_cast<const toolkit::NetworkImage*>(key.get());
  if (!network) throw toolkit::ArgumentError("not a key of a KastelNetworkImage: " + key.toString(), "key");
  return network->load(key, decode);
}

std::string KastelNetworkImage::toString() const { return "KastelNetworkImage(\"" + url_ + "\")"; }

}  // namespace dockui::presenter
