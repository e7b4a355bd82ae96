/*
 * Holds entity bytes and templates by identifier and copies store entries into component models. A
 * mapping made by process() writes nothing until init(), which reads its entities from the scope's
 * store, puts them into the model and subscribes. From then on setData() with new bytes calls
 * dataDidUpdate(), which changes one field, rewrites the model's result field and runs the
 * attached callback. The store keeps bare subscriber pointers, so a subscriber must be removed
 * before it is destroyed; a mapping does this in its destructor and refers to its store weakly.
 */
#include "dockui/elements/data/data_store.h"

#include <google/protobuf/util/message_differencer.h>

#include <algorithm>

#include "dockui/elements/data/unknown_fields.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::elements {

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("elements.data"); }

// Order matters: mixing a then b gives, in general, another result than b then a.
size_t Combine(size_t seed, size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

}  // namespace

// ---------------------------------------------------------------- data store

void DefaultDataStore::setData(const std::string& identifier, const std::string& bytes, bool notify) {
  auto it = data_.find(identifier);
  // Equal bytes end here even with `notify`: after a quiet write, writing the same bytes again
  // tells nobody.
  if (it != data_.end() && it->second == bytes) return;
  data_[identifier] = bytes;
  if (!notify) return;
  auto subscribers = subscribers_.find(identifier);
  if (subscribers == subscribers_.end()) return;
  // A subscriber may unsubscribe others while it is told: each is told only
  // while it is still subscribed.
  const std::vector<DataSubscriber*> snapshot(subscribers->second.begin(), subscribers->second.end());
  // A subscriber added during this round is not in the snapshot and first hears of a later change.
  for (DataSubscriber* subscriber : snapshot) {
    auto current = subscribers_.find(identifier);
    if (current == subscribers_.end() || !current->second.contains(subscriber)) continue;
    subscriber->dataDidUpdate(identifier, bytes);
  }
}

// Subscribers are not told and stay subscribed. Setting the same bytes afterwards counts as a
// change, because the entry is missing.
std::optional<std::string> DefaultDataStore::removeData(const std::string& identifier) {
  auto it = data_.find(identifier);
  if (it == data_.end()) return std::nullopt;
  std::string bytes = std::move(it->second);
  data_.erase(it);
  return bytes;
}

std::optional<std::string> DefaultDataStore::getData(const std::string& identifier) const {
  auto it = data_.find(identifier);
  if (it == data_.end()) return std::nullopt;
  return it->second;
}

void DefaultDataStore::addSubscriber(const std::string& identifier, DataSubscriber* subscriber) {
  subscribers_[identifier].add(subscriber);
}

void DefaultDataStore::removeSubscriber(const std::string& identifier, DataSubscriber* subscriber) {
  auto it = subscribers_.find(identifier);
  // An emptied set stays under its identifier, where it still counts in == and hash().
  if (it != subscribers_.end()) it->second.remove(subscriber);
}

size_t DefaultDataStore::subscriberCount(const std::string& identifier) const {
  auto it = subscribers_.find(identifier);
  return it == subscribers_.end() ? 0 : it->second.size();
}

size_t DefaultDataStore::hash() const {
  size_t seed = 0;
  for (const auto& [identifier, bytes] : data_) {
    seed = Combine(Combine(seed, std::hash<std::string>()(identifier)), std::hash<std::string>()(bytes));
  }
  for (const auto& [identifier, set] : subscribers_) {
    // Set members in any order hash alike.
    size_t members = 0;
    for (DataSubscriber* subscriber : set) members += std::hash<const void*>()(subscriber);
    seed = Combine(Combine(seed, std::hash<std::string>()(identifier)), members);
  }
  return seed;
}

// ---------------------------------------------------------------- subscribers

SubscriberSet::SubscriberSet(const SubscriberSet& other) {
  // index_ holds iterators into this object's own list; copied ones would point into the list of
  // `other`.
  for (DataSubscriber* subscriber : other) add(subscriber);
}

SubscriberSet& SubscriberSet::operator=(const SubscriberSet& other) {
  if (this != &other) {
    SubscriberSet copy(other);
    // Swapping lists keeps their iterators valid, so index_ stays right as long as both members
    // are swapped.
    order_.swap(copy.order_);
    index_.swap(copy.index_);
  }
  return *this;
}

