// dockui/client/testing/view_testing.h
//
// ViewTest: the tree tester with both sides of toolkit views (a ViewHarness)
// in one isolate on the virtual clock, for tests of views and of what shows them.
// - the controller side: a feature agent's broker and its views service;
// - the host side: a UI agent's broker with a SkeinViewPortalService over the
//   fixture's view factories, connected to the portal-service proxy agent;
// - pumpView(): shows an element (or the view of a handle, through a Portal)
//   under a root portal host of that service and runs the isolate and frames
//   until both are idle. Portals outside every portal host fail to build, so
//   view tests show their views through pumpView().
// - showNew<View, Model, Controller>(descriptor, args...): makes a view through
//   views_ with a Controller(args...), shows it and gives its controller, its
//   proxy and the host-side view (a Shown); hostView<View>() finds the
//   host-side view of any handle.
// - buildErrors(): the texts of the builds that failed since SetUp;
//   ErrorText(): what a call's future failed with (a status code and message).
//
// Example:
//   class NoteListViewTest : public ferrane::client::testing::ViewTest {
//     std::vector<const ViewFactoryInternal*> viewFactories() const override { return {&noteListViewFactory}; }
//   };
//   TEST_F(NoteListViewTest, ShowsTheTitle) {
//     auto made = views_->createViewController<NoteListModel, NoteListController>(noteListViewDescriptor,
//         [](auto proxy) { return std::make_shared<NoteListController>(proxy); }, {.parent = parent_});
//     isolate_.runUntilIdle();
//     pumpView(made.value()->proxy->viewHandle());
//     EXPECT_EQ(find(ByText("Groceries")).size(), 1u);
//   }
//   TEST_F(NoteListViewTest, ReportsTaps) {
//     auto shown = showNew<NoteListView, NoteListModel, FakeNoteListController>(noteListViewDescriptor, journal);
//     tapAt(ByText("Groceries"));
//     EXPECT_EQ(journal->taps, 1);   // what shown.controller was told
//   }
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dockui/client/portals.h"
#include "dockui/client/testing/view_harness.h"
#include "dockui/client/view_host.h"
#include "dockui/client/views.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/status.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace ferrane::client::testing {

class ViewTest : public toolkit::testing::WidgetTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The view factories the portal service knows.
  virtual std::vector<const ViewFactoryInternal*> viewFactories() const { return {}; }
  // What the portal service wraps a view in when it is shown outside every
  // portal host (the app's screen decoration); unchanged by default.
  virtual toolkit::ComponentRef wrapPortalContent(toolkit::ComponentRef content) { return content; }

  // Shows `component` under a root portal host of the portal service, then
  // runs the isolate and frames until neither has work left.
  void pumpView(toolkit::ComponentRef component);
  // Shows `component` the same way without settling (for content that
  // arrives in real time, such as pictures from a loopback server).
  void showView(toolkit::ComponentRef component);
  // Shows the view of `handle` through a Portal under the root portal host,
  // in a box of `size` (logical pixels) centred in the window, or filling it.
  void pumpView(const Ref<portals::ViewHandle>& handle, std::optional<toolkit::Size> size = std::nullopt);
  // Runs the isolate and frames until neither has work left.
  void settle();

  // The host-side view that `handle` shows, as a View (null when it is of
  // another type).
  template <class View>
  std::shared_ptr<View> hostView(const Ref<portals::ViewHandle>& handle) const {
    return harness_->hostView<View>(handle);
  }

  // A view made and shown by showNew(): its controller, its proxy and the
  // host-side view.
  template <class View, class M, class Controller, class C = InterfaceClientBase>
  struct Shown {
    std::shared_ptr<Controller> controller;
    std::shared_ptr<ViewProxyWithCommands<M, C>> proxy;
    std::shared_ptr<View> view;
  };
  // Makes the view of `descriptor` through views_ (under parent_) with a
  // Controller made from `args`, shows it in a box of 400 × 300 logical pixels
  // centred in the window and settles. A view that is not made, or whose
  // host-side view is no View, fails the test (and leaves those parts null).
  template <class View, class M, class Controller, class C = InterfaceClientBase, class... Args>
  Shown<View, M, Controller, C> showNew(const ViewTypeDescriptor& descriptor, Args... args) {
    Shown<View, M, Controller, C> shown;
    auto made = views_->createViewController<M, Controller, C>(
        descriptor,
        [&shown, args...](std::shared_ptr<ViewProxyWithCommands<M, C>> proxy) {
          shown.proxy = std::move(proxy);
          return std::make_shared<Controller>(args...);
        },
        {.parent = parent_});
    settle();
    EXPECT_TRUE(made.hasValue()) << (made.hasError() ? made.error().text() : "pending");
    if (!made.hasValue()) return shown;
    shown.controller = made.value();
    pumpView(shown.proxy->viewHandle(), toolkit::Size(400, 300));
    shown.view = hostView<View>(shown.proxy->viewHandle());
    EXPECT_NE(shown.view, nullptr);
    return shown;
  }

  const std::vector<std::string>& buildErrors() const { return buildErrors_; }

  // What a call's future failed with: the code and message of a
  // StatusException, another error's text, or "pending" / "no error".
  template <class T>
  static std::string ErrorText(const toolkit::Future<T>& future) {
    if (!future.hasError()) return future.isCompleted() ? "no error" : "pending";
    if (const auto* status = toolkit::ErrorAs<StatusException>(future.error().error)) {
      return std::to_string(static_cast<int>(status->code())) + " " + status->message();
    }
    return future.error().text();
  }

  std::shared_ptr<IsolateInternalBroker> root_;
  // The agent of the views' controllers.
  std::shared_ptr<BrokerImpl> feature_;
  // The agent that shows the views.
  std::shared_ptr<BrokerImpl> ui_;
  std::shared_ptr<SkeinPortalServiceProxyInterfaceImpl> proxyImpl_;
  Ref<impl::SkeinPortalServiceProxyInterfaceHandle> proxyHandle_ =
      Ref<impl::SkeinPortalServiceProxyInterfaceHandle>::Null();
  std::shared_ptr<ViewFactoryRegistryImpl> registry_;
  std::shared_ptr<SkeinViewPortalService> service_;
  std::shared_ptr<ViewsServiceImpl> views_;
  // The parent of the controllers a test makes; disposing it disposes their views.
  std::shared_ptr<LifecycleHost> parent_ = LifecycleHost::manualLifecycle();

 private:
  std::unique_ptr<ViewHarness> harness_;
  std::vector<std::string> buildErrors_;
  toolkit::BuildErrorHandler previousErrors_;
};

}  // namespace ferrane::client::testing
