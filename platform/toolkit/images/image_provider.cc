/*
 * Turns a provider into a stream of one picture: resolve() gets a key, hands the image cache a
 * loader for it, and attaches the completer that comes back. The network and asset loaders are
 * coroutines that await bytes and then the decode callback; memory bytes go straight to that
 * callback. ResizeImage wraps both halves, the inner key and the decode callback, so the inner
 * provider needs no knowledge of sizes. Futures that are already complete are used without waiting
 * throughout, which lets a picture at hand reach its stream inside resolve(). Data URIs share a
 * per-thread memo, HTTP requests a per-isolate client.
 */
#include "platform/toolkit/images/image_provider.h"

#include <typeinfo>

#include "platform/toolkit/http/http_client.h"
#include "platform/toolkit/images/decoders.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/localization/asset_bundle.h"

namespace toolkit {
namespace {

// Mixes `value` into `seed` so that order counts: swapping two fields normally gives another hash.
// A zero still changes the result: Combine(0, 0) is the constant itself, not 0.
size_t Combine(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2)); }

// `other` as a T when both objects have exactly the same dynamic type, else null. Comparing typeid
// rather than using dynamic_cast keeps equality symmetric between a class and one derived from it.
template <class T>
const T* SameKind(const ImageKeyBase& self, const ImageKeyBase& other) {
  if (typeid(self) != typeid(other)) return nullptr;
  return static_cast<const T*>(&other);
}

// A future of `image` as an ImageInfo; complete at once when `image` is.
Future<ImageInfo> ToInfo(Future<std::shared_ptr<const Image>> image, double scale) {
  // The error is looked at before value() is called, here and in the callback below.
  if (image.isCompleted()) {
    if (image.hasError()) return Future<ImageInfo>::Failed(image.error());
    return Future<ImageInfo>::Value(ImageInfo{image.value(), scale});
  }
  Completer<ImageInfo> completer;
  // The callback holds its own copy of the completer, which completes the future returned below
  // after this function has ended.
  image.onComplete([completer, scale](const Future<std::shared_ptr<const Image>>& done) {
    if (done.hasError()) {
      completer.completeError(done.error());
    } else {
      completer.complete(ImageInfo{done.value(), scale});
    }
  });
  return completer.future();
}

Future<ImageBytes> CollectBody(const Stream<ByteChunk>& body) {
  Completer<ImageBytes> completer;
  // Shared by the chunk and end callbacks, which outlive this call. A body without chunks
  // completes with an empty buffer, not a null one.
  auto bytes = std::make_shared<std::vector<uint8_t>>();
  body.listen([bytes](const ByteChunk& chunk) { bytes->insert(bytes->end(), chunk.begin(), chunk.end()); },
              [completer](const AsyncError& error) { completer.completeError(error); },
              [completer, bytes] { completer.complete(bytes); }, true);
  return completer.future();
}

// The parameters are taken by value because the coroutine is suspended while the caller's provider
// may go away; references would then dangle.
Future<ImageInfo> LoadNetworkImage(std::string url, double scale, NetworkImage::Headers headers,
                                   DecoderCallback decode) {
  ImageBytes bytes = co_await FetchNetworkBytes(std::move(url), std::move(headers));
  // No sizes are asked for here. A ResizeImage around the provider passes in a `decode` that puts
  // its own in their place.
  std::shared_ptr<const Image> image = co_await decode(bytes, std::nullopt, std::nullopt);
  co_return ImageInfo{image, scale};
}

// By value for the same reason as in LoadNetworkImage(): `name` and `decode` are used across
// suspensions.
Future<ImageInfo> LoadAssetImage(std::string name, double scale, DecoderCallback decode) {
  ImageBytes bytes = co_await RootAssetBundle::Instance()->load(name);
  std::shared_ptr<const Image> image = co_await decode(bytes, std::nullopt, std::nullopt);
  co_return ImageInfo{image, scale};
}