bool SubscriberSet::add(DataSubscriber* subscriber) {
  if (index_.count(subscriber) > 0) return false;
  order_.push_back(subscriber);
  index_.emplace(subscriber, std::prev(order_.end()));
  return true;
}

bool SubscriberSet::remove(DataSubscriber* subscriber) {
  auto it = index_.find(subscriber);
  if (it == index_.end()) return false;
  // The list node goes first: its iterator lives in the index entry erased next.
  order_.erase(it->second);
  index_.erase(it);
  return true;
}

bool operator==(const SubscriberSet& a, const SubscriberSet& b) {
  // Members are unique, so equal sizes and one-way containment are enough: {x, y} equals {y, x}.
  if (a.size() != b.size()) return false;
  return std::all_of(a.begin(), a.end(), [&b](DataSubscriber* subscriber) { return b.contains(subscriber); });
}

// ---------------------------------------------------------------- templates

void DefaultTemplateProvider::setTemplateConfig(const std::string& identifier, std::string bytes) {
  // The bytes are not parsed here; bad ones surface at lookup. Configurations handed out earlier
  // stay alive through their shared_ptr.
  templates_[identifier] = std::move(bytes);
}

std::shared_ptr<const vistreo::elements::TemplateConfig> DefaultTemplateProvider::getTemplateConfig(
    const std::string& identifier) {
  auto it = templates_.find(identifier);
  if (it == templates_.end()) return nullptr;
  if (auto* parsed = std::get_if<std::shared_ptr<const vistreo::elements::TemplateConfig>>(&it->second)) {
    return *parsed;
  }
  auto config = std::make_shared<vistreo::elements::TemplateConfig>();
  if (!config->ParseFromString(std::get<std::string>(it->second))) {
    throw toolkit::FormatException("Template configuration \"" + identifier + "\" does not parse");
  }
  std::shared_ptr<const vistreo::elements::TemplateConfig> kept = std::move(config);
  it->second = kept;
  return kept;
}

bool operator==(const DefaultTemplateProvider& a, const DefaultTemplateProvider& b) {
  if (a.templates_.size() != b.templates_.size()) return false;
  auto ai = a.templates_.begin();
  for (auto bi = b.templates_.begin(); bi != b.templates_.end(); ++ai, ++bi) {
    // The form counts too: the same template compares unequal between a provider that has parsed
    // it and one that still holds its bytes. The size check above keeps `ai` in range.
    if (ai->first != bi->first || ai->second.index() != bi->second.index()) return false;
    if (ai->second.index() == 0) {
      if (std::get<0>(ai->second) != std::get<0>(bi->second)) return false;
    } else if (!google::protobuf::util::MessageDifferencer::Equals(*std::get<1>(ai->second),
                                                                  *std::get<1>(bi->second))) {
      return false;
    }
  }
  return true;
}

size_t DefaultTemplateProvider::hash() const {
  size_t seed = 0;
  for (const auto& [identifier, entry] : templates_) {
    seed = Combine(seed, std::hash<std::string>()(identifier));
    seed = Combine(seed, entry.index() == 0 ? std::hash<std::string>()(std::get<0>(entry))
                                            : std::hash<std::string>()(std::get<1>(entry)->SerializeAsString()));
  }
  return seed;
}

// ---------------------------------------------------------------- entities

std::vector<std::unique_ptr<EntitiesMapping>> EntitiesConfigProcessor::process(
    std::shared_ptr<vistreo::elements::Model> model, const vistreo::elements::EntitiesConfig& config,
    const ScopeRef& scope) const {
  std::vector<std::unique_ptr<EntitiesMapping>> mappings;
  for (const auto& [number, bytes] : getAllUnknownMessageFields(config)) {
    auto factory = factories_.find(number);
    if (factory == factories_.end() || bytes.empty()) continue;
    // An exception from a factory leaves process() and discards the mappings made so far.
    mappings.push_back(factory->second(model, bytes, scope));
  }
  return mappings;
}

