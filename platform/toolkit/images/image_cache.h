// platform/toolkit/images/image_cache.h
//
// ImageCache: the pictures of the process by provider key.
// - a load asked for twice while it runs is shared (pending images);
// - a finished load is kept (cached images) up to a count and a byte limit
//   (1000 pictures and 100 MiB by default), the least recently used going
//   first; a picture larger than the byte limit is not kept;
// - a load with listeners is a live image: it stays reachable by its key
//   while listened to, even when evicted from the cached set. The live set
//   forgets a load once nothing listens to it: an entry of a load that is gone
//   or unheard leaves at the next sweep, which runs whenever the set has
//   doubled since the last one (and has at least kMinLiveSweep entries), so
//   the set holds at most twice the loads listened to at its last sweep, or
//   kMinLiveSweep, whichever is more, however many keys were ever asked;
// - evict(), containsKey(), clear() (pending and cached) and
//   clearLiveImages().
// Evicting a load never stops it: listeners of its streams still get the
// picture.
//
// Example:
//   auto& cache = toolkit::ImageCache::Instance();
//   cache.setMaximumSize(100);
//   cache.clear();
//   cache.clearLiveImages();
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/toolkit/images/image_stream.h"

namespace toolkit {

// The key of a load: a provider's own key object with its equality.
class ImageKeyBase {
 public:
  virtual ~ImageKeyBase() = default;
  virtual bool equals(const ImageKeyBase& other) const = 0;
  virtual size_t hash() const = 0;
  virtual std::string toString() const = 0;
};

class ImageKey {
 public:
  ImageKey() = default;
  explicit ImageKey(std::shared_ptr<const ImageKeyBase> key) : key_(std::move(key)) {}
  const ImageKeyBase* get() const { return key_.get(); }
  bool operator==(const ImageKey& other) const {
    return key_ == other.key_ || (key_ && other.key_ && key_->equals(*other.key_));
  }
  std::string toString() const { return key_ ? key_->toString() : "null"; }
  struct Hash {
    size_t operator()(const ImageKey& key) const { return key.key_ ? key.key_->hash() : 0; }
  };

 private:
  std::shared_ptr<const ImageKeyBase> key_;
};

class ImageCache {
 public:
  static constexpr int kDefaultMaximumSize = 1000;
  static constexpr size_t kDefaultMaximumSizeBytes = size_t{100} << 20;
  // The fewest entries of the live set at which it is swept.
  static constexpr size_t kMinLiveSweep = 128;

  // The cache of the process.
  static ImageCache& Instance();

  int maximumSize() const { return maximumSize_; }
  // Trims the cached set at once; 0 turns caching off.
  void setMaximumSize(int value);
  size_t maximumSizeBytes() const { return maximumSizeBytes_; }
  void setMaximumSizeBytes(size_t value);

  int currentSize() const { return int(cache_.size()); }
  size_t currentSizeBytes() const { return currentSizeBytes_; }
  int pendingImageCount() const { return int(pending_.size()); }
  // Loads that components (not only the cache) listen to.
  int liveImageCount() const;
  // Entries of the live set: the loads listened to and those not yet swept.
  size_t liveEntryCount() const { return live_.size(); }

  // The load for `key`: the pending, cached or live one, else the one
  // `loader` makes (kept as pending until it finishes). A loader that throws
  // passes its error to `onError` when given (else rethrows) and returns null.
  std::shared_ptr<ImageStreamCompleter> putIfAbsent(
      const ImageKey& key, const std::function<std::shared_ptr<ImageStreamCompleter>()>& loader,
      const std::function<void(const AsyncError&)>& onError = nullptr);

  // Drops the key's pending and cached entry, and with `includeLive` its live
  // one; true when something was dropped.
  bool evict(const ImageKey& key, bool includeLive = true);
  // Whether the key has a pending, cached or live entry.
  bool containsKey(const ImageKey& key) const;
  // Drops every pending and cached entry; live ones stay.
  void clear();
  // Forgets every live entry (their listeners keep their loads).
  void clearLiveImages();

 private:
  struct Cached {
    std::shared_ptr<ImageStreamCompleter> completer;
    size_t sizeBytes = 0;
    std::list<ImageKey>::iterator order;
  };
  struct Pending {
    std::shared_ptr<ImageStreamCompleter> completer;
    ImageStreamListener listener;
  };
  void trackLive(const ImageKey& key, const std::shared_ptr<ImageStreamCompleter>& completer);
  void sweepLive();
  void touch(Cached& entry, const ImageKey& key);
  void finish(const ImageKey& key, const std::shared_ptr<ImageStreamCompleter>& completer, size_t bytes);
  void removeCached(std::unordered_map<ImageKey, Cached, ImageKey::Hash>::iterator it);
  void checkCacheSize();

  int maximumSize_ = kDefaultMaximumSize;
  size_t maximumSizeBytes_ = kDefaultMaximumSizeBytes;
  size_t currentSizeBytes_ = 0;
  std::unordered_map<ImageKey, Pending, ImageKey::Hash> pending_;
  std::unordered_map<ImageKey, Cached, ImageKey::Hash> cache_;
  std::list<ImageKey> order_;  // least recently used first
  std::unordered_map<ImageKey, std::weak_ptr<ImageStreamCompleter>, ImageKey::Hash> live_;
  size_t nextLiveSweep_ = kMinLiveSweep;
};

}  // namespace toolkit