// The key of a resized picture: the inner key with the sizes.
class ResizeImageKey final : public ImageKeyBase {
 public:
  ResizeImageKey(ImageKey inner, std::optional<int> width, std::optional<int> height)
      : inner_(std::move(inner)), width_(width), height_(height) {}
  const ImageKey& inner() const { return inner_; }
  bool equals(const ImageKeyBase& other) const override {
    auto* o = SameKind<ResizeImageKey>(*this, other);
    return o && o->inner_ == inner_ && o->width_ == width_ && o->height_ == height_;
  }
  // An absent size is hashed as -1, which no real size equals because ResizeImage keeps only
  // positive ones. Width 100 without height mixes in 100 then -1, height 100 without width -1 then
  // 100.
  size_t hash() const override {
    return Combine(Combine(ImageKey::Hash()(inner_), std::hash<int>()(width_.value_or(-1))),
                   std::hash<int>()(height_.value_or(-1)));
  }
  std::string toString() const override {
    return "ResizeImageKey(" + inner_.toString() + ", " + (width_ ? std::to_string(*width_) : "null") + ", " +
           (height_ ? std::to_string(*height_) : "null") + ")";
  }

 private:
  ImageKey inner_;
  std::optional<int> width_, height_;
};

// The per-isolate attachment behind SharedHttpClient(); `client` is null until first use or until
// settings are given.
struct ImageHttpClientSlot {
  std::unique_ptr<HttpClient> client;
};

// std::to_string writes six decimals; trailing zeros go, but one digit stays after the point: 2
// gives "2.000000" and then "2.0", 1.25 gives "1.25".
std::string ScaleText(double scale) {
  std::string text = std::to_string(scale);
  while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  return text;
}

}  // namespace

namespace {

// The data URI read last on this thread and its bytes, while the picture
// decoded from them is held (BytesOfHeldPicture()): a picture and the small
// copy of it its palette is taken from are two loads of one URI, and a data
// URI of megabytes is then parsed and decoded once.
struct LastDataUri {
  std::string uri;
  // Weak, so that the memo does not keep the bytes alive once the picture lets go of them.
  std::weak_ptr<const std::vector<uint8_t>> bytes;
};

// One memo for each thread, so it needs no lock.
LastDataUri& LastData() {
  thread_local LastDataUri last;
  return last;
}

}  // namespace

Future<ImageBytes> FetchNetworkBytes(std::string url, std::vector<std::pair<std::string, std::string>> headers) {
  // This reference is used only before the first co_await, so it stays with the memo of the thread
  // the call began on.
  LastDataUri& last = LastData();
  // `held` must be tested for null first: with no held picture and an expired memo both pointers
  // are null and would compare equal. The match is by buffer address, not by content.
  if (ImageBytes held = BytesOfHeldPicture(); held && held == last.bytes.lock()) {
    if (last.uri == url) co_return held;
  } else {
    // Also frees the stored URI text, which can be as large as the picture.
    last = {};  // its picture is gone
  }
  Uri uri = Uri::Parse(url);
  if (uri.scheme() == "data") {
    auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(uri.data().bytes));
    // `url` is moved only now, after parsing and the comparison above. The memo takes a weak
    // reference to the very buffer returned, as a copy would never match the held one.
    last = {std::move(url), bytes};
    co_return bytes;
  }
  HttpClientRequest request = co_await NetworkImage::SharedHttpClient().openUrl("GET", uri);
  for (const auto& [name, value] : headers) request.headers().add(name, value);
  HttpClientResponse response = co_await request.close();
  // Other success codes fail too: a 204 or 206 does not count as a picture.
  if (response.statusCode != 200) {
    // The body is not wanted: cancelling ends the transfer.
    response.body.listen([](const ByteChunk&) {}).cancel();
    throw NetworkImageLoadException(response.statusCode, uri.toString());
  }
  ImageBytes bytes = co_await CollectBody(response.body);
  co_return bytes;
}

