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

}  // namespace
}  // namespace dockui::elements
