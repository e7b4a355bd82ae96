// dockui/visualelements/ve_types.h
//
// The values that describe a marked view and a user interaction:
// - NullFieldError: a value built without one of its required fields.
// - VisualElementType: an element type id and its optional type configuration.
// - ExtensionKey<T>, ExtensionEntry, ExtensionDictionary: a typed, mergeable set of
//   extra values; keys compare by identity (each key is one shared object).
// - VEData: what a marker reports about its element (type plus extensions).
// - Interaction: one user interaction.
// - The predefined keys (dedupeKeyExtension() …) and the helpers commonExtensions(),
//   commonInteractionExtensions(), veMetadata() and interactionMetadata().
// All of them are immutable values.
//
// Example:
//   auto dictionary = ExtensionDictionary::fromEntries(
//       {ExtensionEntry(targetUrlExtension(), std::string("a")),
//        ExtensionEntry(targetUrlExtension(), std::string("b"))});
//   *dictionary.find(targetUrlExtension());  // "b"
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>

#include "absl/status/statusor.h"
#include "absl/time/time.h"
#include "logs.pb.h"
#include "logs/feature.pb.h"
#include "logs/visual_element.pb.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::visualelements {

// NullFieldError
//
// A value was built without a field it requires; names the value's type and the
// field, e.g. type "ExtensionEntry", field "key".
class NullFieldError : public toolkit::Error {
 public:
  NullFieldError(std::string type, std::string field);
  const std::string& type() const { return type_; }
  const std::string& field() const { return field_; }
  std::string typeName() const override { return "NullFieldError"; }

 private:
  std::string type_;
  std::string field_;
};

// VisualElementType
//
// Two types are equal when their ids are; the hash follows the id. Copies share one
// configuration cache, which lives exactly as long as the last copy.
//   VisualElementType(7).name();                    // "" (the empty configuration)
//   VisualElementType(7, std::nullopt).name();      // "(7)"
class VisualElementType {
 public:
  using Config = logs::visual_element::UITypeConfig;

  // `configBase64`: the Base64 text of a serialized configuration; empty for the
  // types of this system, absent when there is none at all. `config`: a
  // configuration message given directly (it wins over the text).
  explicit VisualElementType(int id, std::optional<std::string> configBase64 = std::string(),
                             std::optional<Config> config = std::nullopt);

  int id() const { return id_; }
  // The configuration, or null when there is none. Text that is not Base64 of a
  // configuration counts as none. Decoded once per type object.
  const Config* configuration() const;
  // The configuration's name ("" when it has none), else "(" id ")".
  std::string name() const;

  bool operator==(const VisualElementType& other) const { return id() == other.id(); }
  template <typename H>
  friend H AbslHashValue(H h, const VisualElementType& type) {
    return H::combine(std::move(h), type.id());
  }

 private:
  struct State;
  int id_;
  std::shared_ptr<State> state_;
};

std::ostream& operator<<(std::ostream& out, const VisualElementType& type);

// ExtensionKeyBase
//
// The part of a key that works on values of any type: what the dictionary and its
// readers use without knowing the key's value type.
class ExtensionKeyBase {
 public:
  virtual ~ExtensionKeyBase() = default;
  virtual std::any merge(const std::any& earlier, const std::any& later) const = 0;
  virtual std::string describe(const std::any& value) const = 0;
  virtual bool equalValues(const std::any& a, const std::any& b) const = 0;
};

// ExtensionKey<T>
//
// A key for values of type T, made with create(); every call makes a new key.
// The merger combines an earlier and a later value of the key; the description
// renders a value as one line.
template <typename T>
class ExtensionKey final : public ExtensionKeyBase, public std::enable_shared_from_this<ExtensionKey<T>> {
 public:
  using Value = T;
  using Merger = std::function<T(const T& earlier, const T& later)>;
  using Describer = std::function<std::string(const T& value)>;

  static std::shared_ptr<const ExtensionKey<T>> create(Merger merger, Describer describer) {
    return std::shared_ptr<const ExtensionKey<T>>(new ExtensionKey<T>(std::move(merger), std::move(describer)));
  }
  static Merger lastValueWins() {
    return [](const T&, const T& later) { return later; };
  }

