// dockui/elements/data/data_store.h
//
// The screen's collaborators for server-driven elements, and what binds
// store entries into component models:
// - DefaultDataStore: entity bytes by identifier and their subscribers;
//   subscribers hear only of real changes.
// - DefaultTemplateProvider: template configurations by identifier, parsed on
//   first lookup and kept parsed.
// - BrackleScope: the four collaborators of one screen (what BrackleContext
//   carries) with the nesting limits; ScopeRef: a non-owning reference to one,
//   which is what commands and mappings get in place of a build context.
// - EntitiesConfigProcessor, LocalEntitiesMapping: the mappings that write
//   store entries into a model's result field.
//
// Example:
//   auto store = std::make_shared<DefaultDataStore>();
//   store->setData("lamp", bytes);                // subscribers of "lamp" told
//   store->setData("lamp", bytes);                // equal bytes: nothing happens
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <google/protobuf/empty.pb.h>

#include "dockui/elements/callback.h"
#include "vistreo/elements/component_type.pb.h"
#include "vistreo/elements/template_config.pb.h"

namespace dockui::elements {

class CommandResolver;
class PropertiesConverter;
struct CommandBudget;

class DataSubscriber {
 public:
  virtual ~DataSubscriber() = default;
  virtual void dataDidUpdate(const std::string& identifier, const std::string& bytes) = 0;
};

// The subscribers of one identifier, in the order they subscribed and each
// once; adding, removing and looking one up cost the same however many there
// are (a screen may bind thousands of views to one entity). Equal to another
// set holding the same members in any order.
class SubscriberSet {
 public:
  SubscriberSet() = default;
  SubscriberSet(const SubscriberSet& other);
  SubscriberSet& operator=(const SubscriberSet& other);
  SubscriberSet(SubscriberSet&&) = default;
  SubscriberSet& operator=(SubscriberSet&&) = default;

  // False when `subscriber` was already held.
  bool add(DataSubscriber* subscriber);
  bool remove(DataSubscriber* subscriber);
  bool contains(DataSubscriber* subscriber) const { return index_.count(subscriber) > 0; }
  bool empty() const { return order_.empty(); }
  size_t size() const { return order_.size(); }
  auto begin() const { return order_.begin(); }
  auto end() const { return order_.end(); }

  friend bool operator==(const SubscriberSet& a, const SubscriberSet& b);

 private:
  std::list<DataSubscriber*> order_;
  std::unordered_map<DataSubscriber*, std::list<DataSubscriber*>::iterator> index_;
};

class DefaultDataStore {
 public:
  // Stores `bytes` unless they equal what is held (a missing entry equals
  // nothing); then, when `notify`, tells the identifier's subscribers in order.
  void setData(const std::string& identifier, const std::string& bytes, bool notify = true);
  std::optional<std::string> removeData(const std::string& identifier);
  std::optional<std::string> getData(const std::string& identifier) const;
  bool hasData(const std::string& identifier) const { return data_.count(identifier) > 0; }
  void addSubscriber(const std::string& identifier, DataSubscriber* subscriber);
  void removeSubscriber(const std::string& identifier, DataSubscriber* subscriber);
  size_t subscriberCount(const std::string& identifier) const;

  friend bool operator==(const DefaultDataStore& a, const DefaultDataStore& b) {
    return a.data_ == b.data_ && a.subscribers_ == b.subscribers_;
  }
  size_t hash() const;

 private:
  std::map<std::string, std::string> data_;
  std::map<std::string, SubscriberSet> subscribers_;
};

class DefaultTemplateProvider {
 public:
  void setTemplateConfig(const std::string& identifier, std::string bytes);
  // The parsed configuration, or null when the identifier is not held. Bytes
  // that do not parse raise a toolkit::FormatException (and stay stored as bytes).
  std::shared_ptr<const vistreo::elements::TemplateConfig> getTemplateConfig(const std::string& identifier);

  friend bool operator==(const DefaultTemplateProvider& a, const DefaultTemplateProvider& b);
  size_t hash() const;