const EntitiesConfigProcessor& sharedEntitiesConfigProcessor() {
  // Made once, on first use, and not deleted, so it stays usable while other statics are
  // destroyed.
  static const EntitiesConfigProcessor* processor = [] {
    auto* made = new EntitiesConfigProcessor();
    made->registerFactory(kLocalEntitiesConfigField,
                          [](std::shared_ptr<vistreo::elements::Model> model, const std::string& bytes,
                             const ScopeRef& scope) -> std::unique_ptr<EntitiesMapping> {
                            return std::make_unique<internal::LocalEntitiesMapping>(std::move(model), bytes, scope);
                          });
    return made;
  }();
  return *processor;
}

namespace internal {

LocalEntitiesMapping::LocalEntitiesMapping(std::shared_ptr<vistreo::elements::Model> model, const std::string& bytes,
                                           const ScopeRef& scope)
    : scope_(scope), model_(std::move(model)) {
  vistreo::elements::LocalEntitiesConfig config;
  if (!config.ParseFromString(bytes)) throw toolkit::FormatException("LocalEntitiesConfig does not parse");
  for (const auto& mapping : config.mappings()) {
    // The position is the index a new entry will get; for a held identifier emplace() leaves the
    // old one. The mappings zeta:3, alpha:4, zeta:5 become zeta:5, alpha:4.
    auto [held, added] = positions_.emplace(mapping.identifier(), mappings_.size());
    if (added) {
      mappings_.emplace_back(mapping.identifier(), mapping.resultfield());
    } else {
      mappings_[held->second].second = mapping.resultfield();
    }
  }
  resultField_ = config.resultfield();
  // Starts from what the model already holds, so fields that no mapping writes survive. Empty
  // declares no fields, so parsing keeps them as unknown ones.
  if (auto held = getUnknownMessageField(*model_, resultField_)) {
    if (!entities_.ParseFromString(*held)) entities_.Clear();
  }
}

LocalEntitiesMapping::~LocalEntitiesMapping() { unsubscribe(); }

void LocalEntitiesMapping::init(const ScopeRef& scope) {
  scope_ = scope;
  std::shared_ptr<const BrackleScope> current = scope.lock();
  if (!current || !current->dataStore) {
    Log().warning("entities mapping without a screen context; not bound");
    return;
  }
  // One store is remembered, so unsubscribe() must come before init() with another; otherwise the
  // old store keeps a pointer to this mapping.
  store_ = current->dataStore;
  // All entities written in one pass over the message: one pass per entity
  // grew with the square of the mappings.
  std::vector<std::optional<std::string>> held;
  // `values` points into the strings held here: without the reserve, growth would move them and
  // leave those pointers dangling.
  held.reserve(mappings_.size());
  std::vector<std::pair<int, const std::string*>> values;
  for (const auto& [identifier, number] : mappings_) {
    held.push_back(current->dataStore->getData(identifier));
    // An entity the store lacks is passed over, leaving whatever entities_ already has under that
    // number.
    if (held.back()) values.emplace_back(number, &*held.back());
  }
  // With two mappings to one number the later wins: zeta and alpha both on 3 leave alpha's bytes.
  setUnknownMessageFields(entities_, values);
  writeModel();
  for (const auto& entry : mappings_) current->dataStore->addSubscriber(entry.first, this);
}

void LocalEntitiesMapping::unsubscribe() {
  std::shared_ptr<DefaultDataStore> store = store_.lock();
  if (!store) return;
  for (const auto& entry : mappings_) store->removeSubscriber(entry.first, this);
}

void LocalEntitiesMapping::dataDidUpdate(const std::string& identifier, const std::string& bytes) {
  auto position = positions_.find(identifier);
  if (position == positions_.end()) return;
  setUnknownMessageField(entities_, mappings_[position->second].second, bytes);
  // The model is written before the callback runs, because the callback expands from it.
  writeModel();
  if (onModelUpdate_) onModelUpdate_();
}

void LocalEntitiesMapping::writeModel() {
  // All entities travel as one field of the model, replaced whole on each write.
  setUnknownMessageField(*model_, resultField_, entities_.SerializeAsString());
}

}  // namespace internal

}  // namespace dockui::elements