  T mergeValues(const T& earlier, const T& later) const { return merger_(earlier, later); }
  std::string describeValue(const T& value) const { return describer_(value); }

  // withType()
  //
  // Calls `f.template operator()<T>()`, so generic code can name the value type.
  template <typename F>
  decltype(auto) withType(F&& f) const {
    return std::forward<F>(f).template operator()<T>();
  }

  std::any merge(const std::any& earlier, const std::any& later) const override {
    return std::any(merger_(std::any_cast<const T&>(earlier), std::any_cast<const T&>(later)));
  }
  std::string describe(const std::any& value) const override {
    return describer_(std::any_cast<const T&>(value));
  }
  bool equalValues(const std::any& a, const std::any& b) const override {
    const T& x = std::any_cast<const T&>(a);
    const T& y = std::any_cast<const T&>(b);
    if constexpr (std::is_base_of_v<google::protobuf::Message, T>) {
      return x.SerializeAsString() == y.SerializeAsString();
    } else {
      return x == y;
    }
  }

 private:
  ExtensionKey(Merger merger, Describer describer) : merger_(std::move(merger)), describer_(std::move(describer)) {}
  Merger merger_;
  Describer describer_;
};

// newProtoMerger<M>()
//
// A merger for message values: a copy of the earlier message into which the later
// one is merged (set fields replace, repeated fields append, extensions merge).
template <typename M>
typename ExtensionKey<M>::Merger newProtoMerger() {
  return [](const M& earlier, const M& later) {
    M merged = earlier;
    merged.MergeFrom(later);
    return merged;
  };
}

// ExtensionEntry
//
// A key and a value of its type. A null key is refused with NullFieldError.
class ExtensionEntry {
 public:
  template <typename T>
  ExtensionEntry(std::shared_ptr<const ExtensionKey<T>> key, T value)
      : key_(std::move(key)), value_(std::move(value)) {
    if (key_ == nullptr) throw NullFieldError("ExtensionEntry", "key");
  }

  const ExtensionKeyBase* key() const { return key_.get(); }
  const std::any& value() const { return value_; }
  // The value as the key's type, or null when `key` is not this entry's key.
  template <typename T>
  const T* valueFor(const ExtensionKey<T>& key) const {
    return &key == key_.get() ? std::any_cast<T>(&value_) : nullptr;
  }

  // A new entry with this key and the merger(this value, other's value).
  ExtensionEntry mergeWith(const ExtensionEntry& other) const;
  std::string describe() const { return key_->describe(value_); }

  bool operator==(const ExtensionEntry& other) const {
    return key_ == other.key_ && key_->equalValues(value_, other.value_);
  }

 private:
  ExtensionEntry(std::shared_ptr<const ExtensionKeyBase> key, std::any value)
      : key_(std::move(key)), value_(std::move(value)) {}
  std::shared_ptr<const ExtensionKeyBase> key_;
  std::any value_;
};

// ExtensionDictionary
//
// An immutable map from key to entry, in first-seen order of its keys.
class ExtensionDictionary {
 public:
  ExtensionDictionary() = default;

  // fromEntries()
  //
  // A key seen for the first time stores its entry; a key seen again stores the
  // stored entry merged with the new one.
  static ExtensionDictionary fromEntries(const std::vector<ExtensionEntry>& entries);

  bool contains(const ExtensionKeyBase& key) const { return findEntry(key) != nullptr; }
  // The value under `key`, or null when the key is absent.
  template <typename T>
  const T* find(const ExtensionKey<T>& key) const {
    const ExtensionEntry* entry = findEntry(key);
    return entry ? entry->valueFor(key) : nullptr;
  }
  template <typename T>
  const T* find(const std::shared_ptr<const ExtensionKey<T>>& key) const {
    return key ? find(*key) : nullptr;
  }
  // get()
  //
  // The value under `key`; kNotFound when the key is absent.
  template <typename T>
  absl::StatusOr<T> get(const std::shared_ptr<const ExtensionKey<T>>& key) const {
    if (const T* value = find(key)) return *value;
    return absl::NotFoundError("ExtensionDictionary has no value for the key");
  }

