// dockui/presenter/widgets.image/image_url_sizing.h
//
// Pictures requested at the number of device pixels at which they are drawn:
// - adaptUrl(): an image-serving URL gets width and height options, a
//   map-tile URL of the configured map host the query "w", "h" (half the
//   pixel size) and "s=2.0"; other URLs stay as they are;
// - KastelNetworkImage: an image provider that adapts its URL when it is
//   resolved, once the drawn size is known. Its key is the toolkit's network
//   image key of the adapted URL, so the image cache keeps one picture per
//   drawn size. It is equal only to itself.
//
// Example:
//   adaptUrl("https://maps.example.test/maps/vt/data?x=1", 1.0, {801, 601});
//   // "https://maps.example.test/maps/vt/data?w=400&h=300&s=2.0"
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/toolkit/images/image_provider.h"
#include "platform/toolkit/painting/geometry.h"

namespace dockui::presenter {

// The host name of map-tile pictures: the system property
// kMapImageHostProperty, read on first use (kDefaultMapImageHost when unset).
// Its dots are not escaped in the pattern, so each matches any character;
// nothing else of the name is taken as pattern syntax. SetMapImageHost()
// replaces it.
inline constexpr char kMapImageHostProperty[] = "dockui.maps.image_host";
inline constexpr char kDefaultMapImageHost[] = "maps.example.test";
void SetMapImageHost(std::string host);
const std::string& MapImageHost();

// Whether the URL begins with "http" or "https", "://", the map host and
// "/maps/vt/".
bool isMapImage(std::string_view url);

// adaptUrl()
//
// The URL for `size` logical pixels at `devicePixelRatio` (1.0 when none).
// A pixel size that is not finite or beyond 32-bit integers cannot be written
// into a URL that takes one: an ArgumentError.
std::string adaptUrl(std::string_view url, std::optional<double> devicePixelRatio, toolkit::Size size);

class KastelNetworkImage final : public toolkit::ImageProvider {
 public:
  explicit KastelNetworkImage(std::string url, double scale = 1.0) : url_(std::move(url)), scale_(scale) {}
  static std::shared_ptr<const KastelNetworkImage> Make(std::string url) {
    return std::make_shared<const KastelNetworkImage>(std::move(url));
  }
  const std::string& url() const { return url_; }
  double scale() const { return scale_; }

  // The network image key of the adapted URL at scale 1.0, completed at
  // once. A configuration without a size, or a size adaptUrl refuses, fails
  // the future with an ArgumentError (the image stream reports it).
  toolkit::Future<toolkit::ImageKey> obtainKey(const toolkit::ImageConfiguration& configuration) const override;
  // Fetches and decodes the key's adapted URL.
  std::shared_ptr<toolkit::ImageStreamCompleter> load(const toolkit::ImageKey& key,
                                                       const toolkit::DecoderCallback& decode) const override;
  std::string toString() const override;

 private:
  std::string url_;
  double scale_;
};

}  // namespace dockui::presenter
