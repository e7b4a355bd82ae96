// platform/toolkit/images/image_stream.h
//
// Image streams: how a decoded picture reaches the components that show it.
// - ImageInfo: a decoded picture and the scale it was made for;
// - ImageStreamListener: a pair of callbacks, one for a picture (with the flag
//   that says whether it was delivered synchronously, inside addListener),
//   one for a failure (the error with its stack trace). Copies of a listener
//   are the same listener; removing one removes them all;
// - ImageStreamCompleter: the load behind one or more streams. It keeps the
//   last picture and the failure, so a listener added later is called at
//   once, synchronously; it tells its owner when the last listener goes;
// - OneFrameImageStreamCompleter: completes from a future of one picture;
// - ImageStream: the handle a provider's resolve() returns. Its completer may
//   come later (after an asynchronous key resolution); listeners added before
//   wait for it. key() is the identity of the load behind it, so two streams
//   of one cached load have equal keys.
//
// Example:
//   toolkit::ImageStream stream = provider->resolve(configuration);
//   toolkit::ImageStreamListener listener(
//       [](const toolkit::ImageInfo& info, bool synchronousCall) { ... },
//       [](const toolkit::AsyncError& error) { ... });
//   stream.addListener(listener);
//   ...
//   stream.removeListener(listener);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/painting/image.h"

namespace toolkit {

struct ImageInfo {
  std::shared_ptr<const Image> image;
  double scale = 1.0;
  // Bytes the picture takes in memory.
  size_t sizeBytes() const { return image ? size_t(image->width()) * size_t(image->height()) * 4 : 0; }
  bool operator==(const ImageInfo& other) const { return image == other.image && scale == other.scale; }
};

class ImageStreamListener {
 public:
  using ImageCallback = std::function<void(const ImageInfo& image, bool synchronousCall)>;
  using ErrorCallback = std::function<void(const AsyncError& error)>;
  explicit ImageStreamListener(ImageCallback onImage, ErrorCallback onError = nullptr)
      : callbacks_(std::make_shared<Callbacks>(Callbacks{std::move(onImage), std::move(onError)})) {}
  const ImageCallback& onImage() const { return callbacks_->onImage; }
  const ErrorCallback& onError() const { return callbacks_->onError; }
  bool operator==(const ImageStreamListener& other) const { return callbacks_ == other.callbacks_; }

 private:
  struct Callbacks {
    ImageCallback onImage;
    ErrorCallback onError;
  };
  std::shared_ptr<const Callbacks> callbacks_;
};

class ImageStreamCompleter : public std::enable_shared_from_this<ImageStreamCompleter> {
 public:
  virtual ~ImageStreamCompleter() = default;

  // Adds a listener; with a picture or a failure at hand it is called at once.
  void addListener(ImageStreamListener listener);
  void removeListener(const ImageStreamListener& listener);
  bool hasListeners() const { return !listeners_.empty(); }
  size_t listenerCount() const { return listeners_.size(); }

  // Called (once) when the last listener has been removed.
  void addOnLastListenerRemovedCallback(std::function<void()> callback);

  const std::optional<ImageInfo>& currentImage() const { return current_; }
  const std::optional<AsyncError>& currentError() const { return error_; }

  // Delivers a picture to every listener (not synchronously).
  void setImage(ImageInfo image);
  // Delivers a failure to every listener that takes errors; without one, the
  // error goes to the isolate's uncaught-error handler.
  void reportError(AsyncError error);

 private:
  std::vector<ImageStreamListener> listeners_;
  std::vector<std::function<void()>> onLastListenerRemoved_;
  std::optional<ImageInfo> current_;
  std::optional<AsyncError> error_;
};

// Completes from `image`: its value, or its failure reported as an error.
class OneFrameImageStreamCompleter final : public ImageStreamCompleter {
 public:
  static std::shared_ptr<OneFrameImageStreamCompleter> Make(Future<ImageInfo> image);
};

class ImageStream {
 public:
  ImageStream();
  // The load behind the stream (null until it is known).
  std::shared_ptr<ImageStreamCompleter> completer() const { return state_->completer; }
  // Attaches the load; listeners added so far move to it. A StateError when
  // a completer is already set.
  void setCompleter(std::shared_ptr<ImageStreamCompleter> completer) const;
  void addListener(const ImageStreamListener& listener) const;
  void removeListener(const ImageStreamListener& listener) const;
  // The identity of the load (the completer), else of this stream.
  const void* key() const;
  bool operator==(const ImageStream& other) const { return state_ == other.state_; }

 private:
  struct State {
    std::shared_ptr<ImageStreamCompleter> completer;
    std::vector<ImageStreamListener> pending;
  };
  std::shared_ptr<State> state_;
};

}  // namespace toolkit
