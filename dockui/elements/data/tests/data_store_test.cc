// The data store, the template provider and the unknown-field operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/elements/data/data_store.h"
#include "dockui/elements/data/unknown_fields.h"
#include "dockui/elements/testing/element_fixtures.h"
#include "platform/toolkit/runtime/errors.h"
#include "vistreo/elements/command.pb.h"

namespace dockui::elements {
namespace {

namespace ve = vistreo::elements;
using testing::AddUnknown;

struct Recorder : DataSubscriber {
  explicit Recorder(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}
  void dataDidUpdate(const std::string& identifier, const std::string& bytes) override {
    log->push_back(name + " " + identifier + "=" + bytes);
  }
  std::string name;
  std::vector<std::string>* log;
};

TEST(DataStoreTest, SubscribersHearOnlyRealChangesInOrder) {
  DefaultDataStore store;
  std::vector<std::string> log;
  Recorder first("first", &log), second("second", &log);
  store.addSubscriber("a", &second);
  store.addSubscriber("a", &first);
  store.addSubscriber("a", &second);  // already held: keeps its place

  store.setData("a", "1");
  store.setData("a", "1");            // equal bytes
  store.setData("a", "2", false);     // not told
  store.setData("b", "x");            // nobody subscribed
  store.setData("a", "");             // a change to empty bytes
  EXPECT_EQ(log, (std::vector<std::string>{"second a=1", "first a=1", "second a=", "first a="}));
  EXPECT_EQ(store.getData("b"), "x");

  log.clear();
  EXPECT_EQ(store.removeData("a"), "");
  EXPECT_EQ(store.removeData("a"), std::nullopt);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(store.hasData("a"));
  // A missing entry differs from empty bytes.
  store.setData("a", "");
  EXPECT_EQ(log.size(), 2u);
  store.removeSubscriber("a", &second);
  store.removeSubscriber("zzz", &second);
  EXPECT_EQ(store.subscriberCount("a"), 1u);
}

// A subscriber that unsubscribes another while being told: the other is not
// called afterwards (it may be gone).
TEST(DataStoreTest, SubscriberRemovedDuringNotificationIsNotCalled) {
  DefaultDataStore store;
  std::vector<std::string> log;
  Recorder victim("victim", &log);
  struct Remover : DataSubscriber {
    DefaultDataStore* store;
    DataSubscriber* victim;
    void dataDidUpdate(const std::string& identifier, const std::string&) override {
      store->removeSubscriber(identifier, victim);
    }
  } remover;
  remover.store = &store;
  remover.victim = &victim;
  store.addSubscriber("a", &remover);
  store.addSubscriber("a", &victim);
  store.setData("a", "1");
  EXPECT_TRUE(log.empty());
}

TEST(DataStoreTest, EqualityIsDeep) {
  std::vector<std::string> log;
  Recorder r1("1", &log), r2("2", &log);
  DefaultDataStore a, b;
  EXPECT_EQ(a, b);
  a.setData("x", "1");
  EXPECT_FALSE(a == b);
  b.setData("x", "1");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  a.addSubscriber("x", &r1);
  a.addSubscriber("x", &r2);
  b.addSubscriber("x", &r2);
  EXPECT_FALSE(a == b);
  b.addSubscriber("x", &r1);  // same members, other order
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
}

// 300,000 views bound to one entity: each subscribes, hears each change
// once and in order, and unsubscribes, at a cost that does not grow with the
// others (a list searched at every step took minutes for these).
TEST(DataStoreTest, HundredsOfThousandsOfSubscribersOfOneEntity) {
  constexpr int kSubscribers = 300000;
  struct Counter : DataSubscriber {
    void dataDidUpdate(const std::string&, const std::string&) override { order.push_back(this); }
    std::vector<DataSubscriber*>& order;
    explicit Counter(std::vector<DataSubscriber*>& order) : order(order) {}
  };
  std::vector<DataSubscriber*> order;
  std::vector<Counter> counters(kSubscribers, Counter(order));
  DefaultDataStore store;
  for (Counter& counter : counters) store.addSubscriber("a", &counter);
  for (Counter& counter : counters) store.addSubscriber("a", &counter);  // held: nothing changes
  EXPECT_EQ(store.subscriberCount("a"), size_t(kSubscribers));
  store.setData("a", "1");
  ASSERT_EQ(order.size(), size_t(kSubscribers));
  for (int i = 0; i < kSubscribers; ++i) ASSERT_EQ(order[size_t(i)], &counters[size_t(i)]) << i;
  for (int i = 0; i < kSubscribers; i += 2) store.removeSubscriber("a", &counters[size_t(i)]);
  order.clear();
  store.setData("a", "2");
  EXPECT_EQ(order.size(), size_t(kSubscribers / 2));
  EXPECT_EQ(order.front(), &counters[1]);
  DefaultDataStore copy = store;
  EXPECT_EQ(copy, store);
}

// 100,000 mappings of one entities configuration, one identifier mapped
// twice: each identifier is held once, and every entity is written into the
// model in one pass (a search and a rebuild of the model per mapping took
// minutes for these).
TEST(DataStoreTest, AConfigurationOfAHundredThousandMappings) {
  constexpr int kMappings = 100000;
  ve::LocalEntitiesConfig config;
  for (int i = 0; i < kMappings; ++i) {
    auto* mapping = config.add_mappings();
    mapping->set_identifier("e" + std::to_string(i));
    mapping->set_resultfield(i + 1);
  }
  auto* again = config.add_mappings();
  again->set_identifier("e0");
  again->set_resultfield(kMappings + 1);
  config.set_resultfield(1);
  auto scope = std::make_shared<BrackleScope>();
  scope->dataStore = std::make_shared<DefaultDataStore>();
  for (int i = 0; i < kMappings; ++i) scope->dataStore->setData("e" + std::to_string(i), std::to_string(i), false);
  auto model = std::make_shared<ve::Model>();
  internal::LocalEntitiesMapping mapping(model, config.SerializeAsString(), ScopeRef(scope));
  ASSERT_EQ(mapping.mappings().size(), size_t(kMappings));
  EXPECT_EQ(mapping.mappings().front(), std::make_pair(std::string("e0"), kMappings + 1));
  mapping.init(ScopeRef(scope));
  google::protobuf::Empty entities;
  ASSERT_TRUE(entities.ParseFromString(getUnknownMessageField(*model, 1).value_or("")));
  const UnknownFieldList written = getAllUnknownMessageFields(entities);
  ASSERT_EQ(written.size(), size_t(kMappings));
  EXPECT_EQ(written.front(), std::make_pair(kMappings + 1, std::string("0")));
  EXPECT_EQ(written[1], std::make_pair(2, std::string("1")));
  EXPECT_EQ(written.back(), std::make_pair(kMappings, std::to_string(kMappings - 1)));
  EXPECT_EQ(scope->dataStore->subscriberCount("e0"), 1u);
  scope->dataStore->setData("e5", "five");
  ASSERT_TRUE(entities.ParseFromString(getUnknownMessageField(*model, 1).value_or("")));
  EXPECT_EQ(getUnknownMessageField(entities, 6), "five");
}

TEST(TemplateProviderTest, BytesAreParsedOnceAndKept) {
  ve::TemplateConfig config;
  config.MutableExtension(ve::pirrelTemplateConfig)->set_transform("T");
  DefaultTemplateProvider provider;
  provider.setTemplateConfig("t", config.SerializeAsString());
  DefaultTemplateProvider unparsed = provider;
  auto first = provider.getTemplateConfig("t");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetExtension(ve::pirrelTemplateConfig).transform(), "T");
  EXPECT_EQ(provider.getTemplateConfig("t"), first);
  EXPECT_EQ(provider.getTemplateConfig("missing"), nullptr);
  // Parsed and unparsed forms of one configuration are different values.
  EXPECT_FALSE(provider == unparsed);
  unparsed.getTemplateConfig("t");
  EXPECT_EQ(provider, unparsed);
  EXPECT_EQ(provider.hash(), unparsed.hash());

