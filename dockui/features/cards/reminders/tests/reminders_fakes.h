// Fakes for the reminders controller and handler tests: the host's execution
// service and a view proxy that keeps its model and attributes in memory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/framework/disposable.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::reminders::testing {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;

// Whether `log` holds a record of `logger` whose message contains `text`.
inline bool Logged(const toolkit::ScopedLogCapture& log, const std::string& logger, const std::string& text) {
  for (const auto& record : log.records()) {
    if (record.loggerName == logger && record.message.find(text) != std::string::npos) return true;
  }
  return false;
}

// Records every user query; answers at once, or fails when told to.
class FakeExecution final : public liborrindale::OrrindaleExecutionService {
 public:
  toolkit::Future<void> stopOrrindaleInteraction(ferrane::CalleeContext&,
                                                 Ref<liborrindale::StopOrrindaleInteractionRequest>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeUserQuery(
      ferrane::CalleeContext&, Ref<liborrindale::ExecuteUserQueryRequest> request) override {
    userQueries.push_back(*request);
    if (failUserQueries) {
      return toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>>::Failed(
          toolkit::StateError("the voice runtime is busy"));
    }
    return toolkit::MakeFuture(Ref<liborrindale::OrrindaleExecutionResult>());
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeMachineQuery(
      ferrane::CalleeContext&, Ref<liborrindale::ExecuteMachineQueryRequest>) override {
    return toolkit::MakeFuture(Ref<liborrindale::OrrindaleExecutionResult>());
  }
  std::vector<liborrindale::ExecuteUserQueryRequest> userQueries;
  bool failUserQueries = false;
};

// A view proxy kept in memory; counts its model updates.
template <class M>
class FakeView final : public activity::ActivityViewProxy<M>, public ferrane::LifecycleHost {
 public:
  toolkit::Future<activity::ActivityProxyResponse> setModel(std::function<void(M&)> update) override {
    if (isDisposalStarted()) return toolkit::MakeFuture(activity::ActivityProxyResponse::CANCELLED_ALREADY_DISPOSED);
    Ref<M> next;
    *next.mutate() = *model_;
    update(*next.mutate());
    model_ = next;
    ++modelUpdates;
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  Ref<M> model() const override { return model_; }
  toolkit::Future<std::shared_ptr<ferrane::InterfaceClientBase>> commandsClient() const override {
    return toolkit::MakeFuture(std::shared_ptr<ferrane::InterfaceClientBase>());
  }
  toolkit::Future<activity::ActivityProxyResponse> setAttributes(activity::ViewAttributesUpdate update) override {
    update(attributes);
    ++attributeUpdates;
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  toolkit::Future<activity::ActivityProxyResponse> requestFocus() override {
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  void setScreenNavigationCallback(activity::ScreenNavigationCallback) override {}
  toolkit::ValueListenable<activity::proto::ActivityViewState::Lifecycle>& viewLifecycle() override { return lifecycle_; }
  toolkit::ValueListenable<Ref<activity::proto::ActivityViewState>>& activityViewState() override { return state_; }
  toolkit::Future<void> dispose() override { return LifecycleHost::dispose(); }

  activity::proto::ActivityViewAttributes attributes;
  int modelUpdates = 0;
  int attributeUpdates = 0;

 private:
  Ref<M> model_;
  toolkit::ValueNotifier<activity::proto::ActivityViewState::Lifecycle> lifecycle_{
      activity::proto::ActivityViewState::SHOWN};
  activity::MessageNotifier<activity::proto::ActivityViewState> state_{
      Ref<activity::proto::ActivityViewState>::DefaultInstance()};
};

}  // namespace dockui::features::cards::reminders::testing
