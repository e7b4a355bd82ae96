// FakeView: an activity view proxy kept in memory, for tests of the
// controllers that drive a view (and, with any model, of the code that only
// sets a view's attributes or follows its lifecycle). It applies model and
// attribute updates to copies it keeps, counts them, and answers as a live view
// does (every update cancelled once the view is disposing); its lifecycle is
// the test's to set, and so is the end of its disposal when the test holds it.
//
// Example:
//   auto view = std::make_shared<FakeView<ListModel, ListCommandsClient>>(commands);
//   // ... the controller under test shows its list ...
//   view->model()->items_size();    // what it shows
//   view->lifecycle.value = proto::ActivityViewState::HIDDEN;
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/framework/disposable.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/future.h"

namespace dockui::activities::activity::testing {

template <class M, class C = ::ferrane::InterfaceClientBase>
class FakeView final : public ActivityViewProxy<M, C>, public ::ferrane::LifecycleHost {
 public:
  explicit FakeView(std::shared_ptr<C> commands = nullptr) : commands_(std::move(commands)) {}

  // The attributes as the updates left them, and the navigation callback set last.
  proto::ActivityViewAttributes attributes;
  ScreenNavigationCallback navigation;
  toolkit::ValueNotifier<proto::ActivityViewState::Lifecycle> lifecycle{proto::ActivityViewState::SHOWN};
  // Each model is frozen once updated, as a sent model is, unless this is off.
  bool freezeModels = true;
  // Attribute updates are applied, then fail ("the view is gone"), while set.
  bool failAttributes = false;
  // How many model and attribute updates were applied.
  int modelUpdates = 0;
  int attributeUpdates = 0;
  // How many times the view was disposed; while holdDisposal is set, each
  // disposal ends when the test completes `disposed`.
  int disposals = 0;
  bool holdDisposal = false;
  toolkit::Completer<void> disposed;

  toolkit::Future<ActivityProxyResponse> setModel(std::function<void(M&)> update) override {
    if (isDisposalStarted()) return toolkit::MakeFuture(ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
    ::ferrane::Ref<M> next;
    *next.mutate() = *model_;
    update(*next.mutate());
    if (freezeModels) next.freeze();
    model_ = next;
    ++modelUpdates;
    return toolkit::MakeFuture(ActivityProxyResponse::SUCCEED);
  }
  ::ferrane::Ref<M> model() const override { return model_; }
  toolkit::Future<std::shared_ptr<C>> commandsClient() const override { return toolkit::MakeFuture(commands_); }
  toolkit::Future<ActivityProxyResponse> setAttributes(ViewAttributesUpdate update) override {
    update(attributes);
    ++attributeUpdates;
    if (failAttributes) return toolkit::Future<ActivityProxyResponse>::Failed(toolkit::StateError("the view is gone"));
    return toolkit::MakeFuture(ActivityProxyResponse::SUCCEED);
  }
  toolkit::Future<ActivityProxyResponse> requestFocus() override {
    return toolkit::MakeFuture(ActivityProxyResponse::SUCCEED);
  }
  void setScreenNavigationCallback(ScreenNavigationCallback callback) override { navigation = std::move(callback); }
  toolkit::ValueListenable<proto::ActivityViewState::Lifecycle>& viewLifecycle() override { return lifecycle; }
  toolkit::ValueListenable<::ferrane::Ref<proto::ActivityViewState>>& activityViewState() override { return state_; }
  toolkit::Future<void> dispose() override {
    ++disposals;
    if (holdDisposal) return disposed.future();
    return LifecycleHost::dispose();
  }

 private:
  std::shared_ptr<C> commands_;
  ::ferrane::Ref<M> model_;
  MessageNotifier<proto::ActivityViewState> state_{::ferrane::Ref<proto::ActivityViewState>::DefaultInstance()};
};

}  // namespace dockui::activities::activity::testing
