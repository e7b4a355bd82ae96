/*
 * Checks nodes that are wired with a starting value, combined from two inputs and handed to a
 * lifecycle host for disposal. Source nodes are made settable first and then wired with their
 * data; a combined node takes its first value from them. Updates and disposal are asynchronous, so
 * the tests run the isolate until idle before they look at streams or disposal.
 */
#include "dockui/presenter/utils/node_extension.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/toolkit/runtime/isolate.h"

namespace dockui::presenter {
namespace {

class NodeExtensionTest : public ::testing::Test {
 protected:
  // Declared first and so destroyed last, after the host and the disposer.
  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  std::shared_ptr<ferrane::DefaultLifecycleHost> host_ = std::make_shared<ferrane::DefaultLifecycleHost>();
  // Built from *host_, so it must stay declared below it.
  LifecycleHostDisposer::Disposer disposer_ = LifecycleHostDisposer::disposer(*host_);
};

TEST_F(NodeExtensionTest, ASeededNodeHasItsDataAndTakesSetValues) {
  auto node = ferrane::Node<int>::Create();
  node->asSettable();
  NodeExtension::wire0WithInitialData(node, 5, disposer_);
  EXPECT_EQ(NodeExtension::data(*node), 5);
  node->setValue(7);
  EXPECT_EQ(NodeExtension::data(*node), 7);
}

TEST_F(NodeExtensionTest, ACombinedNodeStartsFromItsInputsAndFollowsBoth) {
  auto a = ferrane::Node<int>::Create();
  auto b = ferrane::Node<bool>::Create();
  a->asSettable();
  b->asSettable();
  NodeExtension::wire0WithInitialData(a, 2, disposer_);
  NodeExtension::wire0WithInitialData(b, false, disposer_);
  auto both = NodeExtension::wire2WithInitialData(
      ferrane::Node<int>::Create(), a, b, [](int x, bool negate) { return negate ? -x : x; }, disposer_);
  // Read before the isolate runs: the combined value is there as soon as the node is wired.
  EXPECT_EQ(NodeExtension::data(*both), 2);
  std::vector<int> seen;
  auto subscription = both->stream().listen([&](const int& v) { seen.push_back(v); });
  isolate_.runUntilIdle();
  // Each input is changed on its own with the isolate run in between: negating 2 gives -2, then 3
  // under the same flag gives -3.
  b->setValue(true);
  isolate_.runUntilIdle();
  a->setValue(3);
  isolate_.runUntilIdle();
  EXPECT_EQ(NodeExtension::data(*both), -3);
  // Only the first and last values are checked, which leaves open how many events come between
  // them.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 2);
  EXPECT_EQ(seen.back(), -3);
  subscription.cancel();
}

TEST_F(NodeExtensionTest, TheHostDisposesEveryNodeHandedToIt) {
  auto a = ferrane::Node<int>::Create();
  auto b = ferrane::Node<int>::Create();
  a->asSettable();
  b->asSettable();
  NodeExtension::wire0WithInitialData(a, 1, disposer_);
  NodeExtension::wire0WithInitialData(b, 1, disposer_);
  auto sum = NodeExtension::wire2WithInitialData(
      ferrane::Node<int>::Create(), a, b, [](int x, int y) { return x + y; }, disposer_);
  EXPECT_EQ(NodeExtension::data(*sum), 2);
  // Disposing the host has to reach the two sources and the node computed from them, though the
  // test disposes none of them itself.
  auto done = host_->dispose();
  isolate_.runUntilIdle();
  EXPECT_TRUE(done.isCompleted());
  EXPECT_TRUE(a->isDisposed());
  EXPECT_TRUE(b->isDisposed());
  EXPECT_TRUE(sum->isDisposed());
}

TEST_F(NodeExtensionTest, AnErrorAsLastEventIsAFailedPrecondition) {
  auto node = ferrane::Node<int>::Create();
  // The error is put in place before wiring, so it is the node's last event when data() is called.
  node->asSettable().withInitialEvent(
      ferrane::StreamEvent<int>::Error(toolkit::AsyncError::Of(toolkit::StateError("broken"))));
  node->wire0();
  // Caught by hand rather than with EXPECT_THROW because the message text is checked too.
  try {
    NodeExtension::data(*node);
    FAIL() << "no error";
  } catch (const toolkit::StateError& e) {
    EXPECT_NE(std::string(e.what()).find("failed precondition"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace dockui::presenter
