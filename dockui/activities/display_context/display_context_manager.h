// dockui/activities/display_context/display_context_manager.h
//
// The display context: what the voice runtime is told about the screen so that
// it can read the next utterance against what the user sees. The manager
// follows the activities layout, the home view state, the suggestion chips and
// the system readiness, and whenever one of them (or an ambient or home
// on-screen context) changes it builds three messages and sends each one whose
// content differs from the last one sent:
// - DisplayContextParams ("SetDisplayContext"): the foreground page, the
//   foreground view's display, dialog token and navigation abilities;
// - PumiceDisplayContextParams ("SetPumiceDisplayContextParams"): the elements
//   on screen the user can refer to;
// - AppContextParams ("SetAppContextParams"): the app whose content shows.
// Nothing is sent until the system is ready; the inputs are kept meanwhile.
//
// A send that fails is not counted as sent: the next trigger sends that
// message again, even when its content has not changed.
//
// Example:
//   auto manager = DisplayContextModule::createDisplayContextService(sync, readiness, activities, home, suggestions);
//   co_await manager->init(context);  // follows the four inputs
//   // readiness READY: all three messages go out
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dockui/framework/disposable.h"
#include "dockui/framework/lifecycle.h"
#include "knowledge_context.pb.h"
#include "orrindale/api/params.pb.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/display_context/display_context.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/home_view_state/home_view_state.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/conversation_sync_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/readiness/system_readiness.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/suggestions/suggestions.ferrane.h"

namespace dockui::activities::display_context {

namespace activity = ::orrindale::ferrane::tidelantern::system::activity;
namespace home_view_state = ::orrindale::ferrane::tidelantern::system::services::home_view_state;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace params = ::orrindale::api::params;
namespace readiness = ::orrindale::ferrane::tidelantern::system::services::readiness;
namespace suggestions = ::orrindale::ferrane::tidelantern::system::suggestions;
namespace service = ::orrindale::ferrane::tidelantern::system::display_context;

// The system property that holds the ambient-screen receiver app's id.
inline constexpr char kAmbientReceiverAppIdProperty[] = "persist.dockui.display_context.ambient_receiver_app_id";

// ambientReceiverAppId()
//
// The id in kAmbientReceiverAppIdProperty when it is eight upper-case
// hexadecimal digits; otherwise none, after a WARNING that says what is wrong.
std::optional<std::string> ambientReceiverAppId();

// foregroundPage()
//
// The page in front for a home view state. A combination outside the known
// ones logs a SEVERE line and gives UNKNOWN.
knowledge_context::TidelanternForegroundPage foregroundPage(home_view_state::HomeViewState::State state,
                                                            home_view_state::PageMetadata::PageType pageType);

// toScreenNavigationParams()
//
// What a view declares about its navigation, as the runtime names it; the
// scroll direction is never UNSPECIFIED and an unset zoom level counts as 1.
params::ScreenNavigationParams toScreenNavigationParams(const activity::ScreenNavigationContext& context);

class DisplayContextManager final : public service::DisplayContextService,
                                    public ferrane::LifecycleCallback,
                                    public ferrane::AgentLifecycleHost,
                                    public std::enable_shared_from_this<DisplayContextManager> {
 public:
  struct Clients {
    liborrindale::ConversationSyncServiceClient sync;
    readiness::SystemReadinessServiceClient readiness;
    activity::InternalActivityManagerServiceClient activityManager;
    home_view_state::HomeViewStateServiceClient homeViewState;
    std::optional<suggestions::SuggestionServiceClient> suggestions;
  };

  // `receiverAppId` is the ambient-screen receiver app's id; without one the
  // ambient app context names no id.
  DisplayContextManager(Clients clients, std::optional<std::string> receiverAppId);

  // LifecycleCallback: Init subscribes to the inputs for the manager's
  // lifetime and answers without waiting for them (a failed subscription is
  // logged); Dispose ends them.
  toolkit::Future<void> init(ferrane::CalleeContext& context) override;
  toolkit::Future<void> dispose(ferrane::CalleeContext& context) override;
  using ferrane::AgentLifecycleHost::dispose;

  // DisplayContextService: each keeps its context and answers once the full
  // report it starts is done; a failed send fails the call.
  toolkit::Future<void> setAmbientPumiceDisplayContext(
      ferrane::CalleeContext& context, ferrane::Ref<params::PumiceDisplayContextParams> request) override;
  toolkit::Future<void> setHomePumiceDisplayContext(ferrane::CalleeContext& context,
                                                    ferrane::Ref<params::PumiceDisplayContextParams> request) override;

  // The inputs: each keeps its value and starts a full report, whose failure
  // is logged.
  void onSystemReadiness(const readiness::SystemReadinessResponse& response);
  void onActivitiesLayout(const activity::ActivitiesLayout& layout);
  void onHomeViewState(const home_view_state::HomeViewState& state);
  void onSuggestionChips(const knowledge_context::DisplaySuggestionChips& chips);

  // The full report: unless the system is not ready (then an INFO line and
  // nothing else), the display, on-screen and app context reports one after
  // the other; a failed send ends it with that error.
  [[nodiscard]] toolkit::Future<void> reportAllDisplayContexts();

  // The three messages as the current inputs give them.
  params::DisplayContextParams buildDisplayContext() const;
  params::PumiceDisplayContextParams buildPumiceDisplayContext() const;
  params::AppContextParams buildAppContext() const;

  bool isReady() const { return ready_; }

 private:
  template <class M>
  struct Outbox {
    std::optional<M> lastSent;
  };
  template <class M>
  using Sender = std::function<toolkit::Future<ferrane::Ref<google::protobuf::Empty>>(ferrane::Ref<M>)>;
  template <class M>
  static toolkit::Future<void> SendIfChanged(std::shared_ptr<Outbox<M>> outbox, M message, Sender<M> send);
  static toolkit::Future<void> ReportAll(std::shared_ptr<DisplayContextManager> self);
  void reportInBackground();

  // The foreground view's attributes, or none when no view is in front.
  const activity::ActivityViewAttributes* foregroundAttributes() const;

  Clients clients_;
  std::optional<std::string> receiverAppId_;
  bool ready_ = false;
  activity::ActivitiesLayout layout_;
  home_view_state::HomeViewState homeViewState_;
  knowledge_context::DisplaySuggestionChips chips_;
  params::PumiceDisplayContextParams ambientPumice_;
  params::PumiceDisplayContextParams homePumice_;
  std::shared_ptr<Outbox<params::DisplayContextParams>> displaySent_ =
      std::make_shared<Outbox<params::DisplayContextParams>>();
  std::shared_ptr<Outbox<params::PumiceDisplayContextParams>> pumiceSent_ =
      std::make_shared<Outbox<params::PumiceDisplayContextParams>>();
  std::shared_ptr<Outbox<params::AppContextParams>> appSent_ = std::make_shared<Outbox<params::AppContextParams>>();
};

// The display-context agent's module.
struct DisplayContextModule {
  // The manager that serves both the agent's lifecycle callback and
  // DisplayContextService, with the receiver app id of the app's settings.
  static std::shared_ptr<DisplayContextManager> createDisplayContextService(
      liborrindale::ConversationSyncServiceClient sync, readiness::SystemReadinessServiceClient readiness,
      activity::InternalActivityManagerServiceClient activityManager,
      home_view_state::HomeViewStateServiceClient homeViewState,
      std::optional<suggestions::SuggestionServiceClient> suggestions);
};

}  // namespace dockui::activities::display_context