std::string ImageConfiguration::toString() const {
  std::string text = "ImageConfiguration(";
  // Empty until a field has been written, so separators stand only between fields: with ratio 2
  // and locale "en" the text is "ImageConfiguration(devicePixelRatio: 2.0, locale: en)".
  std::string sep;
  // The comma operator keeps the update of `sep` under the same `if` as the text; a semicolon
  // there would make it unconditional.
  if (size) text += sep + "size: Size(" + ScaleText(size->width) + ", " + ScaleText(size->height) + ")", sep = ", ";
  if (devicePixelRatio) text += sep + "devicePixelRatio: " + ScaleText(*devicePixelRatio), sep = ", ";
  if (locale) text += sep + "locale: " + *locale, sep = ", ";
  if (textDirection) text += sep + (*textDirection == TextDirection::kLtr ? "textDirection: ltr" : "textDirection: rtl"), sep = ", ";
  if (platform) text += sep + "platform: " + *platform;
  return text + ")";
}

// Decodes before returning, so the future is always complete. Whatever is thrown, for null bytes
// as well, becomes the future's error and does not reach the caller as an exception.
Future<std::shared_ptr<const Image>> InstantiateImageCodec(ImageBytes bytes, std::optional<int> cacheWidth,
                                                           std::optional<int> cacheHeight) {
  try {
    if (!bytes) throw ImageDecodeException("no bytes");
    return Future<std::shared_ptr<const Image>>::Value(DecodeSharedImage(bytes, cacheWidth, cacheHeight));
  } catch (...) {
    return Future<std::shared_ptr<const Image>>::Failed(AsyncError::Current());
  }
}

// The base class is initialised before the members, so the message reads `uri` before it is moved
// into uri_.
NetworkImageLoadException::NetworkImageLoadException(int statusCode, std::string uri)
    : Error(ErrorKind::kOther, "HTTP request failed, statusCode: " + std::to_string(statusCode) + ", " + uri),
      statusCode_(statusCode),
      uri_(std::move(uri)) {}

// ---------------------------------------------------------------- ImageProvider

Future<ImageKey> ImageProvider::obtainKey(const ImageConfiguration&) const {
  // The key shares ownership of the provider, so the provider must itself be owned by a
  // shared_ptr; for one on the stack shared_from_this() throws.
  return Future<ImageKey>::Value(ImageKey(shared_from_this()));
}

ImageStream ImageProvider::resolve(const ImageConfiguration& configuration) const {
  ImageStream stream;
  // Gives the stream a completer that holds nothing but the error, so listeners added after
  // resolve() has returned are told of it as well. The captured stream shares its state with the
  // one returned.
  auto fail = [stream](const AsyncError& error) {
    auto completer = std::make_shared<ImageStreamCompleter>();
    completer->reportError(error);
    stream.setCompleter(completer);
  };
  Future<ImageKey> key;
  // obtainKey() can fail by throwing or through its future; both ways end in `fail`.
  try {
    key = obtainKey(configuration);
  } catch (...) {
    fail(AsyncError::Current());
    return stream;
  }
  // Keeps the provider alive until a key that comes later has been used.
  auto self = shared_from_this();
  auto withKey = [self, stream, fail](const Future<ImageKey>& done) {
    if (done.hasError()) {
      fail(done.error());
      return;
    }
    const ImageKey& k = done.value();
    // The loader captures by reference, so it has to run before putIfAbsent() returns; `k` belongs
    // to `done` and is gone afterwards.
    auto completer = ImageCache::Instance().putIfAbsent(
        k, [&] { return self->load(k, InstantiateImageCodec); }, fail);
    // A stream accepts one completer only and throws at a second, so a null result is left alone:
    // `fail`, passed to the cache above, may have set one.
    if (completer) stream.setCompleter(completer);
  };
  // A key at hand is used at once, so a cached picture arrives synchronously.
  if (key.isCompleted()) {
    withKey(key);
  } else {
    key.onComplete(withKey);
  }
  return stream;
}

// Finds the entry through obtainKey() as resolve() does, so `configuration` must lead to an equal
// key. With a key at hand the result is complete on return.
Future<bool> ImageProvider::evict(const ImageConfiguration& configuration) const {
  Future<ImageKey> key = obtainKey(configuration);
  Completer<bool> result;
  auto drop = [result](const Future<ImageKey>& done) {
    if (done.hasError()) {
      result.completeError(done.error());
    } else {
      result.complete(ImageCache::Instance().evict(done.value()));
    }
  };
  if (key.isCompleted()) {
    drop(key);
  } else {
    key.onComplete(drop);
  }
  return result.future();
}

