// Component expansion through the real engine, bound to a data store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dockui/elements/data/component_expansion.h"
#include "dockui/elements/data/unknown_fields.h"
#include "dockui/elements/testing/element_fixtures.h"
#include "platform/toolkit/runtime/logging.h"
#include "vistreo/elements/container_type.pb.h"

namespace dockui::elements {
namespace {

namespace ve = vistreo::elements;
using testing::ComponentSpec;
using testing::Field;
using testing::IdentityTransform;
using testing::MakeComponent;

// Properties carrying one unknown field 5 with `text`: what the entities hold.
std::string Props(const std::string& text) { return Field(5, text); }
std::string PropsText(const ve::Element& element) {
  return getUnknownMessageField(element.properties(), 5).value_or("<none>");
}

class ComponentExpansionTest : public ::testing::Test {
 protected:
  ComponentExpansionTest() {
    scope_->dataStore = std::make_shared<DefaultDataStore>();
    scope_->templateProvider = std::make_shared<DefaultTemplateProvider>();
  }
  ScopeRef ref() const { return ScopeRef(scope_); }
  DefaultDataStore& store() { return *scope_->dataStore; }

  // Identity transform; entity "a" goes to the entities' field 2 (the element's
  // properties), the entities into the model's field 7.
  static ve::Element Bound(const std::string& resultBytes = "") {
    return MakeComponent(ComponentSpec().transform(IdentityTransform()).bind("a", 2).resultField(7).resultBytes(resultBytes));
  }

