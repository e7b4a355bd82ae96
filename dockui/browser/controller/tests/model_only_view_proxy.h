// A stand-in of the browser view for controller tests and benchmarks that
// need no view host (their activity: activity::testing::IdleActivity).
// ModelOnlyViewProxy: the browser view's proxy without a view. Each model
// change edits a copy of the current model, as the view proxy does; it
// counts the changes and keeps the attributes it was asked to change.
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

}  // namespace dockui::browser::testing
