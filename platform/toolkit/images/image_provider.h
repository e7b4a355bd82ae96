// platform/toolkit/images/image_provider.h
//
// Image providers: where a picture comes from, and the key under which the
// image cache keeps it.
// - ImageConfiguration: what a provider may use to pick its key (size,
//   device pixel ratio, locale, text direction, platform);
// - ImageProvider: obtainKey() (a future that may already be complete),
//   load() of a key with a decode callback into a stream completer, and
//   resolve(), which does both through the image cache. Each kind defines its
//   own equality (by value or, by default, by identity); a provider is its
//   own key unless it says otherwise;
// - NetworkImage (URL, scale, headers; equal by URL and scale; `data:` URIs
//   are read in place), MemoryImage (bytes, scale; equal when they hold the
//   same byte buffer), AssetImage (through the root asset bundle, equal by
//   name and scale) and ResizeImage (decodes another provider's picture at a
//   width and/or height; its key holds the sizes);
// - NetworkImageLoadException: an HTTP status other than 200.
// Failures of loading are of their own kinds: NetworkImageLoadException, the
// HTTP client's exceptions, ImageDecodeException, AssetLoadError; a failed key
// resolution reaches the stream's listeners too.
//
// Example:
//   auto provider = toolkit::NetworkImage::Make("https://example.org/cat.png");
//   toolkit::ImageStream stream = provider->resolve({.devicePixelRatio = 2.0});
//   stream.addListener(listener);
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/images/image_cache.h"
#include "platform/toolkit/images/image_stream.h"
#include "platform/toolkit/painting/geometry.h"
#include "platform/toolkit/runtime/uri.h"

namespace toolkit {

class HttpClient;
struct HttpClientSettings;

struct ImageConfiguration {
  std::optional<Size> size{};
  std::optional<double> devicePixelRatio{};
  std::optional<std::string> locale{};
  std::optional<TextDirection> textDirection{};
  std::optional<std::string> platform{};
  bool operator==(const ImageConfiguration&) const = default;
  std::string toString() const;
};

using ImageBytes = std::shared_ptr<const std::vector<uint8_t>>;
// Decodes bytes at an optional width and height (see DecodeImage).
using DecoderCallback = std::function<Future<std::shared_ptr<const Image>>(
    ImageBytes bytes, std::optional<int> cacheWidth, std::optional<int> cacheHeight)>;
// The toolkit's decoder: decodes at once; the future fails with an
// ImageDecodeException for bytes that are not a picture.
Future<std::shared_ptr<const Image>> InstantiateImageCodec(ImageBytes bytes, std::optional<int> cacheWidth,
                                                           std::optional<int> cacheHeight);

class NetworkImageLoadException final : public Error {
 public:
  NetworkImageLoadException(int statusCode, std::string uri);
  int statusCode() const { return statusCode_; }
  const std::string& uri() const { return uri_; }
  std::string typeName() const override { return "NetworkImageLoadException"; }

 private:
  int statusCode_;
  std::string uri_;
};

// The bytes at `url` over the shared HTTP client of network images (a
// `data:` URI is read in place): a NetworkImageLoadException for a status
// other than 200, the client's exceptions for transport failures, a
// FormatException for a malformed URI.
Future<ImageBytes> FetchNetworkBytes(std::string url,
                                     std::vector<std::pair<std::string, std::string>> headers = {});

class ImageProvider : public ImageKeyBase, public std::enable_shared_from_this<ImageProvider> {
 public:
  // The key for `configuration`.
  virtual Future<ImageKey> obtainKey(const ImageConfiguration& configuration) const;
  // Starts loading `key` (one this provider's obtainKey made).
  virtual std::shared_ptr<ImageStreamCompleter> load(const ImageKey& key, const DecoderCallback& decode) const = 0;

  // Equality by identity unless a kind says otherwise.
  bool equals(const ImageKeyBase& other) const override { return this == &other; }
  size_t hash() const override { return std::hash<const void*>()(this); }
  std::string toString() const override { return "ImageProvider"; }