bool ProvidersEqual(const ImageProviderRef& a, const ImageProviderRef& b) {
  // Covers two nulls as well; past this line a single null makes the providers unequal.
  if (a == b) return true;
  return a && b && a->equals(*b);
}

// ---------------------------------------------------------------- NetworkImage

NetworkImage::NetworkImage(std::string url, double scale, Headers headers)
    : url_(std::move(url)), scale_(scale), headers_(std::move(headers)), urlHash_(std::hash<std::string>()(url_)) {}

std::shared_ptr<ImageStreamCompleter> NetworkImage::load(const ImageKey& key, const DecoderCallback& decode) const {
  // The key decides what is loaded, headers included; this provider's own fields serve only when
  // the key is of another kind.
  const auto* network = dynamic_cast<const NetworkImage*>(key.get());
  if (!network) network = this;
  return OneFrameImageStreamCompleter::Make(
      LoadNetworkImage(network->url_, network->scale_, network->headers_, decode));
}

bool NetworkImage::equals(const ImageKeyBase& other) const {
  if (&other == this) return true;
  auto* o = SameKind<NetworkImage>(*this, other);
  // The stored hash is compared before the text, so different URLs are mostly told apart without
  // reading megabytes of a data URI.
  return o && o->urlHash_ == urlHash_ && o->scale_ == scale_ && o->url_ == url_;
}

// Headers are left out because equals() ignores them; equal keys must have equal hashes.
size_t NetworkImage::hash() const { return Combine(urlHash_, std::hash<double>()(scale_)); }

std::string NetworkImage::toString() const { return "NetworkImage(\"" + url_ + "\", scale: " + ScaleText(scale_) + ")"; }

// Made at first use. The reference holds until UseHttpClientSettings() replaces the client.
HttpClient& NetworkImage::SharedHttpClient() {
  auto& slot = Isolate::Current().attachment<ImageHttpClientSlot>();
  if (!slot.client) slot.client = std::make_unique<HttpClient>();
  return *slot.client;
}

void NetworkImage::UseHttpClientSettings(const HttpClientSettings& settings) {
  // Destroys the previous client, so references taken from SharedHttpClient() before this call
  // must not be used after it.
  Isolate::Current().attachment<ImageHttpClientSlot>().client = std::make_unique<HttpClient>(settings);
}

// ---------------------------------------------------------------- MemoryImage

std::shared_ptr<ImageStreamCompleter> MemoryImage::load(const ImageKey& key, const DecoderCallback& decode) const {
  const auto* memory = dynamic_cast<const MemoryImage*>(key.get());
  if (!memory) memory = this;
  // `decode` runs before the completer exists; with InstantiateImageCodec its future is already
  // complete, so the stream has its picture or error when load() returns.
  return OneFrameImageStreamCompleter::Make(ToInfo(decode(memory->bytes_, std::nullopt, std::nullopt), memory->scale_));
}

bool MemoryImage::equals(const ImageKeyBase& other) const {
  auto* o = SameKind<MemoryImage>(*this, other);
  return o && o->bytes_ == bytes_ && o->scale_ == scale_;
}

// Hashes the buffer's address to agree with equals(), which compares pointers: two buffers with
// the same content are different keys.
size_t MemoryImage::hash() const {
  return Combine(std::hash<const void*>()(bytes_.get()), std::hash<double>()(scale_));
}

std::string MemoryImage::toString() const {
  return "MemoryImage(" + std::to_string(bytes_ ? bytes_->size() : 0) + " bytes, scale: " + ScaleText(scale_) + ")";
}

// ---------------------------------------------------------------- AssetImage

std::shared_ptr<ImageStreamCompleter> AssetImage::load(const ImageKey& key, const DecoderCallback& decode) const {
  const auto* asset = dynamic_cast<const AssetImage*>(key.get());
  if (!asset) asset = this;
  return OneFrameImageStreamCompleter::Make(LoadAssetImage(asset->assetName_, asset->scale_, decode));
}

