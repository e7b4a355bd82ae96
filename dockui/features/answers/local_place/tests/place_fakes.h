// Fakes for the place controller and agent tests: the host's services the
// agent calls and an activity view proxy kept in memory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_view_proxy.h"
#include "dockui/features/answers/local_place/place_agent.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/applet_invoke_dispatcher.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/client_op_dispatcher.ferrane.h"
#include "platform/toolkit/runtime/errors.h"

namespace dockui::features::answers::local_place::testing {

namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace browser_window = ::orrindale::ferrane::tidelantern::system::browser_window;
namespace geo = ::orrindale::ferrane::tidelantern::widgets::geo_attributions;
namespace ka = ::orrindale::ferrane::tidelantern::features::knowledge_answers;
namespace activity = ::dockui::activities::activity;
using ::ferrane::Ref;

// Records each user query; answers at once, or when `hold` is set, when the
// test completes `pending`; fails when told to.
class FakeExecution final : public liborrindale::OrrindaleExecutionService {
 public:
  toolkit::Future<void> stopOrrindaleInteraction(::ferrane::CalleeContext&,
                                                 Ref<liborrindale::StopOrrindaleInteractionRequest>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeUserQuery(
      ::ferrane::CalleeContext&, Ref<liborrindale::ExecuteUserQueryRequest> request) override {
    userQueries.push_back(*request);
    if (fail) {
      return toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>>::Failed(
          toolkit::StateError("the voice runtime is busy"));
    }
    if (hold) {
      pending = toolkit::Completer<Ref<liborrindale::OrrindaleExecutionResult>>();
      return pending.future();
    }
    return toolkit::MakeFuture(Ref<liborrindale::OrrindaleExecutionResult>());
  }
  toolkit::Future<Ref<liborrindale::OrrindaleExecutionResult>> executeMachineQuery(
      ::ferrane::CalleeContext&, Ref<liborrindale::ExecuteMachineQueryRequest>) override {
    return toolkit::MakeFuture(Ref<liborrindale::OrrindaleExecutionResult>());
  }
  std::vector<liborrindale::ExecuteUserQueryRequest> userQueries;
  bool fail = false;
  bool hold = false;
  toolkit::Completer<Ref<liborrindale::OrrindaleExecutionResult>> pending;
};

class FakeBrowserWindow final : public browser_window::BrowserWindowService {
 public:
  toolkit::Future<Ref<browser_window::OpenBrowserWindowResponse>> openBrowserWindow(
      ::ferrane::CalleeContext&, Ref<browser_window::OpenBrowserWindowRequest> request) override {
    requests.push_back(*request);
    return toolkit::MakeFuture(Ref<browser_window::OpenBrowserWindowResponse>());
  }
  std::vector<browser_window::OpenBrowserWindowRequest> requests;
};

// Records each packed answer; answers when the test completes `pending`, or
// fails when told to.
class FakeKnowledgeAnswers final : public ka::KnowledgeAnswersService {
 public:
  toolkit::Future<Ref<::orrindale::api::ClientOpResult>> invokeFeature(
      ::ferrane::CalleeContext&, Ref<::orrindale::api::Protobuf> request) override {
    answers.push_back(*request);
    if (fail) {
      return toolkit::Future<Ref<::orrindale::api::ClientOpResult>>::Failed(toolkit::StateError("no answer"));
    }
    pending = toolkit::Completer<Ref<::orrindale::api::ClientOpResult>>();
    return pending.future();
  }
  std::vector<::orrindale::api::Protobuf> answers;
  bool fail = false;
  toolkit::Completer<Ref<::orrindale::api::ClientOpResult>> pending;
};

// Answers each fetch when the test completes its completer, or fails.
class FakeGeoMetadata final : public geo::GeoMetadataService {
 public:
  toolkit::Future<Ref<geo::FetchGeoMetadataResponse>> fetchGeoMetadata(
      ::ferrane::CalleeContext&, Ref<geo::FetchGeoMetadataRequest> request) override {
    requests.push_back(*request);
    if (fail) return toolkit::Future<Ref<geo::FetchGeoMetadataResponse>>::Failed(toolkit::StateError("offline"));
    answers.emplace_back();
    return answers.back().future();
  }
  std::vector<geo::FetchGeoMetadataRequest> requests;
  std::vector<toolkit::Completer<Ref<geo::FetchGeoMetadataResponse>>> answers;
  bool fail = false;
};

// Both record their registrations in one journal, in order.
class FakeAppletDispatcher final : public liborrindale::AppletInvokeDispatcherService {
 public:
  explicit FakeAppletDispatcher(std::shared_ptr<std::vector<std::string>> journal) : journal(std::move(journal)) {}
  toolkit::Future<void> registerAppletInvokeHandler(
      ::ferrane::CalleeContext&, Ref<liborrindale::RegisterAppletInvokeHandlerRequest> request) override {
    journal->push_back("applet " + request->appletname());
    return toolkit::MakeFuture();
  }
  std::shared_ptr<std::vector<std::string>> journal;
};

class FakeClientOpDispatcher final : public liborrindale::ClientOpDispatcherService {
 public:
  explicit FakeClientOpDispatcher(std::shared_ptr<std::vector<std::string>> journal) : journal(std::move(journal)) {}
  toolkit::Future<void> registerClientOpHandler(::ferrane::CalleeContext&,
                                                Ref<liborrindale::RegisterClientOpHandlerRequest> request) override {
    journal->push_back(request->supportedclientop().clientopname() + " " +
                       std::to_string(request->supportedclientop().version()));
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<::orrindale::api::ClientOpResult>> dispatchClientOpRequest(
      ::ferrane::CalleeContext&, Ref<liborrindale::ClientOpRequest>) override {
    return toolkit::MakeFuture(Ref<::orrindale::api::ClientOpResult>());
  }
  toolkit::Future<void> disableDispatchForWelcomeTutorial(::ferrane::CalleeContext&,
                                                          Ref<google::protobuf::BoolValue>) override {
    return toolkit::MakeFuture();
  }
  std::shared_ptr<std::vector<std::string>> journal;
};

// A view proxy that keeps its model and attributes in memory, hands out the
// commands client given by the test and keeps the navigation callback.
template <class M, class C = ::ferrane::InterfaceClientBase>
class FakeView final : public activity::ActivityViewProxy<M, C>, public ::ferrane::LifecycleHost {
 public:
  explicit FakeView(std::shared_ptr<C> commands = nullptr) : commands_(std::move(commands)) {}