  provider.setTemplateConfig("bad", "\xff\xff");
  EXPECT_THROW(provider.getTemplateConfig("bad"), toolkit::FormatException);
  provider.setTemplateConfig("t", "");
  EXPECT_NE(provider.getTemplateConfig("t"), first);
}

TEST(UnknownFieldsTest, FirstLengthDelimitedValueWins) {
  ve::Command command;
  auto* fields = command.GetReflection()->MutableUnknownFields(&command);
  fields->AddVarint(4, 1);
  fields->AddLengthDelimited(7, "a");
  fields->AddLengthDelimited(5, "b");
  fields->AddLengthDelimited(7, "c");
  fields->AddVarint(5, 3);
  EXPECT_EQ(getAllUnknownMessageFields(command), (UnknownFieldList{{7, "a"}, {5, "b"}}));
  EXPECT_EQ(getFirstUnknownMessageField(command), std::make_pair(7, std::string("a")));
  EXPECT_EQ(getUnknownMessageField(command, 5), "b");
  EXPECT_EQ(getUnknownMessageField(command, 4), std::nullopt);
  EXPECT_EQ(getFirstUnknownMessageField(ve::Command()), std::nullopt);

  setUnknownMessageField(command, 7, "z");
  setUnknownMessageField(command, 9, "new");
  EXPECT_EQ(getAllUnknownMessageFields(command), (UnknownFieldList{{7, "z"}, {5, "b"}, {9, "new"}}));
  EXPECT_EQ(command.GetReflection()->GetUnknownFields(command).field_count(), 5);  // 4, 7, 5, 5, 9
}

// Setting many values in one pass gives what setting them one by one gives:
// held numbers keep the place of their first value (of any wire type), new
// ones go last in the order first given, and the later of two values wins.
TEST(UnknownFieldsTest, SettingManyValuesAtOnceIsSettingThemInTurn) {
  const std::string a = "a", b = "b", c = "c", d = "d";
  const std::vector<std::vector<std::pair<int, const std::string*>>> cases = {
      {},
      {{7, &a}},
      {{9, &a}, {3, &b}},
      {{5, &a}, {9, &b}, {5, &c}, {9, &d}},
      {{4, &a}, {7, &b}, {4, &c}},
      {{11, &a}, {7, &b}, {11, &c}, {12, &d}, {5, &a}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto held = [] {
      ve::Command command;
      auto* fields = command.GetReflection()->MutableUnknownFields(&command);
      fields->AddVarint(4, 1);
      fields->AddLengthDelimited(7, "x");
      fields->AddLengthDelimited(5, "y");
      fields->AddLengthDelimited(7, "z");
      fields->AddVarint(5, 3);
      return command;
    };
    ve::Command inTurn = held(), atOnce = held();
    for (const auto& [number, bytes] : cases[i]) setUnknownMessageField(inTurn, number, *bytes);
    setUnknownMessageFields(atOnce, cases[i]);
    EXPECT_EQ(atOnce.SerializeAsString(), inTurn.SerializeAsString()) << i;
  }
}

}  // namespace
}  // namespace dockui::elements