bool AssetImage::equals(const ImageKeyBase& other) const {
  auto* o = SameKind<AssetImage>(*this, other);
  return o && o->assetName_ == assetName_ && o->scale_ == scale_;
}

size_t AssetImage::hash() const { return Combine(std::hash<std::string>()(assetName_), std::hash<double>()(scale_)); }

std::string AssetImage::toString() const {
  return "AssetImage(\"" + assetName_ + "\", scale: " + ScaleText(scale_) + ")";
}

// ---------------------------------------------------------------- ResizeImage

ResizeImage::ResizeImage(ImageProviderRef image, std::optional<int> width, std::optional<int> height)
    : image_(std::move(image)),
      width_(width && *width > 0 ? width : std::nullopt),
      height_(height && *height > 0 ? height : std::nullopt) {
  // The other methods use image_ without a test, so null is refused here.
  if (!image_) throw ArgumentError::NotNull("image");
}

ImageProviderRef ResizeImage::ResizeIfNeeded(std::optional<int> cacheWidth, std::optional<int> cacheHeight,
                                             ImageProviderRef image) {
  bool width = cacheWidth && *cacheWidth > 0, height = cacheHeight && *cacheHeight > 0;
  if (!width && !height) return image;
  // The sizes go on unfiltered and the constructor drops those not above 0: (0, 50) becomes no
  // width and height 50.
  return std::make_shared<const ResizeImage>(std::move(image), cacheWidth, cacheHeight);
}

Future<ImageKey> ResizeImage::obtainKey(const ImageConfiguration& configuration) const {
  Future<ImageKey> inner = image_->obtainKey(configuration);
  // Takes the sizes by value, since it may run after this provider is gone.
  auto wrap = [width = width_, height = height_](const ImageKey& key) {
    return ImageKey(std::make_shared<const ResizeImageKey>(key, width, height));
  };
  if (inner.isCompleted()) {
    if (inner.hasError()) return Future<ImageKey>::Failed(inner.error());
    // Returned complete, so resolve() can still use the cache synchronously.
    return Future<ImageKey>::Value(wrap(inner.value()));
  }
  Completer<ImageKey> completer;
  inner.onComplete([completer, wrap](const Future<ImageKey>& done) {
    if (done.hasError()) {
      completer.completeError(done.error());
    } else {
      completer.complete(wrap(done.value()));
    }
  });
  return completer.future();
}

std::shared_ptr<ImageStreamCompleter> ResizeImage::load(const ImageKey& key, const DecoderCallback& decode) const {
  const auto* resized = dynamic_cast<const ResizeImageKey*>(key.get());
  // The inner provider expects a key of its own making, so the wrapper is taken off first.
  ImageKey inner = resized ? resized->inner() : key;
  // Ignores the sizes it is called with. When nested, the outermost ResizeImage therefore wins:
  // width 100 around width 50 decodes at 100, as the inner wrapper's 50 is dropped by the outer
  // one.
  DecoderCallback sized = [decode, width = width_, height = height_](ImageBytes bytes, std::optional<int>,
                                                                     std::optional<int>) {
    return decode(std::move(bytes), width, height);
  };
  return image_->load(inner, sized);
}

bool ResizeImage::equals(const ImageKeyBase& other) const {
  auto* o = SameKind<ResizeImage>(*this, other);
  return o && ProvidersEqual(o->image_, image_) && o->width_ == width_ && o->height_ == height_;
}

// Must follow equals(): the inner provider's hash and both sizes, with -1 for an absent one.
size_t ResizeImage::hash() const {
  return Combine(Combine(image_->hash(), std::hash<int>()(width_.value_or(-1))), std::hash<int>()(height_.value_or(-1)));
}

std::string ResizeImage::toString() const {
  return "ResizeImage(" + image_->toString() + ", " + (width_ ? std::to_string(*width_) : "null") + ", " +
         (height_ ? std::to_string(*height_) : "null") + ")";
}

}  // namespace toolkit