  // The stream of this provider's picture for `configuration`, through the
  // image cache of the process.
  ImageStream resolve(const ImageConfiguration& configuration) const;
  // Drops the picture of `configuration`'s key from the cache; completes
  // with whether there was one.
  Future<bool> evict(const ImageConfiguration& configuration = {}) const;
};
using ImageProviderRef = std::shared_ptr<const ImageProvider>;

// Whether two providers are equal by their kind's equality (null equals null).
bool ProvidersEqual(const ImageProviderRef& a, const ImageProviderRef& b);

class NetworkImage : public ImageProvider {
 public:
  using Headers = std::vector<std::pair<std::string, std::string>>;
  NetworkImage(std::string url, double scale = 1.0, Headers headers = {});
  static std::shared_ptr<const NetworkImage> Make(std::string url, double scale = 1.0, Headers headers = {}) {
    return std::make_shared<const NetworkImage>(std::move(url), scale, std::move(headers));
  }
  const std::string& url() const { return url_; }
  double scale() const { return scale_; }
  const Headers& headers() const { return headers_; }

  // Loads the URL of the key (a NetworkImage).
  std::shared_ptr<ImageStreamCompleter> load(const ImageKey& key, const DecoderCallback& decode) const override;
  bool equals(const ImageKeyBase& other) const override;
  size_t hash() const override;
  std::string toString() const override;

  // The client of every network image of the current isolate, of the HTTP
  // client's default settings (its body cap, idle and total timeouts).
  static HttpClient& SharedHttpClient();
  // Makes that client anew with `settings` (tests: timeouts they can wait for).
  static void UseHttpClientSettings(const HttpClientSettings& settings);

 private:
  std::string url_;
  double scale_;
  Headers headers_;
  // The URL's hash, taken once: a data URL can be megabytes long, and the
  // image cache asks for a key's hash at every look-up.
  size_t urlHash_;
};

class MemoryImage : public ImageProvider {
 public:
  MemoryImage(ImageBytes bytes, double scale = 1.0) : bytes_(std::move(bytes)), scale_(scale) {}
  static std::shared_ptr<const MemoryImage> Make(std::vector<uint8_t> bytes, double scale = 1.0) {
    return std::make_shared<const MemoryImage>(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)), scale);
  }
  const ImageBytes& bytes() const { return bytes_; }
  double scale() const { return scale_; }
  std::shared_ptr<ImageStreamCompleter> load(const ImageKey& key, const DecoderCallback& decode) const override;
  bool equals(const ImageKeyBase& other) const override;
  size_t hash() const override;
  std::string toString() const override;

 private:
  ImageBytes bytes_;
  double scale_;
};

class AssetImage : public ImageProvider {
 public:
  explicit AssetImage(std::string assetName, double scale = 1.0) : assetName_(std::move(assetName)), scale_(scale) {}
  static std::shared_ptr<const AssetImage> Make(std::string assetName, double scale = 1.0) {
    return std::make_shared<const AssetImage>(std::move(assetName), scale);
  }
  const std::string& assetName() const { return assetName_; }
  double scale() const { return scale_; }
  std::shared_ptr<ImageStreamCompleter> load(const ImageKey& key, const DecoderCallback& decode) const override;
  bool equals(const ImageKeyBase& other) const override;
  size_t hash() const override;
  std::string toString() const override;

 private:
  std::string assetName_;
  double scale_;
};

class ResizeImage : public ImageProvider {
 public:
  ResizeImage(ImageProviderRef image, std::optional<int> width, std::optional<int> height);
  // `image` itself when neither size is given (0 or less counts as none).
  static ImageProviderRef ResizeIfNeeded(std::optional<int> cacheWidth, std::optional<int> cacheHeight,
                                         ImageProviderRef image);
  const ImageProviderRef& image() const { return image_; }
  std::optional<int> width() const { return width_; }
  std::optional<int> height() const { return height_; }

  // The key: the inner provider's key with the two sizes.
  Future<ImageKey> obtainKey(const ImageConfiguration& configuration) const override;
  std::shared_ptr<ImageStreamCompleter> load(const ImageKey& key, const DecoderCallback& decode) const override;
  bool equals(const ImageKeyBase& other) const override;
  size_t hash() const override;
  std::string toString() const override;

 private:
  ImageProviderRef image_;
  std::optional<int> width_, height_;
};

}  // namespace toolkit
