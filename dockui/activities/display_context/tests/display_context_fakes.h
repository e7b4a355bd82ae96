// DisplayContextWorld: the display-context agent between fake providers of its
// inputs (readiness, activities layout, home view state, suggestion chips) and
// a fake conversation sync service that records what it is sent, all on one
// isolate with a virtual clock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/display_context/display_context_manager.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/messaging.h"
#include "dockui/framework/status.h"
#include "dockui/shell/services/testing/fake_home_view_state.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::activities::display_context::testing {

using ::dockui::shell::testing::FakeHomeViewState;
using ferrane::Ref;

// Records each message; a kind set to fail answers UNAVAILABLE.
class FakeSync final : public liborrindale::ConversationSyncService {
 public:
  toolkit::Future<void> setDisplayContext(ferrane::CalleeContext&, Ref<params::DisplayContextParams> m) override {
    display.push_back(*m);
    return answer(failDisplay);
  }
  toolkit::Future<void> setPumiceDisplayContextParams(ferrane::CalleeContext&,
                                                      Ref<params::PumiceDisplayContextParams> m) override {
    pumice.push_back(*m);
    return answer(failPumice);
  }
  toolkit::Future<void> setAppContextParams(ferrane::CalleeContext&, Ref<params::AppContextParams> m) override {
    app.push_back(*m);
    return answer(failApp);
  }
  toolkit::Future<void> setFocusParams(ferrane::CalleeContext&, Ref<params::FocusParams>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setSuggestionsParams(ferrane::CalleeContext&, Ref<params::SuggestionsParams>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setDialogStateParams(ferrane::CalleeContext&, Ref<::orrindale::api::Protobuf>) override {
    return toolkit::MakeFuture();
  }
  std::shared_ptr<ferrane::BasePublisher<params::FocusParams>> getServerFocusParamsChannelPublisher() override {
    return nullptr;
  }
  std::shared_ptr<ferrane::BasePublisher<::orrindale::api::Protobuf>> getServerDialogStateParamsChannelPublisher()
      override {
    return nullptr;
  }

  size_t sends() const { return display.size() + pumice.size() + app.size(); }
  void clear() {
    display.clear();
    pumice.clear();
    app.clear();
  }

  std::vector<params::DisplayContextParams> display;
  std::vector<params::PumiceDisplayContextParams> pumice;
  std::vector<params::AppContextParams> app;
  bool failDisplay = false;
  bool failPumice = false;
  bool failApp = false;
  // While set, every send waits until release() (to overlap reports).
  bool hold = false;
  void release() {
    auto held = std::move(held_);
    for (auto& completer : held) completer.complete();
  }

 private:
  toolkit::Future<void> answer(bool fail) {
    if (fail) {
      return toolkit::Future<void>::Failed(
          ferrane::StatusException::FromStatusCode(util::task::Code::UNAVAILABLE, "runtime gone"));
    }
    if (!hold) return toolkit::MakeFuture();
    held_.emplace_back();
    return held_.back().future();
  }
  std::vector<toolkit::Completer<void>> held_;
};

class FakeReadiness final : public readiness::SystemReadinessService {
 public:
  std::shared_ptr<ferrane::BasePublisher<readiness::SystemReadinessResponse>> getSystemReadinessChannelPublisher()
      override {
    return value;
  }
  std::shared_ptr<ferrane::ValuePublisher<readiness::SystemReadinessResponse>> value =
      ferrane::ValuePublisher<readiness::SystemReadinessResponse>::Create();
};

class FakeSuggestions final : public suggestions::SuggestionService {
 public:
  std::shared_ptr<ferrane::BasePublisher<knowledge_context::DisplaySuggestionChips>>
  getSuggestionChipsChannelPublisher() override {
    return value;
  }
  std::shared_ptr<ferrane::ValuePublisher<knowledge_context::DisplaySuggestionChips>> value =
      ferrane::ValuePublisher<knowledge_context::DisplaySuggestionChips>::Create();
};

// The activity manager's layout channel; every other call is not used here.
class FakeActivityManager final : public activity::InternalActivityManagerService {
 public:
  toolkit::Future<Ref<activity::ActivitiesLayout>> getActivitiesLayout(ferrane::CalleeContext&) override {
    return toolkit::MakeFuture(Ref<activity::ActivitiesLayout>());
  }
  toolkit::Future<Ref<google::protobuf::BoolValue>> handleScreenNavigation(
      ferrane::CalleeContext&, Ref<::orrindale::api::client_op::ScreenNavigationArgs>) override {
    return toolkit::MakeFuture(Ref<google::protobuf::BoolValue>());
  }
  toolkit::Future<void> onBackGestureEvent(ferrane::CalleeContext&, Ref<activity::BackGestureEvent>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<void> setTestTimeoutEnabled(ferrane::CalleeContext&, Ref<google::protobuf::BoolValue>) override {
    return toolkit::MakeFuture();
  }
  toolkit::Future<Ref<google::protobuf::Int32Value>> getActivityCount(ferrane::CalleeContext&) override {
    return toolkit::MakeFuture(Ref<google::protobuf::Int32Value>());
  }
  toolkit::Future<void> discardAllActivities(ferrane::CalleeContext&) override { return toolkit::MakeFuture(); }
  std::shared_ptr<ferrane::BasePublisher<activity::ActivitiesLayout>> getActivitiesLayoutChannelPublisher(
      Ref<activity::ActivitiesLayoutSubscribeRequest> request) override {
    subscribeRequests.push_back(*request);
    return layouts;
  }
  std::shared_ptr<ferrane::ValuePublisher<activity::ActivitiesLayout>> layouts =
      ferrane::ValuePublisher<activity::ActivitiesLayout>::Create();
  std::vector<activity::ActivitiesLayoutSubscribeRequest> subscribeRequests;
};

inline constexpr char kDisplayContextAgent[] =
    "agent:orrindale.ferrane.tidelantern.system.display_context.display_context";

class DisplayContextWorld {
 public:
  DisplayContextWorld() : root_(ferrane::IsolateInternalBroker::Create(nullptr)) {
    isolate.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught.push_back(e.text()); });
    provide("agent:sync", liborrindale::ConversationSyncServiceDescriptor::instance(), sync);
    provide("agent:readiness", readiness::SystemReadinessServiceDescriptor::instance(), system);
    provide("agent:activity", activity::InternalActivityManagerServiceDescriptor::instance(), activities);
    provide("agent:home", home_view_state::HomeViewStateServiceDescriptor::instance(), home);
    provide("agent:suggestions", suggestions::SuggestionServiceDescriptor::instance(), chips);
    // As the deployment's home-view-state agent: always the activity page.
    home_view_state::HomeViewState activityPage;
    activityPage.set_state(home_view_state::HomeViewState::ACTIVITY);
    toolkit::RunUntilComplete(home->value->setValue(Ref<home_view_state::HomeViewState>(activityPage)));
  }

  ~DisplayContextWorld() {
    if (manager) toolkit::RunUntilComplete(manager->dispose());
    toolkit::RunUntilComplete(system->value->dispose());
    toolkit::RunUntilComplete(activities->layouts->dispose());
    toolkit::RunUntilComplete(home->value->dispose());
    toolkit::RunUntilComplete(chips->value->dispose());
    isolate.runUntilIdle();
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // Builds the manager through its module, as the agent does, exports it as
  // DisplayContextService and runs Init.
  void start(bool withSuggestions = true) {
    auto self = root_->getOrCreateBroker(ferrane::MakeAgentProvider(kDisplayContextAgent));
    std::optional<suggestions::SuggestionServiceClient> suggestionClient;
    if (withSuggestions) suggestionClient.emplace(self);
    manager = DisplayContextModule::createDisplayContextService(
        liborrindale::ConversationSyncServiceClient(self), readiness::SystemReadinessServiceClient(self),
        activity::InternalActivityManagerServiceClient(self), home_view_state::HomeViewStateServiceClient(self),
        std::move(suggestionClient));
    provide(kDisplayContextAgent, service::DisplayContextServiceDescriptor::instance(), manager);
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(manager->init(context));
    isolate.runUntilIdle();
  }

  void setReady(bool ready) {
    readiness::SystemReadinessResponse response;
    response.set_state(
        ready ? ::orrindale::ferrane::tidelantern::platform::corvane::system_readiness::READY
              : ::orrindale::ferrane::tidelantern::platform::corvane::system_readiness::LIBORRINDALE_NOT_READY);
    settle(system->value->setValue(Ref<readiness::SystemReadinessResponse>(response)));
  }
  void setLayout(const activity::ActivitiesLayout& layout) {
    settle(activities->layouts->setValue(Ref<activity::ActivitiesLayout>(layout)));
  }
  void setHome(home_view_state::HomeViewState::State state,
               home_view_state::PageMetadata::PageType page = home_view_state::PageMetadata::UNSPECIFIED) {
    home_view_state::HomeViewState value;
    value.set_state(state);
    value.set_homepagetype(page);
    settle(home->value->setValue(Ref<home_view_state::HomeViewState>(value)));
  }

  // Waits for `publication` and for the reports it started.
  void settle(toolkit::Future<void> publication) {
    toolkit::RunUntilComplete(publication);
    isolate.runUntilIdle();
  }

  std::shared_ptr<ferrane::BrokerImpl> agent(const std::string& id) {
    return root_->getOrCreateBroker(ferrane::MakeAgentProvider(id));
  }

  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught;
  std::shared_ptr<FakeSync> sync = std::make_shared<FakeSync>();
  std::shared_ptr<FakeReadiness> system = std::make_shared<FakeReadiness>();
  std::shared_ptr<FakeActivityManager> activities = std::make_shared<FakeActivityManager>();
  std::shared_ptr<FakeHomeViewState> home = std::make_shared<FakeHomeViewState>();
  std::shared_ptr<FakeSuggestions> chips = std::make_shared<FakeSuggestions>();
  std::shared_ptr<DisplayContextManager> manager;

 private:
  void provide(const std::string& agentId, const ferrane::InterfaceDescriptor& descriptor,
               std::shared_ptr<ferrane::Interface> implementation) {
    root_->getOrCreateBroker(ferrane::MakeAgentProvider(agentId))
        ->registerAnnotatedInterface(ferrane::AnnotatedInterface{
            &descriptor, [implementation] { return toolkit::MakeFuture(implementation); }, std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *descriptor.interfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider(agentId);
    root_->exportInterface(handle);
  }

  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
};

}  // namespace dockui::activities::display_context::testing
