/*
 * Implements the value types for element types, extension sets and interactions, along with the
 * shared extension keys. Entries are folded into a dictionary in which a repeated key is merged by
 * that key's own rule, and lookups compare key addresses. This is why each predefined key is a
 * single static object handed out by reference. Type configurations are decoded lazily into state
 * that copies of a type share.
 */
#include "dockui/visualelements/ve_types.h"

#include <mutex>
#include <ostream>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"

namespace dockui::visualelements {

// The base is initialized before the members, so the message is composed while both strings are
// still intact and only then are they moved. A missing interaction time reads: Tried to construct
// class "Interaction" with null field "interactionTime".
NullFieldError::NullFieldError(std::string type, std::string field)
    : toolkit::Error(toolkit::ErrorKind::kNullValue,
                     absl::StrCat("Tried to construct class \"", type, "\" with null field \"", field, "\"")),
      type_(std::move(type)),
      field_(std::move(field)) {}

// The configuration is decoded at most once per type object, on first use.
struct VisualElementType::State {
  std::optional<std::string> base64;
  std::optional<Config> given;
  // A once_flag can be neither copied nor moved, which is one reason the state sits behind a
  // shared pointer.
  std::once_flag once;
  std::optional<Config> decoded;
};

VisualElementType::VisualElementType(int id, std::optional<std::string> configBase64, std::optional<Config> config)
    : id_(id), state_(std::make_shared<State>()) {
  state_->base64 = std::move(configBase64);
  state_->given = std::move(config);
}

// A directly given message wins, then the decoded text. The pointer leads into the shared state
// and stays valid while a copy of this type lives.
const VisualElementType::Config* VisualElementType::configuration() const {
  if (state_->given) return &*state_->given;
  if (!state_->base64) return nullptr;
  // Concurrent first calls wait for a single decode. A failure also uses up the flag, so bad text
  // is not tried again and decoded stays empty.
  std::call_once(state_->once, [state = state_.get()] {
    std::string bytes;
    if (!absl::Base64Unescape(*state->base64, &bytes)) return;
    Config config;
    // Partial: a configuration without its name still counts (its name is "").
    if (config.ParsePartialFromString(bytes)) state->decoded = std::move(config);
  });
  return state_->decoded ? &*state_->decoded : nullptr;
}

std::string VisualElementType::name() const {
  // A configuration without a name yields an empty string here; the id in parentheses appears only
  // when there is no configuration at all.
  if (const Config* config = configuration()) return config->name();
  return absl::StrCat("(", id_, ")");
}

std::ostream& operator<<(std::ostream& out, const VisualElementType& type) { return out << type.name(); }

// This entry's value is the earlier one, which matters to mergers where the later value wins. Both
// entries must have the same key: a value of another type makes the cast inside merge() throw
// std::bad_any_cast.
ExtensionEntry ExtensionEntry::mergeWith(const ExtensionEntry& other) const {
  return ExtensionEntry(key_, key_->merge(value_, other.value_));
}

ExtensionDictionary ExtensionDictionary::fromEntries(const std::vector<ExtensionEntry>& entries) {
  ExtensionDictionary dictionary;
  for (const ExtensionEntry& entry : entries) {
    bool merged = false;
    for (ExtensionEntry& stored : dictionary.entries_) {
      if (stored.key() == entry.key()) {
        // Merged in place, so the key keeps its first position and values fold from left to right.
        // Index 1, URL "x", index 2 becomes index 2, URL "x".
        stored = stored.mergeWith(entry);
        merged = true;
        break;
      }
    }
    if (!merged) dictionary.entries_.push_back(entry);
  }
  return dictionary;
}

const ExtensionEntry* ExtensionDictionary::findEntry(const ExtensionKeyBase& key) const {
  for (const ExtensionEntry& entry : entries_) {
    // Identity, not content: two keys made by separate create() calls differ even with the same
    // type and label.
    if (entry.key() == &key) return &entry;
  }
  return nullptr;
}

std::string ExtensionDictionary::toString() const {
  return absl::StrJoin(entries_, "\n", [](std::string* out, const ExtensionEntry& entry) {
    out->append(entry.describe());
  });
}

bool ExtensionDictionary::operator==(const ExtensionDictionary& other) const {
  // Keys are unique within a dictionary, so with equal sizes it is enough to check one direction:
  // {A, B} against {A, C} fails at B.
  if (entries_.size() != other.entries_.size()) return false;
  for (const ExtensionEntry& entry : entries_) {
    const ExtensionEntry* theirs = other.findEntry(*entry.key());
    if (theirs == nullptr || !(*theirs == entry)) return false;
  }
  return true;
}

Interaction::Interaction(logs::UserAction userAction, std::optional<logs::CardinalDirection> cardinalDirection,
                         ExtensionDictionary extensions, std::optional<absl::Time> interactionTime)
    : userAction_(userAction), cardinalDirection_(cardinalDirection), extensions_(std::move(extensions)) {
  if (!interactionTime) throw NullFieldError("Interaction", "interactionTime");
  // The round trip drops anything finer than a microsecond, so 1500 ns after the epoch is stored
  // as 1 µs and equality ignores the rest.
  interactionTime_ = absl::FromUnixMicros(absl::ToUnixMicros(*interactionTime));
}

namespace {

// The describer captures the bare pointer, so the label must outlive the key; the callers pass
// string literals.
template <typename T>
std::shared_ptr<const ExtensionKey<T>> labelledKey(const char* label) {
  return ExtensionKey<T>::create(ExtensionKey<T>::lastValueWins(),
                                 [label](const T& value) { return absl::StrCat(label, value); });
}

template <typename M>
std::string textForm(const M& message) {
  // The short form stays on one line, which toString() relies on when it separates entries by line
  // breaks.
  return message.ShortDebugString();
}

}  // namespace

const std::shared_ptr<const ExtensionKey<int64_t>>& dedupeKeyExtension() {
  // Built on the first call and kept; a new key per call would never match entries stored under an
  // earlier one.
  static const auto key = labelledKey<int64_t>("dedupeKey: ");
  return key;
}

const std::shared_ptr<const ExtensionKey<std::string>>& targetUrlExtension() {
  static const auto key = labelledKey<std::string>("targetUrl: ");
  return key;
}

const std::shared_ptr<const ExtensionKey<int>>& elementIndexExtension() {
  static const auto key = labelledKey<int>("element index: ");
  return key;
}

const std::shared_ptr<const ExtensionKey<int>>& interactionContextExtension() {
  static const auto key = labelledKey<int>("context: ");
  return key;
}

const std::shared_ptr<const ExtensionKey<logs::feature::TreeRef>>& featureTreeRefExtension() {
  using Key = ExtensionKey<logs::feature::TreeRef>;
  // A later reference replaces the earlier one whole, unlike the two message keys below, which
  // merge.
  static const auto key = Key::create(Key::lastValueWins(), textForm<logs::feature::TreeRef>);
  return key;
}

const std::shared_ptr<const ExtensionKey<logs::VisualElementLiteProto>>& visualElementLiteProtoExtension() {
  using M = logs::VisualElementLiteProto;
  // Merging lets several veMetadata() entries, each with its own message extension, end up in one
  // element message.
  static const auto key = ExtensionKey<M>::create(newProtoMerger<M>(), textForm<M>);
  return key;
}

const std::shared_ptr<const ExtensionKey<logs::ClientInteractionMetadata>>& interactionMetadataExtension() {
  using M = logs::ClientInteractionMetadata;
  static const auto key = ExtensionKey<M>::create(newProtoMerger<M>(), textForm<M>);
  return key;
}

std::vector<ExtensionEntry> commonExtensions(std::optional<int> elementIndex, std::optional<std::string> targetUrl) {
  std::vector<ExtensionEntry> entries;
  // Presence is tested, not the value, so an index of 0 still produces an entry.
  if (elementIndex) entries.emplace_back(elementIndexExtension(), *elementIndex);
  if (targetUrl) entries.emplace_back(targetUrlExtension(), std::move(*targetUrl));
  return entries;
}

std::vector<ExtensionEntry> commonInteractionExtensions() { return {}; }

}  // namespace dockui::visualelements
