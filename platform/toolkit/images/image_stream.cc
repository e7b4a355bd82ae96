/*
 * Delivers a picture or an error to listeners, whether they come before or after it. A completer
 * keeps the latest outcome and replays it to latecomers; a stream is a handle whose copies share
 * state, queueing listeners until its one completer is set and forwarding to it from then on.
 * Callbacks run inside these calls and may change the listeners, so lists are copied or moved out
 * before they are walked.
 */
#include "platform/toolkit/images/image_stream.h"

#include <algorithm>

#include "platform/toolkit/runtime/isolate.h"

namespace toolkit {

void ImageStreamCompleter::addListener(ImageStreamListener listener) {
  // Keeps the completer alive should a callback below drop the last other reference.
  auto self = shared_from_this();
  listeners_.push_back(listener);
  // The picture goes before the error: reportError() leaves current_ in place, so a latecomer gets
  // the earlier picture.
  if (current_) {
    listener.onImage()(*current_, true);
  } else if (error_ && listener.onError()) {
    listener.onError()(*error_);
  }
}

void ImageStreamCompleter::removeListener(const ImageStreamListener& listener) {
  // Removes one entry only; a listener added twice has to be removed twice.
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return;
  listeners_.erase(it);
  if (listeners_.empty()) {
    // Moved out first, so each callback runs once and may register new ones without disturbing
    // this loop.
    auto callbacks = std::move(onLastListenerRemoved_);
    onLastListenerRemoved_.clear();
    for (auto& callback : callbacks) callback();
  }
}

void ImageStreamCompleter::addOnLastListenerRemovedCallback(std::function<void()> callback) {
  onLastListenerRemoved_.push_back(std::move(callback));
}

void ImageStreamCompleter::setImage(ImageInfo image) {
  current_ = std::move(image);
  // Latecomers then get the picture, not an older failure.
  error_.reset();
  // A listener may remove itself (or others) while being told.
  auto self = shared_from_this();
  std::vector<ImageStreamListener> listeners = listeners_;
  for (const auto& listener : listeners) listener.onImage()(*current_, false);
}

void ImageStreamCompleter::reportError(AsyncError error) {
  error_ = std::move(error);
  auto self = shared_from_this();
  std::vector<ImageStreamListener> listeners = listeners_;
  bool handled = false;
  for (const auto& listener : listeners) {
    if (!listener.onError()) continue;
    handled = true;
    listener.onError()(*error_);
  }
  // Without listeners nothing is reported; the stored error waits for the first to come.
  if (!handled && !listeners.empty()) {
    if (Isolate* isolate = Isolate::CurrentOrNull()) isolate->reportUncaughtError(*error_);
  }
}

std::shared_ptr<OneFrameImageStreamCompleter> OneFrameImageStreamCompleter::Make(Future<ImageInfo> image) {
  auto completer = std::make_shared<OneFrameImageStreamCompleter>();
  // The load keeps its completer until it ends, so listeners that hold no
  // stream (and loads evicted from the cache) still get the picture.
  auto deliver = [self = completer](const Future<ImageInfo>& done) {
    if (done.hasValue()) {
      self->setImage(done.value());
    } else {
      self->reportError(done.error());
    }
  };
  // A picture at hand is delivered at once, so a cached load is synchronous.
  if (image.isCompleted()) {
    deliver(image);
  } else {
    image.onComplete(deliver);
  }
  return completer;
}

ImageStream::ImageStream() : state_(std::make_shared<State>()) {}

void ImageStream::setCompleter(std::shared_ptr<ImageStreamCompleter> completer) const {
  if (state_->completer) throw StateError("ImageStream already has a completer");
  state_->completer = std::move(completer);
  // The completer is already set, so a listener added by a callback during the loop goes to it
  // directly and not into this queue.
  auto pending = std::move(state_->pending);
  state_->pending.clear();
  for (const auto& listener : pending) state_->completer->addListener(listener);
}

void ImageStream::addListener(const ImageStreamListener& listener) const {
  if (state_->completer) {
    state_->completer->addListener(listener);
  } else {
    state_->pending.push_back(listener);
  }
}

void ImageStream::removeListener(const ImageStreamListener& listener) const {
  if (state_->completer) {
    state_->completer->removeListener(listener);
    return;
  }
  auto it = std::find(state_->pending.begin(), state_->pending.end(), listener);
  if (it != state_->pending.end()) state_->pending.erase(it);
}

// The value changes once a completer is set; from then on streams sharing a completer have the
// same key.
const void* ImageStream::key() const {
  return state_->completer ? static_cast<const void*>(state_->completer.get()) : static_cast<const void*>(state_.get());
}

}  // namespace toolkit