  const std::vector<ExtensionEntry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  // Each key's description of its value, joined by "\n".
  std::string toString() const;

  // Map equality: the same keys with equal entries, in any order.
  bool operator==(const ExtensionDictionary& other) const;
  template <typename H>
  friend H AbslHashValue(H h, const ExtensionDictionary& dictionary) {
    // Order-independent over the keys, which equality compares as a set.
    std::size_t keys = 0;
    for (const ExtensionEntry& entry : dictionary.entries_) keys ^= std::hash<const void*>()(entry.key());
    return H::combine(std::move(h), keys, dictionary.entries_.size());
  }

 private:
  const ExtensionEntry* findEntry(const ExtensionKeyBase& key) const;
  std::vector<ExtensionEntry> entries_;
};

// VEData: what a marker reports. Equal when the type ids and the dictionaries are.
struct VEData {
  VisualElementType veType;
  ExtensionDictionary extensions;

  bool operator==(const VEData& other) const {
    return veType == other.veType && extensions == other.extensions;
  }
};

// Interaction: one user interaction. The time is kept to the microsecond; a missing
// time is refused with NullFieldError.
class Interaction {
 public:
  Interaction(logs::UserAction userAction, std::optional<logs::CardinalDirection> cardinalDirection,
              ExtensionDictionary extensions, std::optional<absl::Time> interactionTime);

  logs::UserAction userAction() const { return userAction_; }
  const std::optional<logs::CardinalDirection>& cardinalDirection() const { return cardinalDirection_; }
  const ExtensionDictionary& extensions() const { return extensions_; }
  absl::Time interactionTime() const { return interactionTime_; }

  bool operator==(const Interaction& other) const {
    return userAction_ == other.userAction_ && cardinalDirection_ == other.cardinalDirection_ &&
           extensions_ == other.extensions_ && interactionTime_ == other.interactionTime_;
  }

 private:
  logs::UserAction userAction_;
  std::optional<logs::CardinalDirection> cardinalDirection_;
  ExtensionDictionary extensions_;
  absl::Time interactionTime_;
};

// The predefined keys, each created once, on first use.
const std::shared_ptr<const ExtensionKey<int64_t>>& dedupeKeyExtension();
const std::shared_ptr<const ExtensionKey<std::string>>& targetUrlExtension();
const std::shared_ptr<const ExtensionKey<int>>& elementIndexExtension();
const std::shared_ptr<const ExtensionKey<int>>& interactionContextExtension();
const std::shared_ptr<const ExtensionKey<logs::feature::TreeRef>>& featureTreeRefExtension();
const std::shared_ptr<const ExtensionKey<logs::VisualElementLiteProto>>& visualElementLiteProtoExtension();
const std::shared_ptr<const ExtensionKey<logs::ClientInteractionMetadata>>& interactionMetadataExtension();

// An element-index entry when an index is given, then a target-URL entry when a
// URL is given.
std::vector<ExtensionEntry> commonExtensions(std::optional<int> elementIndex = std::nullopt,
                                             std::optional<std::string> targetUrl = std::nullopt);
std::vector<ExtensionEntry> commonInteractionExtensions();

// veMetadata()
//
// An entry of visualElementLiteProtoExtension(): an empty element message with the
// message extension `extension` set to `message`. Entries of one element merge into
// one message with all their extensions.
//   veMetadata(logs::coreVeMetadata, core)
template <typename Extension, typename M>
ExtensionEntry veMetadata(const Extension& extension, const M& message) {
  logs::VisualElementLiteProto element;
  element.MutableExtension(extension)->CopyFrom(message);
  return ExtensionEntry(visualElementLiteProtoExtension(), std::move(element));
}

// interactionMetadata(): the same for an interaction's metadata message.
template <typename Extension, typename M>
ExtensionEntry interactionMetadata(const Extension& extension, const M& message) {
  logs::ClientInteractionMetadata metadata;
  metadata.MutableExtension(extension)->CopyFrom(message);
  return ExtensionEntry(interactionMetadataExtension(), std::move(metadata));
}

}  // namespace dockui::visualelements