  std::shared_ptr<BrackleScope> scope_ = std::make_shared<BrackleScope>();
};

TEST_F(ComponentExpansionTest, ExpandsIntoTheOutputWithItsOwnPropertiesMerged) {
  ve::Element output;
  output.mutable_type()->MutableExtension(ve::containerType);
  testing::AddUnknown(*output.mutable_properties(), 5, "from template");
  output.add_childelements()->mutable_type()->MutableExtension(ve::containerType);
  ve::Element component = MakeComponent(ComponentSpec().transform(IdentityTransform()).input(output.SerializeAsString()));
  testing::AddUnknown(*component.mutable_properties(), 6, "own");

  ComponentExpansion expansion(component, 0);
  expansion.dependenciesChanged(ref());
  ASSERT_FALSE(expansion.failed());
  EXPECT_TRUE(expansion.assembled().type().HasExtension(ve::containerType));
  EXPECT_EQ(expansion.assembled().childelements_size(), 1);
  EXPECT_EQ(getAllUnknownMessageFields(expansion.assembled().properties()),
            (UnknownFieldList{{5, "from template"}, {6, "own"}}));
  EXPECT_EQ(expansion.engineCalls(), 1u);
}

TEST_F(ComponentExpansionTest, OneEntityBoundByTwoComponentsExpandsBothWithTheirOwnModels) {
  store().setData("a", Props("v1"), false);
  ve::Element typed;
  typed.mutable_type()->MutableExtension(ve::containerType);
  ComponentExpansion plain(Bound(), 0);
  // The second model already holds the entities' field 1 (the element's type).
  ComponentExpansion withType(Bound(Field(1, typed.type().SerializeAsString())), 0);
  int rebuilds = 0;
  plain.setOnModelUpdate([&] { ++rebuilds; });
  withType.setOnModelUpdate([&] { ++rebuilds; });
  plain.dependenciesChanged(ref());
  withType.dependenciesChanged(ref());
  EXPECT_EQ(PropsText(plain.assembled()), "v1");
  EXPECT_EQ(PropsText(withType.assembled()), "v1");
  EXPECT_FALSE(plain.assembled().type().HasExtension(ve::containerType));
  EXPECT_TRUE(withType.assembled().type().HasExtension(ve::containerType));

  store().setData("a", Props("v2"));
  EXPECT_EQ(PropsText(plain.assembled()), "v2");
  EXPECT_EQ(PropsText(withType.assembled()), "v2");
  EXPECT_TRUE(withType.assembled().type().HasExtension(ve::containerType));
  EXPECT_EQ(rebuilds, 2);

  // Equal bytes: no engine call; an update nobody is told of: nothing shown changes.
  store().setData("a", Props("v2"));
  store().setData("a", Props("quiet"), false);
  EXPECT_EQ(plain.engineCalls(), 2u);
  EXPECT_EQ(withType.engineCalls(), 2u);
  EXPECT_EQ(PropsText(plain.assembled()), "v2");
  // A component made anew sees the quiet update.
  ComponentExpansion fresh(Bound(), 0);
  fresh.dependenciesChanged(ref());
  EXPECT_EQ(PropsText(fresh.assembled()), "quiet");
}

TEST_F(ComponentExpansionTest, HeldResultFieldIsWrittenOverFieldByField) {
  // The model holds entities field 2 ("sent") and field 1 (a type); the store
  // has no "a" yet.
  ve::Type type;
  type.MutableExtension(ve::containerType);
  ComponentExpansion expansion(Bound(Field(1, type.SerializeAsString()) + Field(2, Props("sent"))), 0);
  expansion.dependenciesChanged(ref());
  EXPECT_EQ(PropsText(expansion.assembled()), "sent");
  store().setData("a", Props("stored"));
  EXPECT_EQ(PropsText(expansion.assembled()), "stored");
  EXPECT_TRUE(expansion.assembled().type().HasExtension(ve::containerType));
  // Field 2 holds one value: the sent one was replaced, not followed.
  const auto entities = getUnknownMessageField(expansion.model(), 7);
  ASSERT_TRUE(entities.has_value());
  EXPECT_EQ(*entities, Field(1, type.SerializeAsString()) + Field(2, Props("stored")));
}

TEST_F(ComponentExpansionTest, EntitiesAreWrittenInTheOrderOfTheMappings) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, int>> mappings;
    std::string entities;  // the model's result field once bound
  };
  const Case cases[] = {
      {"not in the order of the identifiers", {{"zeta", 3}, {"alpha", 4}}, Field(3, "Z") + Field(4, "A")},
      // The later of two identifiers on one number is written last and wins.
      {"two identifiers on one number", {{"zeta", 3}, {"alpha", 3}}, Field(3, "A")},
      // A later entry for an identifier changes its number, not its place.
      {"an identifier mapped twice", {{"zeta", 3}, {"alpha", 4}, {"zeta", 5}}, Field(5, "Z") + Field(4, "A")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scope_->dataStore = std::make_shared<DefaultDataStore>();
    store().setData("zeta", "Z");
    store().setData("alpha", "A");
    ComponentSpec spec = ComponentSpec().transform(IdentityTransform()).resultField(7);
    for (const auto& [identifier, field] : c.mappings) spec.bind(identifier, field);
    ComponentExpansion expansion(MakeComponent(spec), 0);
    expansion.dependenciesChanged(ref());
    EXPECT_EQ(getUnknownMessageField(expansion.model(), 7), c.entities);
  }
}

TEST_F(ComponentExpansionTest, UriTemplateResolvesOnceAndStaysResolved) {
  ve::TemplateConfig identity;
  identity.MutableExtension(ve::pirrelTemplateConfig)->set_transform(IdentityTransform());
  scope_->templateProvider->setTemplateConfig("card", identity.SerializeAsString());
  ve::Element output;
  testing::AddUnknown(*output.mutable_properties(), 5, "card");
  ComponentExpansion expansion(MakeComponent(ComponentSpec().input(output.SerializeAsString()).uri("card")), 0);
  expansion.dependenciesChanged(ref());
  EXPECT_EQ(PropsText(expansion.assembled()), "card");

  // The provider now holds a failing template under that name: the component
  // keeps the one it resolved, through a change of its dependencies.
  ve::TemplateConfig failing;
  failing.MutableExtension(ve::pirrelTemplateConfig)->set_transform(testing::FailingTransform());
  scope_->templateProvider->setTemplateConfig("card", failing.SerializeAsString());
  expansion.dependenciesChanged(ref());
  EXPECT_EQ(PropsText(expansion.assembled()), "card");
  ComponentExpansion later(MakeComponent(ComponentSpec().input(output.SerializeAsString()).uri("card")), 0);
  later.dependenciesChanged(ref());
  EXPECT_TRUE(later.failed());
}

TEST_F(ComponentExpansionTest, FailuresShowTheErrorLeaf) {
  scope_->templateProvider->setTemplateConfig("broken", "\xff\xff");
  struct Case {
    const char* name;
    ComponentSpec spec;
    const char* warning;   // a part of the logged line, or "" for none
  } cases[] = {
      {"failing transform", ComponentSpec().transform(testing::FailingTransform()).input("\x08\x01"), ""},
      {"template not held", ComponentSpec().uri("absent"), "\"absent\" is not held"},
      {"template does not parse", ComponentSpec().uri("broken"), "\"broken\" does not parse"},
      {"no transform at all", ComponentSpec().input(Field(2, "")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit::ScopedLogCapture capture;
    ComponentExpansion expansion(MakeComponent(c.spec), 0);
    expansion.dependenciesChanged(ref());
    EXPECT_TRUE(expansion.failed());
    std::string lines;
    for (const std::string& line : capture.lines()) lines += line + "\n";
    if (*c.warning != '\0') {
      EXPECT_NE(lines.find(std::string("WARNING elements.component")), std::string::npos) << lines;
      EXPECT_NE(lines.find(c.warning), std::string::npos) << lines;
    }
  }
}

// A template that produces a component producing itself stops at the limit.
TEST_F(ComponentExpansionTest, NestingBeyondTheLimitIsNotExpanded) {
  scope_->limits.maxComponentNesting = 3;
  // The template "loop" always answers with the component that names it.
  const ve::Element self = MakeComponent(ComponentSpec().uri("loop"));
  ve::TemplateConfig loop;
  loop.MutableExtension(ve::pirrelTemplateConfig)->set_transform(testing::ConstantTransform(self.SerializeAsString()));
  scope_->templateProvider->setTemplateConfig("loop", loop.SerializeAsString());
  toolkit::ScopedLogCapture capture;
  int depth = 0;
  ve::Element current = self;
  for (;; ++depth) {
    ComponentExpansion expansion(current, depth);
    expansion.dependenciesChanged(ref());
    if (expansion.failed()) {
      EXPECT_EQ(expansion.engineCalls(), 0u);
      break;
    }
    ASSERT_TRUE(expansion.assembled().type().HasExtension(ve::componentType));
    current = expansion.assembled();
  }
  EXPECT_EQ(depth, 3);
  ASSERT_FALSE(capture.lines().empty());
  EXPECT_NE(capture.lines().back().find("nest deeper than 3 levels"), std::string::npos);
}

TEST_F(ComponentExpansionTest, DisposalAndRebindingKeepSubscriptionsExact) {
  {
    ComponentExpansion expansion(Bound(), 0);
    expansion.dependenciesChanged(ref());
    expansion.dependenciesChanged(ref());
    EXPECT_EQ(store().subscriberCount("a"), 1u);
    // A new screen: the mapping moves to its store.
    auto other = std::make_shared<BrackleScope>(*scope_);
    other->dataStore = std::make_shared<DefaultDataStore>();
    other->dataStore->setData("a", Props("other"));
    expansion.dependenciesChanged(ScopeRef(other));
    EXPECT_EQ(store().subscriberCount("a"), 0u);
    EXPECT_EQ(other->dataStore->subscriberCount("a"), 1u);
    EXPECT_EQ(PropsText(expansion.assembled()), "other");
    expansion.dependenciesChanged(ref());
  }
  EXPECT_EQ(store().subscriberCount("a"), 0u);
  store().setData("a", Props("after"));  // nobody left to tell
}

TEST_F(ComponentExpansionTest, WithoutAScreenTheMappingIsNotBound) {
  toolkit::ScopedLogCapture capture;
  ComponentExpansion expansion(Bound(), 0);
  expansion.dependenciesChanged(ScopeRef());
  EXPECT_EQ(store().subscriberCount("a"), 0u);
  ASSERT_FALSE(capture.lines().empty());
  EXPECT_NE(capture.lines().front().find("WARNING elements.data entities mapping without a screen context"),
            std::string::npos);
}

TEST_F(ComponentExpansionTest, EntitiesConfigWithoutMappingsUsesTheModelAsSent) {
  ve::Element output;
  testing::AddUnknown(*output.mutable_properties(), 5, "as sent");
  ve::Element component = MakeComponent(ComponentSpec().transform(IdentityTransform()).input(output.SerializeAsString()));
  // An unknown configuration kind and an empty local one are ignored.
  auto* config = component.mutable_type()->MutableExtension(ve::componentType)->mutable_entitiesconfig();
  testing::AddUnknown(*config, 99, "whatever");
  testing::AddUnknown(*config, kLocalEntitiesConfigField, "");
  ComponentExpansion expansion(component, 0);
  expansion.dependenciesChanged(ref());
  EXPECT_EQ(PropsText(expansion.assembled()), "as sent");
}

}  // namespace
}  // namespace dockui::elements
