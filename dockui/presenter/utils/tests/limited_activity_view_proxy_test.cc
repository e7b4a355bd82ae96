/*
 * Checks a wrapper that narrows an activity view proxy to its lifecycle and its disposal. Each
 * test drives a fake proxy inside an isolate and watches the result through the wrapper, except
 * the last, which checks that the constructor rejects null.
 */
#include "dockui/presenter/utils/limited_activity_view_proxy.h"

#include <google/protobuf/empty.pb.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dockui/activities/activity/testing/fake_view.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::presenter {
namespace {

namespace activity = ::orrindale::ferrane::tidelantern::system::activity;
using activities::activity::ActivityProxyResponse;
using Lifecycle = activity::ActivityViewState;

// A view whose lifecycle the test sets and whose disposal it finishes.
using FakeViewProxy = activities::activity::testing::FakeView<google::protobuf::Empty>;

TEST(LimitedActivityViewProxyTest, TheViewIsShownExactlyWhileItsLifecycleIsShown) {
  toolkit::Isolate isolate;
  auto proxy = std::make_shared<FakeViewProxy>();
  // Set before wrapping and listening, so that the first row repeats the current value and
  // notifies nobody. Eight rows then give seven notifications.
  proxy->lifecycle.setValue(Lifecycle::UNSPECIFIED);
  LimitedActivityViewProxy limited(proxy);
  struct Row {
    Lifecycle::Lifecycle lifecycle;
    bool shown;
  };
  // SHOWN appears twice, the second time after OBSCURED, to check that a view counts as shown
  // again once it comes back.
  const Row rows[] = {
      {Lifecycle::UNSPECIFIED, false}, {Lifecycle::SHOWN, true},         {Lifecycle::INTERRUPTING, false},
      {Lifecycle::INTERRUPTED, false}, {Lifecycle::BACKGROUNDED, false}, {Lifecycle::OBSCURED, false},
      {Lifecycle::SHOWN, true},        {Lifecycle::DISCARDED, false},
  };
  std::vector<Lifecycle::Lifecycle> heard;
  // Reads the value through the wrapper while the notification runs, so the values heard are those
  // a client of the wrapper would see.
  auto listener = toolkit::MakeListener([&] { heard.push_back(limited.viewLifecycle().value()); });
  limited.viewLifecycle().addListener(listener);
  for (const Row& row : rows) {
    proxy->lifecycle.setValue(row.lifecycle);
    EXPECT_EQ(limited.isShown(), row.shown) << Lifecycle::Lifecycle_Name(row.lifecycle);
  }
  // Listeners of the narrowed lifecycle are the wrapped proxy's.
  EXPECT_EQ(heard.size(), 7u) << "every change but the first, which is no change";
  EXPECT_EQ(heard.back(), Lifecycle::DISCARDED);
  limited.viewLifecycle().removeListener(listener);
}

TEST(LimitedActivityViewProxyTest, DisposingTheViewDisposesTheWrappedProxyAndWaitsForIt) {
  toolkit::Isolate isolate;
  auto proxy = std::make_shared<FakeViewProxy>();
  // Keeps the fake's disposal open until the test completes it, which makes the waiting visible:
  // one disposal has been requested, yet the returned future is still pending.
  proxy->holdDisposal = true;
  LimitedActivityViewProxy limited(proxy);
  auto done = limited.disposeView();
  isolate.runUntilIdle();
  EXPECT_EQ(proxy->disposals, 1);
  EXPECT_FALSE(done.isCompleted());
  proxy->disposed.complete();
  isolate.runUntilIdle();
  EXPECT_TRUE(done.isCompleted());
  EXPECT_FALSE(done.hasError());
}

TEST(LimitedActivityViewProxyTest, ANullProxyIsRefused) {
  EXPECT_THROW(LimitedActivityViewProxy(nullptr), toolkit::ArgumentError);
}

}  // namespace
}  // namespace dockui::presenter
