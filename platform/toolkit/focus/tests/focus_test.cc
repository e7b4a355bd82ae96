/*
 * Checks which node holds the focus after each request, and who is told of it and in what order,
 * mostly by showing small widget trees. Regions and scopes append their name with "+" or "-" to
 * one shared log, which takeLog() hands over and empties after the pending work has run. Queries
 * such as hasPrimaryFocus() are right before that, so a test can look at the state first and at
 * the callbacks later. Nodes are held by the tests themselves and passed into the widgets, so they
 * can still be asked after their region is gone. The last test does without widgets and links
 * nodes by hand.
 */
#include "platform/toolkit/focus/focus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/semantics/semantics.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace toolkit {
namespace {

class FocusTest : public testing::WidgetTest {
 protected:
  // A region named `name` around a small box, logging its focus changes as
  // "name+" and "name-".
  ComponentRef Region(const std::string& name, std::shared_ptr<FocusNode> node = nullptr, bool autofocus = false,
                      std::optional<bool> canRequestFocus = std::nullopt) {
    // The callback runs after this function has returned, so it holds its own copy of `name`;
    // `this` is enough for the log, which belongs to the fixture.
    return Focus::Make({.child = Make<SizedBox>(10.0, 10.0),
                        .focusNode = std::move(node),
                        .autofocus = autofocus,
                        .onFocusChange = [this, name](bool focused) { log.push_back(name + (focused ? "+" : "-")); },
                        .canRequestFocus = canRequestFocus,
                        .debugLabel = name});
  }
  ComponentRef Scope(const std::string& name, std::shared_ptr<FocusScopeNode> node,
                     std::vector<ComponentRef> children) {
    return FocusScope::Make(
        {.child = Column::Make({.children = std::move(children)}),
         .focusNode = std::move(node),
         .onFocusChange = [this, name](bool focused) { log.push_back(name + (focused ? "+" : "-")); },
         .debugLabel = name});
  }
  std::vector<std::string> takeLog() {
    // Focus callbacks are deferred, so without this run the log would lack the latest changes. The
    // exchange then leaves it empty, and the next call returns only what happened since.
    isolate_.runUntilIdle();
    return std::exchange(log, {});
  }
  FocusNode* primary() { return FocusManager::instance().primaryFocus(); }

  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST_F(FocusTest, TheFirstAutofocusRegionOfAScopeTakesTheFocus) {
  auto a = std::make_shared<FocusNode>("a");
  auto b = std::make_shared<FocusNode>("b");
  // Both a and b ask for autofocus; a wins by coming first in the column, and b never gets a "+"
  // that would have to be taken back.
  show(Column::Make({.children = {Region("a", a, true), Region("b", b, true), Region("c")}}));
  EXPECT_TRUE(a->hasPrimaryFocus());
  EXPECT_FALSE(b->hasFocus());
  // No scope encloses the regions, so it is the root scope that remembers a.
  EXPECT_EQ(FocusManager::instance().rootScope().focusedChild(), a.get());
  EXPECT_EQ(takeLog(), Log{"a+"});
}

TEST_F(FocusTest, FocusChangesAreToldLosersFirstAndOnlyWhenTheyLast) {
  auto scope = std::make_shared<FocusScopeNode>("s");
  auto a = std::make_shared<FocusNode>("a");
  auto b = std::make_shared<FocusNode>("b");
  auto c = std::make_shared<FocusNode>("c");
  // c stands outside the scope, so going between a and b stays inside s, while going to or from c
  // also changes whether s has the focus.
  show(Column::Make({.children = {Scope("s", scope, {Region("a", a), Region("b", b)}), Region("c", c)}}));
  EXPECT_EQ(primary(), &FocusManager::instance().rootScope());

  a->requestFocus();
  EXPECT_TRUE(a->hasPrimaryFocus()) << "the focus moves at once";
  EXPECT_TRUE(log.empty()) << "the callbacks wait for a microtask";
  // A scope has the focus when a node inside it does, so one request yields two entries, the inner
  // node first.
  EXPECT_EQ(takeLog(), (Log{"a+", "s+"}));

  b->requestFocus();
  EXPECT_EQ(takeLog(), (Log{"a-", "b+"})) << "the scope keeps the focus and hears nothing";

  c->requestFocus();
  // Both losers, b and the scope around it, come before the gainer c.
  EXPECT_EQ(takeLog(), (Log{"b-", "s-", "c+"}));

  // Away and straight back before the microtask: nobody is told.
  a->requestFocus();
  // c was the last node reported as focused and is so again when the microtask runs, so the
  // comparison finds no difference.
  c->requestFocus();
  EXPECT_EQ(takeLog(), Log{});

  // The scope hands a request to the node that had the focus last in it.
  EXPECT_EQ(scope->focusedChild(), a.get());
  // The focus goes to a, not b, although b was the last one of the two that was reported: a's
  // short-lived request above still made it the scope's remembered child.
  scope->requestFocus();
  EXPECT_TRUE(a->hasPrimaryFocus());
  EXPECT_EQ(takeLog(), (Log{"c-", "a+", "s+"}));
}

TEST_F(FocusTest, UnfocusMovesTheFocusToTheEnclosingScopeAndLeavesOthersAlone) {
  auto s1 = std::make_shared<FocusScopeNode>("s1");
  auto s2 = std::make_shared<FocusScopeNode>("s2");
  auto a = std::make_shared<FocusNode>("a");
  show(Column::Make({.children = {Scope("s1", s1, {Region("a", a)}), Scope("s2", s2, {Region("x")})}}));
  a->requestFocus();
  takeLog();

  s2->unfocus();
  EXPECT_TRUE(a->hasPrimaryFocus()) << "a scope without the focus has nothing to give up";
  EXPECT_EQ(takeLog(), Log{});

  a->unfocus();
  EXPECT_TRUE(s1->hasPrimaryFocus());
  // There is no "s1-" or second "s1+": s1 had the focus through a and now has it directly.
  EXPECT_EQ(takeLog(), Log{"a-"});

  // What a tap outside every control does: clear the scope's focus unless
  // the scope itself holds the primary focus.
  auto clearUnlessPrimary = [](FocusScopeNode& scope) {
    if (!scope.hasPrimaryFocus()) scope.unfocus();
  };
  // After a->unfocus() the scope itself is primary, so the check skips unfocus() and the focus
  // stays in s1 instead of moving on.
  clearUnlessPrimary(*s1);
  EXPECT_TRUE(s1->hasPrimaryFocus());
  a->requestFocus();
  takeLog();
  clearUnlessPrimary(*s1);
  // Unfocusing a scope goes one level further than unfocusing a node in it: s1 gives the focus up
  // together with a, and the root scope takes it.
  EXPECT_EQ(primary(), &FocusManager::instance().rootScope());
  EXPECT_EQ(takeLog(), (Log{"a-", "s1-"}));
  // The scope has also forgotten a, unlike s in the test above, which still remembered its child
  // after the focus had moved to c.
  EXPECT_EQ(s1->focusedChild(), nullptr);
}

TEST_F(FocusTest, ANodeThatCannotRequestFocusIgnoresRequestsAndGivesItUpWhenSwitchedOff) {
  auto a = std::make_shared<FocusNode>("a");
  auto off = std::make_shared<FocusNode>("off");
  // The region "off" asks for autofocus (true) but is barred from taking the focus (false).
  show(Column::Make({.children = {Region("a", a), Region("off", off, true, false)}}));
  EXPECT_FALSE(off->canRequestFocus());
  EXPECT_FALSE(off->hasFocus()) << "autofocus does not override it";
  off->requestFocus();
  EXPECT_FALSE(off->hasFocus());

  a->requestFocus();
  takeLog();
  // Switching the flag off acts on a focus already held, not just on later requests. Since a sits
  // directly under the root scope, that is where the focus goes.
  a->setCanRequestFocus(false);
  EXPECT_FALSE(a->hasFocus());
  EXPECT_EQ(primary(), &FocusManager::instance().rootScope());
  EXPECT_EQ(takeLog(), Log{"a-"});
}

TEST_F(FocusTest, RemovingTheFocusedRegionGivesTheFocusToItsScope) {
  auto scope = std::make_shared<FocusScopeNode>("s");
  auto a = std::make_shared<FocusNode>("a");
  show(Scope("s", scope, {Region("a", a, true)}));
  EXPECT_TRUE(a->hasPrimaryFocus());
  takeLog();

  // The new tree keeps the scope node but has no region for a. The test's own pointer keeps a
  // alive, so its detached state can be checked.
  show(Scope("s", scope, {Region("other")}));
  EXPECT_FALSE(a->attached());
  EXPECT_FALSE(a->hasFocus());
  EXPECT_TRUE(scope->hasPrimaryFocus());
  a->requestFocus();
  EXPECT_TRUE(scope->hasPrimaryFocus()) << "a node out of the tree cannot take the focus";

  // A region's own node lives and dies with it.
  show(Make<SizedBox>(1.0, 1.0));
  // With the scope gone too, the focus falls back to the root, and no node may stay behind as its
  // child.
  EXPECT_EQ(primary(), &FocusManager::instance().rootScope());
  EXPECT_TRUE(FocusManager::instance().rootScope().children().empty());
}

TEST_F(FocusTest, RegionsJoinTheSemanticsTreeAndScopesAreFoundFromBelow) {
  auto scope = std::make_shared<FocusScopeNode>("s");
  auto a = std::make_shared<FocusNode>("a");
  FocusScopeNode* found = nullptr;
  show(FocusScope::Make(
      {.child = Column::Make({.children = {Focus::Make({.child = Text::Make("field"), .focusNode = a}),
                                           Focus::Make({.child = Text::Make("quiet"), .includeSemantics = false}),
                                           Make<Builder>([&](BuildContext& context) -> ComponentRef {
                                             // Looked up from a context below the scope during the
                                             // build, so `found` is set only once show() has built
                                             // the tree.
                                             found = &FocusScope::Of(context);
                                             return Make<SizedBox>(1.0, 1.0);
                                           })}}),
       .focusNode = scope,
       .includeSemantics = false}));
  EXPECT_EQ(found, scope.get());
  a->requestFocus();
  // The focus changed after show(), so another frame runs before the tree is read and its
  // "focused" flag checked.
  binding_.pump();
  // "quiet" appears as plain text without the focusable flag, and the scope adds no flags either,
  // because both turn includeSemantics off.
  EXPECT_EQ(BuildSemanticsTree(binding_.renderView()).toString(),
            "node\n  node label: \"field\" flags: focusable, focused\n  node label: \"quiet\"\n");
}

TEST_F(FocusTest, AFocusedNodeMovedToAnotherScopeKeepsTheFocus) {
  auto& root = FocusManager::instance().rootScope();
  FocusScopeNode s1("s1"), s2("s2");
  FocusNode a("a");
  s1.reparent(&root);
  s2.reparent(&root);
  a.reparent(&s1);
  auto listen = [this](FocusNode& node) {
    // The listener gets no argument saying what changed, so it logs the state it finds when
    // called. It refers to the node by reference, which holds as the nodes are locals of this
    // test.
    node.addListener(MakeListener([this, &node] { log.push_back(node.debugLabel() + (node.hasFocus() ? "+" : "-")); }));
  };
  listen(s1);
  listen(s2);
  listen(a);
  a.requestFocus();
  EXPECT_EQ(takeLog(), (Log{"a+", "s1+"}));

  a.reparent(&s2);
  EXPECT_TRUE(a.hasPrimaryFocus());
  EXPECT_EQ(s1.focusedChild(), nullptr);
  EXPECT_EQ(s2.focusedChild(), &a);
  // a is not in the log because it had the focus before and after the move; only the two scopes
  // around it changed.
  EXPECT_EQ(takeLog(), (Log{"s1-", "s2+"}));

  // a is now a child of s2, so placing s2 under a would close a loop, as would placing the root
  // under s1.
  EXPECT_THROW(s2.reparent(&a), ArgumentError);
  EXPECT_THROW(root.reparent(&s1), ArgumentError);
  s1.reparent(nullptr);
  // a stays attached to s2 and leaves the tree with it, so both lose the focus. s1 had already
  // lost its share when a moved, and logs nothing.
  s2.reparent(nullptr);
  EXPECT_EQ(primary(), &root);
  EXPECT_EQ(takeLog(), (Log{"a-", "s2-"}));
}

}  // namespace
}  // namespace toolkit
