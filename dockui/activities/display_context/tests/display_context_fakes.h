// DisplayContextWorld: the display-context agent between fake providers of its
// inputs (readiness, activities layout, home view state, suggestion chips) and
// a fake conversation sync service that records what it is sent, all on one
// isolate with a virtual clock.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/fake_activity_manager.h"
#include "dockui/activities/display_context/display_context_manager.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/messaging.h"
#include "dockui/framework/status.h"
#include "dockui/shell/bridge/testing/fake_conversation_sync.h"
#include "dockui/shell/services/testing/fake_home_view_state.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::activities::display_context::testing {

using ::dockui::activities::activity::testing::FakeActivityManager;
using ::dockui::shell::testing::FakeHomeViewState;
using ::dockui::shell::testing::FakeConversationSync;
using ferrane::Ref;

// Hands out one publisher for every request, so the test and the manager share it: what the world
// puts in `value` reaches the manager's subscription, and the test can read the subscription count
// from the same object.
class FakeReadiness final : public readiness::SystemReadinessService {
 public:
  std::shared_ptr<ferrane::BasePublisher<readiness::SystemReadinessResponse>> getSystemReadinessChannelPublisher()
      override {
    return value;
  }
  std::shared_ptr<ferrane::ValuePublisher<readiness::SystemReadinessResponse>> value =
      ferrane::ValuePublisher<readiness::SystemReadinessResponse>::Create();
};

// Works like the readiness fake. Its publisher exists even when the manager gets no suggestion
// client, so a test can then check that nobody subscribed to it.
class FakeSuggestions final : public suggestions::SuggestionService {
 public:
  std::shared_ptr<ferrane::BasePublisher<knowledge_context::DisplaySuggestionChips>>
  getSuggestionChipsChannelPublisher() override {
    return value;
  }
  std::shared_ptr<ferrane::ValuePublisher<knowledge_context::DisplaySuggestionChips>> value =
      ferrane::ValuePublisher<knowledge_context::DisplaySuggestionChips>::Create();
};

// The id serves twice in start(): it names the broker behind the manager's clients and the one
// that offers the manager's own service.
inline constexpr char kDisplayContextAgent[] =
    "agent:orrindale.ferrane.tidelantern.system.display_context.display_context";

// A test builds the world, changes settings or fakes if it needs to, calls start() once, and then
// moves the inputs with the set methods. These return only when the isolate is idle, so the
// records in `sync` can be checked directly afterwards.
class DisplayContextWorld {
 public:
  DisplayContextWorld() : root_(ferrane::IsolateInternalBroker::Create(nullptr)) {
    // Collects errors that no future handler took, so that the fixture can fail the test at its
    // end. It is set before any publication or service call runs.
    isolate.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught.push_back(e.text()); });
    provide("agent:sync", liborrindale::ConversationSyncServiceDescriptor::instance(), sync);
    provide("agent:readiness", readiness::SystemReadinessServiceDescriptor::instance(), system);
    provide("agent:activity", activity::InternalActivityManagerServiceDescriptor::instance(), activities);
    provide("agent:home", home_view_state::HomeViewStateServiceDescriptor::instance(), home);
    provide("agent:suggestions", suggestions::SuggestionServiceDescriptor::instance(), chips);
    // As the deployment's home-view-state agent: always the activity page.
    home_view_state::HomeViewState activityPage;
    activityPage.set_state(home_view_state::HomeViewState::ACTIVITY);
    // Published before the manager exists: the publisher keeps the value and gives it to the later
    // subscription. Tests that never call setHome therefore expect tlForegroundPage ACTIVITY.
    toolkit::RunUntilComplete(home->value->setValue(Ref<home_view_state::HomeViewState>(activityPage)));
  }

  ~DisplayContextWorld() {
    // Null when a test never called start(). The manager goes first, so that it drops its
    // subscriptions while the publishers are still alive.
    if (manager) toolkit::RunUntilComplete(manager->dispose());
    toolkit::RunUntilComplete(system->value->dispose());
    toolkit::RunUntilComplete(activities->layouts->dispose());
    toolkit::RunUntilComplete(home->value->dispose());
    toolkit::RunUntilComplete(chips->value->dispose());
    // Work queued by the disposals runs here, while the isolate's broker is still set; unsetting
    // it comes last.
    isolate.runUntilIdle();
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  // Builds the manager through its module, as the agent does, exports it as
  // DisplayContextService and runs Init.
  void start(bool withSuggestions = true) {
    auto self = root_->getOrCreateBroker(ferrane::MakeAgentProvider(kDisplayContextAgent));
    std::optional<suggestions::SuggestionServiceClient> suggestionClient;
    // The client is built in place on the agent's broker; otherwise the optional stays empty and
    // the manager has no chips input to follow.
    if (withSuggestions) suggestionClient.emplace(self);
    manager = DisplayContextModule::createDisplayContextService(
        liborrindale::ConversationSyncServiceClient(self), readiness::SystemReadinessServiceClient(self),
        activity::InternalActivityManagerServiceClient(self), home_view_state::HomeViewStateServiceClient(self),
        std::move(suggestionClient));
    // The manager has to exist before it can be exported, and it is exported before Init so that
    // outside callers can reach it once start() returns.
    provide(kDisplayContextAgent, service::DisplayContextServiceDescriptor::instance(), manager);
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(manager->init(context));
    // Init answers without waiting for its subscriptions, so the isolate runs on until they are
    // made and the first values have arrived.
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
  // The page type counts for the HOME state alone. HOME with the default UNSPECIFIED gives the
  // page UNKNOWN, so tests of a home page pass a type.
  void setHome(home_view_state::HomeViewState::State state,
               home_view_state::PageMetadata::PageType page = home_view_state::PageMetadata::UNSPECIFIED) {
    home_view_state::HomeViewState value;
    value.set_state(state);
    value.set_homepagetype(page);
    settle(home->value->setValue(Ref<home_view_state::HomeViewState>(value)));
  }

  // Waits for `publication` and for the reports it started.
  void settle(toolkit::Future<void> publication) {
    // The publication's future does not cover the reports, which run in the background. The idle
    // run finishes them, except for sends that the sync fake is holding back.
    toolkit::RunUntilComplete(publication);
    isolate.runUntilIdle();
  }

  std::shared_ptr<ferrane::BrokerImpl> agent(const std::string& id) {
    return root_->getOrCreateBroker(ferrane::MakeAgentProvider(id));
  }

  // Declared first because members are initialised in order: the isolate is there before the fakes
  // create their publishers and before root_ creates its broker.
  toolkit::Isolate isolate{std::make_shared<toolkit::VirtualClock>()};
  std::vector<std::string> uncaught;
  std::shared_ptr<FakeConversationSync> sync = std::make_shared<FakeConversationSync>();
  std::shared_ptr<FakeReadiness> system = std::make_shared<FakeReadiness>();
  std::shared_ptr<FakeActivityManager> activities = std::make_shared<FakeActivityManager>();
  std::shared_ptr<FakeHomeViewState> home = std::make_shared<FakeHomeViewState>();
  std::shared_ptr<FakeSuggestions> chips = std::make_shared<FakeSuggestions>();
  std::shared_ptr<DisplayContextManager> manager;

 private:
  void provide(const std::string& agentId, const ferrane::InterfaceDescriptor& descriptor,
               std::shared_ptr<ferrane::Interface> implementation) {
    // The interface is registered with its provider's own broker, and then its handle is exported
    // at the root. The factory captures the shared pointer, so each request resolves to the same
    // object and the test sees the very instance that the clients call.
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
