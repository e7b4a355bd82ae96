/*
 * Keeps loads in three maps under one key: running ones, finished ones, and weak references to
 * those still listened to. A request looks through them in that order before it runs the loader. A
 * new load is held as pending with a listener of the cache's own, whose callback moves it to the
 * cached map or drops it on error. The cached map, the recency list and the byte total describe
 * the same entries and must change together.
 */
#include "platform/toolkit/images/image_cache.h"

#include <algorithm>

namespace toolkit {

ImageCache& ImageCache::Instance() {
  // Never deleted, so code that runs during static destruction can still use it.
  static ImageCache* cache = new ImageCache();
  return *cache;
}

void ImageCache::setMaximumSize(int value) {
  maximumSize_ = std::max(0, value);
  checkCacheSize();
}

void ImageCache::setMaximumSizeBytes(size_t value) {
  maximumSizeBytes_ = value;
  checkCacheSize();
}

std::shared_ptr<ImageStreamCompleter> ImageCache::putIfAbsent(
    const ImageKey& key, const std::function<std::shared_ptr<ImageStreamCompleter>()>& loader,
    const std::function<void(const AsyncError&)>& onError) {
  if (auto it = pending_.find(key); it != pending_.end()) return it->second.completer;
  if (auto it = cache_.find(key); it != cache_.end()) {
    touch(it->second, key);
    // Its listeners to come keep it reachable once it leaves the cached set.
    std::shared_ptr<ImageStreamCompleter> completer = it->second.completer;
    // A sweep may have dropped the live entry while nothing listened, so it is entered again.
    trackLive(key, completer);
    return completer;
  }
  if (auto it = live_.find(key); it != live_.end()) {
    if (auto completer = it->second.lock(); completer && completer->hasListeners()) {
      // A live picture that was evicted comes back into the cached set.
      if (completer->currentImage()) finish(key, completer, completer->currentImage()->sizeBytes());
      return completer;
    }
    live_.erase(it);
  }
  std::shared_ptr<ImageStreamCompleter> completer;
  try {
    completer = loader();
  } catch (...) {
    // Nothing is stored for the key yet, so after a failure the next request runs the loader
    // again.
    if (!onError) throw;
    onError(AsyncError::Current());
    return nullptr;
  }
  if (!completer) return nullptr;
  trackLive(key, completer);
  if (maximumSize_ == 0 || maximumSizeBytes_ == 0) return completer;

  // Weak, so that the callbacks do not themselves keep the load alive.
  std::weak_ptr<ImageStreamCompleter> weak = completer;
  ImageStreamListener listener(
      [this, key, weak](const ImageInfo& info, bool) {
        if (auto completer = weak.lock()) finish(key, completer, info.sizeBytes());
      },
      [this, key, weak](const AsyncError&) {
        auto it = pending_.find(key);
        // After an eviction the key may belong to a newer load, which this error must not remove.
        if (it == pending_.end() || it->second.completer != weak.lock()) return;
        auto entry = std::move(it->second);
        pending_.erase(it);
        entry.completer->removeListener(entry.listener);
      });
  // Stored before listening, so that a callback arriving at once already finds the entry.
  pending_.emplace(key, Pending{completer, listener});
  completer->addListener(listener);
  return completer;
}

void ImageCache::finish(const ImageKey& key, const std::shared_ptr<ImageStreamCompleter>& completer, size_t bytes) {
  auto it = pending_.find(key);
  bool wasPending = it != pending_.end() && it->second.completer == completer;
  std::optional<Pending> entry;
  if (wasPending) {
    entry = std::move(it->second);
    pending_.erase(it);
  }
  // An oversized picture is refused here; once appended as the newest, it would push out every
  // older entry before going itself.
  bool fits = maximumSize_ > 0 && bytes <= maximumSizeBytes_;
  // A key already cached is left alone, or it would get a second list node and have its bytes
  // counted twice.
  if (fits && (wasPending || !cache_.contains(key))) {
    order_.push_back(key);
    cache_[key] = Cached{completer, bytes, std::prev(order_.end())};
    currentSizeBytes_ += bytes;
    checkCacheSize();
  }
  // Done even when the picture was not kept, since a leftover listener would make the load look
  // live.
  if (entry) entry->completer->removeListener(entry->listener);
}

void ImageCache::trackLive(const ImageKey& key, const std::shared_ptr<ImageStreamCompleter>& completer) {
  // Sweeps before inserting, because a new load may have no listener yet and would be dropped.
  if (live_.size() >= nextLiveSweep_) sweepLive();
  live_[key] = completer;
}

void ImageCache::sweepLive() {
  // An entry without listeners is no live image (putIfAbsent() and
  // containsKey() pass over it): dropping it changes no answer.
  std::erase_if(live_, [](const auto& entry) {
    auto completer = entry.second.lock();
    return !completer || !completer->hasListeners();
  });
  // With 100 entries left the next sweep waits for 200; with 10 left it waits for 128.
  nextLiveSweep_ = std::max(kMinLiveSweep, 2 * live_.size());
}

void ImageCache::touch(Cached& entry, const ImageKey& key) {
  // The old node is destroyed first, so `key` must not refer to it.
  order_.erase(entry.order);
  order_.push_back(key);
  entry.order = std::prev(order_.end());
}

void ImageCache::removeCached(std::unordered_map<ImageKey, Cached, ImageKey::Hash>::iterator it) {
  currentSizeBytes_ -= it->second.sizeBytes;
  order_.erase(it->second.order);
  cache_.erase(it);
}

void ImageCache::checkCacheSize() {
  // Reaching a limit exactly is allowed: with a maximum of 100, 103 entries lose the three oldest.
  while (!order_.empty() && (int(cache_.size()) > maximumSize_ || currentSizeBytes_ > maximumSizeBytes_)) {
    removeCached(cache_.find(order_.front()));
  }
}

bool ImageCache::evict(const ImageKey& key, bool includeLive) {
  bool dropped = false;
  if (includeLive) dropped = live_.erase(key) > 0;
  if (auto it = pending_.find(key); it != pending_.end()) {
    auto entry = std::move(it->second);
    pending_.erase(it);
    entry.completer->removeListener(entry.listener);
    dropped = true;
  }
  if (auto it = cache_.find(key); it != cache_.end()) {
    removeCached(it);
    dropped = true;
  }
  return dropped;
}

bool ImageCache::containsKey(const ImageKey& key) const {
  if (pending_.contains(key) || cache_.contains(key)) return true;
  auto it = live_.find(key);
  if (it == live_.end()) return false;
  auto completer = it->second.lock();
  return completer && completer->hasListeners();
}

int ImageCache::liveImageCount() const {
  int count = 0;
  for (const auto& [key, weak] : live_) {
    auto completer = weak.lock();
    if (!completer) continue;
    auto pending = pending_.find(key);
    // The cache's own listener is discounted: a pending load with one listener is not counted,
    // with two it is.
    size_t own = pending != pending_.end() && pending->second.completer == completer ? 1 : 0;
    if (completer->listenerCount() > own) ++count;
  }
  return count;
}

void ImageCache::clear() {
  // The map is emptied before any listener is removed, so a call back into the cache would not
  // meet half-cleared entries.
  auto pending = std::move(pending_);
  pending_.clear();
  for (auto& [key, entry] : pending) entry.completer->removeListener(entry.listener);
  cache_.clear();
  order_.clear();
  currentSizeBytes_ = 0;
}

void ImageCache::clearLiveImages() {
  live_.clear();
  nextLiveSweep_ = kMinLiveSweep;
}

}  // namespace toolkit