 private:
  using Entry = std::variant<std::string, std::shared_ptr<const vistreo::elements::TemplateConfig>>;
  std::map<std::string, Entry> templates_;
};

// How deep expansions and nested command resolutions may go, how many
// components one tree of expansions may hold at once, and how many
// resolutions one command started by a tap or a visibility change may cause
// in all (an expansion or a computed command that holds several copies of
// itself multiplies at every level of nesting).
struct ElementsLimits {
  int maxComponentNesting = 32;
  int maxComponentsPerTree = 4096;
  int maxCommandNesting = 32;
  int maxCommandResolutions = 1024;
};

struct BrackleScope {
  std::shared_ptr<CommandResolver> commandResolver;
  std::shared_ptr<DefaultDataStore> dataStore;
  std::shared_ptr<PropertiesConverter> propertiesConverter;
  std::shared_ptr<DefaultTemplateProvider> templateProvider;
  ElementsLimits limits;
};

// A reference to the scope a command or a mapping runs in: empty when the
// screen is gone (or there never was one). `depth` counts nested resolutions;
// `commandBudget` is what the resolution of one top-level command has used,
// shared by every resolution nested in it (none outside a resolution).
class ScopeRef {
 public:
  ScopeRef() = default;
  explicit ScopeRef(std::weak_ptr<const BrackleScope> scope, int depth = 0)
      : scope_(std::move(scope)), depth_(depth) {}
  std::shared_ptr<const BrackleScope> lock() const { return scope_.lock(); }
  int depth() const { return depth_; }
  ScopeRef nested() const { return ScopeRef(scope_, depth_ + 1, budget_); }
  const std::shared_ptr<CommandBudget>& commandBudget() const { return budget_; }
  ScopeRef withCommandBudget(std::shared_ptr<CommandBudget> budget) const {
    return ScopeRef(scope_, depth_, std::move(budget));
  }

 private:
  ScopeRef(std::weak_ptr<const BrackleScope> scope, int depth, std::shared_ptr<CommandBudget> budget)
      : scope_(std::move(scope)), depth_(depth), budget_(std::move(budget)) {}

  std::weak_ptr<const BrackleScope> scope_;
  int depth_ = 0;
  std::shared_ptr<CommandBudget> budget_;
};

class EntitiesMapping {
 public:
  virtual ~EntitiesMapping() = default;
  // Binds to the scope's data store and rewrites the model from it.
  virtual void init(const ScopeRef& scope) = 0;
  virtual void unsubscribe() = 0;
  // Called after every change that the store reports; null detaches.
  virtual void attach(std::function<void()> onModelUpdate) = 0;
};

using EntitiesMappingFactory = std::function<std::unique_ptr<EntitiesMapping>(
    std::shared_ptr<vistreo::elements::Model> model, const std::string& bytes, const ScopeRef& scope)>;

class EntitiesConfigProcessor {
 public:
  void registerFactory(int number, EntitiesMappingFactory factory) { factories_[number] = std::move(factory); }
  // One mapping per unknown field of `config` with a factory and non-empty bytes.
  std::vector<std::unique_ptr<EntitiesMapping>> process(std::shared_ptr<vistreo::elements::Model> model,
                                                        const vistreo::elements::EntitiesConfig& config,
                                                        const ScopeRef& scope) const;

 private:
  std::map<int, EntitiesMappingFactory> factories_;
};

// The local entities configuration's field number in an EntitiesConfig.
inline constexpr int kLocalEntitiesConfigField = 188490103;

// The process's processor, holding the local entities mapping.
const EntitiesConfigProcessor& sharedEntitiesConfigProcessor();

namespace internal {

class LocalEntitiesMapping final : public EntitiesMapping, public DataSubscriber {
 public:
  // Parses `bytes` as a LocalEntitiesConfig; a toolkit::FormatException when they do not parse.
  LocalEntitiesMapping(std::shared_ptr<vistreo::elements::Model> model, const std::string& bytes,
                       const ScopeRef& scope);
  ~LocalEntitiesMapping() override;

  void init(const ScopeRef& scope) override;
  void unsubscribe() override;
  void attach(std::function<void()> onModelUpdate) override { onModelUpdate_ = std::move(onModelUpdate); }
  void dataDidUpdate(const std::string& identifier, const std::string& bytes) override;

  // (identifier, field number) in the order of the configuration's mappings;
  // a later mapping of an identifier changes its number in place.
  const std::vector<std::pair<std::string, int>>& mappings() const { return mappings_; }

 private:
  void writeModel();

  std::vector<std::pair<std::string, int>> mappings_;
  std::unordered_map<std::string, size_t> positions_;  // of each identifier in mappings_
  ScopeRef scope_;
  std::shared_ptr<vistreo::elements::Model> model_;
  int resultField_ = 0;
  google::protobuf::Empty entities_;   // one unknown field per mapped entity
  std::weak_ptr<DefaultDataStore> store_;
  std::function<void()> onModelUpdate_;
};

}  // namespace internal

}  // namespace dockui::elements
