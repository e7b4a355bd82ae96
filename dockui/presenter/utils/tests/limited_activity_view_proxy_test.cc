#include "dockui/presenter/utils/limited_activity_view_proxy.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/toolkit/runtime/isolate.h"

namespace dockui::presenter {
namespace {

namespace activity = ::orrindale::ferrane::tidelantern::system::activity;
using activities::activity::ActivityProxyResponse;
using Lifecycle = activity::ActivityViewState;

// A view proxy whose lifecycle the test sets and whose disposal it finishes.
class FakeViewProxy final : public activities::activity::ActivityViewProxyCommon {
 public:
  toolkit::Future<ActivityProxyResponse> setAttributes(activities::activity::ViewAttributesUpdate) override {
    return toolkit::MakeFuture(ActivityProxyResponse::SUCCEED);
  }
  toolkit::Future<ActivityProxyResponse> requestFocus() override {
    return toolkit::MakeFuture(ActivityProxyResponse::SUCCEED);
  }
  void setScreenNavigationCallback(activities::activity::ScreenNavigationCallback) override {}
  toolkit::ValueListenable<Lifecycle::Lifecycle>& viewLifecycle() override { return lifecycle; }
  toolkit::ValueListenable<ferrane::Ref<activity::ActivityViewState>>& activityViewState() override { return state; }
  toolkit::Future<void> dispose() override {
    ++disposals;
    return disposed.future();
  }

  toolkit::ValueNotifier<Lifecycle::Lifecycle> lifecycle{Lifecycle::UNSPECIFIED};
  activities::activity::MessageNotifier<activity::ActivityViewState> state{
      ferrane::Ref<activity::ActivityViewState>::DefaultInstance()};
  toolkit::Completer<void> disposed;
  int disposals = 0;
};

TEST(LimitedActivityViewProxyTest, TheViewIsShownExactlyWhileItsLifecycleIsShown) {
  toolkit::Isolate isolate;
  auto proxy = std::make_shared<FakeViewProxy>();
  LimitedActivityViewProxy limited(proxy);
  struct Row {
    Lifecycle::Lifecycle lifecycle;
    bool shown;
  };
  const Row rows[] = {
      {Lifecycle::UNSPECIFIED, false}, {Lifecycle::SHOWN, true},         {Lifecycle::INTERRUPTING, false},
      {Lifecycle::INTERRUPTED, false}, {Lifecycle::BACKGROUNDED, false}, {Lifecycle::OBSCURED, false},
      {Lifecycle::SHOWN, true},        {Lifecycle::DISCARDED, false},
  };
  std::vector<Lifecycle::Lifecycle> heard;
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