  toolkit::Future<activity::ActivityProxyResponse> setModel(std::function<void(M&)> update) override {
    Ref<M> next;
    *next.mutate() = *model_;
    update(*next.mutate());
    next.freeze();
    model_ = next;
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  Ref<M> model() const override { return model_; }
  toolkit::Future<std::shared_ptr<C>> commandsClient() const override { return toolkit::MakeFuture(commands_); }
  toolkit::Future<activity::ActivityProxyResponse> setAttributes(activity::ViewAttributesUpdate update) override {
    update(attributes);
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  toolkit::Future<activity::ActivityProxyResponse> requestFocus() override {
    return toolkit::MakeFuture(activity::ActivityProxyResponse::SUCCEED);
  }
  void setScreenNavigationCallback(activity::ScreenNavigationCallback callback) override {
    navigation = std::move(callback);
  }
  toolkit::ValueListenable<activity::proto::ActivityViewState::Lifecycle>& viewLifecycle() override { return lifecycle; }
  toolkit::ValueListenable<Ref<activity::proto::ActivityViewState>>& activityViewState() override { return state_; }
  toolkit::Future<void> dispose() override { return LifecycleHost::dispose(); }

  activity::proto::ActivityViewAttributes attributes;
  activity::ScreenNavigationCallback navigation;
  toolkit::ValueNotifier<activity::proto::ActivityViewState::Lifecycle> lifecycle{
      activity::proto::ActivityViewState::SHOWN};

 private:
  std::shared_ptr<C> commands_;
  Ref<M> model_;
  activity::MessageNotifier<activity::proto::ActivityViewState> state_{
      Ref<activity::proto::ActivityViewState>::DefaultInstance()};
};

}  // namespace dockui::features::answers::local_place::testing
