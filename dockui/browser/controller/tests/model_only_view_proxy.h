// Stand-ins of the browser view and its activity for controller tests and
// benchmarks that need neither a view host nor an activity agent:
// - ModelOnlyViewProxy: the browser view's proxy without a view. Each model
//   change edits a copy of the current model, as the view proxy does; it
//   counts the changes and keeps the attributes it was asked to change.
// - IdleActivity: an activity that nothing is pushed onto.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "dockui/browser/controller/browser_controller_impl.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::browser::testing {

namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;

class ModelOnlyViewProxy final : public BrowserViewProxy, public ::ferrane::LifecycleHost {
 public:
  ModelOnlyViewProxy() {
    Ref<activity::proto::ActivityViewState> state;
    state.mutate()->set_isbottomofactivity(true);
    state_.setValue(state);
  }
  toolkit::Future<activity::ActivityProxyResponse> setModel(std::function<void(BrowserModel&)> update) override {
    Ref<BrowserModel> copy(*model_);
    update(*copy.mutate());
    model_ = std::move(copy);
    ++modelChanges;
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  Ref<BrowserModel> model() const override { return model_; }
  toolkit::Future<std::shared_ptr<::ferrane::InterfaceClientBase>> commandsClient() const override {
    return toolkit::MakeFuture(std::shared_ptr<::ferrane::InterfaceClientBase>());
  }
  toolkit::Future<activity::ActivityProxyResponse> setAttributes(activity::ViewAttributesUpdate update) override {
    update(attributes);
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  toolkit::Future<activity::ActivityProxyResponse> requestFocus() override {
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  void setScreenNavigationCallback(activity::ScreenNavigationCallback) override {}
  toolkit::ValueListenable<activity::proto::ActivityViewState::Lifecycle>& viewLifecycle() override {
    return lifecycle_;
  }
  toolkit::ValueListenable<Ref<activity::proto::ActivityViewState>>& activityViewState() override { return state_; }
  toolkit::Future<void> dispose() override { return ::ferrane::LifecycleHost::dispose(); }

  int modelChanges = 0;
  activity::proto::ActivityViewAttributes attributes;

 private:
  Ref<BrowserModel> model_;
  toolkit::ValueNotifier<activity::proto::ActivityViewState::Lifecycle> lifecycle_{
      activity::proto::ActivityViewState::SHOWN};
  activity::MessageNotifier<activity::proto::ActivityViewState> state_{
      Ref<activity::proto::ActivityViewState>::DefaultInstance()};
};

// An activity that nothing is pushed onto.
class IdleActivity final : public activity::ActivityProxy {
 public:
  toolkit::Future<void> requestFocus() override { return toolkit::MakeFuture(); }
  toolkit::Future<void> requestDiscard() override { return toolkit::MakeFuture(); }
  toolkit::Future<Ref<activity::proto::ActivityAttributes>> activityAttributes() override {
    return toolkit::MakeFuture(Ref<activity::proto::ActivityAttributes>());
  }
  toolkit::Future<void> setAttributes(activity::ActivityAttributesUpdate) override { return toolkit::MakeFuture(); }
  toolkit::ValueListenable<activity::proto::ActivityState::Lifecycle>& lifecycle() override { return lifecycle_; }
  bool isDisposed() const override { return false; }

 protected:
  void beginPush(const activity::OptionalViewAttributes&) override {
    throw toolkit::StateError("Nothing is pushed in this benchmark");
  }
  const std::shared_ptr<::ferrane::client::ViewsService>& viewsService() const override { return views_; }
  toolkit::Future<void> sendPush(std::shared_ptr<activity::internal::ActivityViewProxyCore>, std::string,
                                 activity::OptionalViewAttributes, std::shared_ptr<::ferrane::LifecycleHost>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> pushController(toolkit::Future<std::shared_ptr<activity::internal::ActivityViewControllerBase>>,
                                       activity::OptionalViewAttributes) override {
    return toolkit::MakeFuture();
  }

 private:
  toolkit::ValueNotifier<activity::proto::ActivityState::Lifecycle> lifecycle_{
      activity::proto::ActivityState::SHOWN};
  std::shared_ptr<::ferrane::client::ViewsService> views_;
};

}  // namespace dockui::browser::testing
