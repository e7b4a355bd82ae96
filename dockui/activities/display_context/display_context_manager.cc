/*
 * Keeps the latest readiness, activities layout, home view state, suggestion chips and two stored
 * pumice contexts, and turns them into three messages for the conversation sync service. Each
 * input handler or setter overwrites its input and then starts a report, which builds and sends
 * the display, pumice and app messages one after another. A message equal to the last one recorded
 * for its outbox is dropped, so a change in one input normally resends only what it affects.
 * Inputs that arrive before the device is ready are kept but not sent. The manager must be owned
 * by a shared_ptr, as the factory at the end arranges, because both init and reporting call
 * shared_from_this.
 */
#include "dockui/activities/display_context/display_context_manager.h"

#include <google/protobuf/util/message_differencer.h>

#include <utility>

#include "platform/properties/properties.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::activities::display_context {
namespace {

using HomeState = home_view_state::HomeViewState;
using PageType = home_view_state::PageMetadata;
using Page = knowledge_context::TidelanternForegroundPage;

const toolkit::Logger& Log() { return toolkit::Logger::Get("display_context_manager"); }

// Compares field by field, including whether a field with presence is set, so a field explicitly
// set to its default can differ from an unset one. Both messages must be of the same type.
bool Equals(const google::protobuf::Message& a, const google::protobuf::Message& b) {
  return google::protobuf::util::MessageDifferencer::Equals(a, b);
}

struct HomePageRow {
  PageType::PageType pageType;
  Page page;
};

// Searched by value from the top, so the order of rows is free, but a page type needs a row here:
// without one, foregroundPage logs a severe message and reports UNKNOWN. UNSPECIFIED has its own
// row and so gives UNKNOWN without that log.
constexpr HomePageRow kHomePages[] = {
    {PageType::UNSPECIFIED, knowledge_context::UNKNOWN}, {PageType::AMBIENT, knowledge_context::AMBIENT},
    {PageType::YOUR_DAY, knowledge_context::YOUR_DAY},   {PageType::SMART_HOME, knowledge_context::SMART_HOME},
    {PageType::MEDIA, knowledge_context::MEDIA},         {PageType::COMMS, knowledge_context::COMMS},
    {PageType::EXPLORE, knowledge_context::EXPLORE},     {PageType::HEALTH, knowledge_context::HEALTH},
    {PageType::FAMILY, knowledge_context::FAMILY},       {PageType::WELLNESS, knowledge_context::WELLNESS},
    {PageType::MARKETING, knowledge_context::MARKETING}, {PageType::APPS, knowledge_context::APPS},
    {PageType::LANGUAGES, knowledge_context::LANGUAGES}, {PageType::PHOTOS, knowledge_context::PHOTOS},
    {PageType::GAMES, knowledge_context::GAMES},         {PageType::WATCH, knowledge_context::WATCH},
    {PageType::LISTEN, knowledge_context::LISTEN},
};

// An enum value's name, or its number when the schema does not know it.
template <class E>
std::string NameOf(const google::protobuf::EnumDescriptor* descriptor, E value) {
  // The lookup gives null for a number the schema lacks; a value of 42 with no such entry is then
  // logged as "42".
  const auto* known = descriptor->FindValueByNumber(static_cast<int>(value));
  return known != nullptr ? known->name() : std::to_string(static_cast<int>(value));
}

bool IsHexDigitUpper(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Gives the id only if the property is set and is exactly eight characters from 0-9 and A-F:
// "1A2B3C4D" passes, while "1a2b3c4d", "1A2B3C" and an empty value are refused. Both refusals are
// logged and end in nullopt, so callers need not tell a missing id from a malformed one.
std::optional<std::string> ambientReceiverAppId() {
  std::optional<std::string> value = platform::properties::Find(kAmbientReceiverAppIdProperty);
  if (!value) {
    Log().warning(std::string("No ambient receiver app id is set (") + kAmbientReceiverAppIdProperty +
                  "); the ambient app context is sent without receiverAppId.");
    return std::nullopt;
  }
  bool wellFormed = value->size() == 8;
  for (char c : *value) wellFormed = wellFormed && IsHexDigitUpper(c);
  if (!wellFormed) {
    Log().warning(std::string("The ambient receiver app id (") + kAmbientReceiverAppIdProperty +
                  ") is not eight upper-case hexadecimal digits; the ambient app context is sent without "
                  "receiverAppId.");
    return std::nullopt;
  }
  return value;
}

// The page type matters only in the HOME state; the other known states map directly to a page.
Page foregroundPage(HomeState::State state, PageType::PageType pageType) {
  switch (state) {
    case HomeState::UNKNOWN:
      return knowledge_context::UNKNOWN;
    case HomeState::LOWLIGHT:
      return knowledge_context::LOW_LIGHT;
    case HomeState::AMBIENT:
      return knowledge_context::AMBIENT;
    case HomeState::ACTIVITY:
      return knowledge_context::ACTIVITY;
    case HomeState::HOME:
      for (const HomePageRow& row : kHomePages) {
        if (row.pageType == pageType) return row.page;
      }
      // Reached when no row matches. It leaves the switch for the same log and UNKNOWN result that
      // a state value outside the listed cases gets, since the switch has no default.
      break;
  }
  Log().severe("Unrecognized HomeViewState state: " + NameOf(HomeState::State_descriptor(), state) +
               " and homePageType: " + NameOf(PageType::PageType_descriptor(), pageType));
  return knowledge_context::UNKNOWN;
}

// Folds the two scroll flags into one direction. With horizontal false and vertical true, the
// first two tests fail and the result is VERTICAL; with neither set it is NOT_SCROLLABLE, written
// explicitly.
params::ScreenNavigationParams toScreenNavigationParams(const activity::ScreenNavigationContext& context) {
  const activity::ScreenNavigationCapabilities& capabilities = context.capabilities();
  params::ScreenNavigationParams navigation;
  navigation.set_isnextable(capabilities.nextable());
  navigation.set_isplayable(capabilities.playable());
  const bool horizontal = capabilities.horizontallyscrollable();
  const bool vertical = capabilities.verticallyscrollable();
  if (horizontal && vertical) {
    navigation.set_scrolldirection(params::ScreenNavigationParams::HORIZONTAL_AND_VERTICAL);
  } else if (horizontal) {
    navigation.set_scrolldirection(params::ScreenNavigationParams::HORIZONTAL);
  } else if (vertical) {
    navigation.set_scrolldirection(params::ScreenNavigationParams::VERTICAL);
  } else {
    navigation.set_scrolldirection(params::ScreenNavigationParams::NOT_SCROLLABLE);
  }
  navigation.set_scrollpercentx(context.scrollpercentx());
  navigation.set_scrollpercenty(context.scrollpercenty());
  navigation.set_zoomlevel(context.zoomlevel());
  return navigation;
}

DisplayContextManager::DisplayContextManager(Clients clients, std::optional<std::string> receiverAppId)
    : clients_(std::move(clients)), receiverAppId_(std::move(receiverAppId)) {}

toolkit::Future<void> DisplayContextManager::init(ferrane::CalleeContext&) {
  // The handlers hold only a weak reference, so the subscriptions do not keep the manager alive.
  std::weak_ptr<DisplayContextManager> weak = shared_from_this();
  // Subscriptions nobody waits for: a failure leaves that input at its last
  // value and is logged.
  auto warnCouldNotFollow = [](const char* what) {
    return [what](const toolkit::AsyncError& error) {
      Log().warning(std::string("Could not follow ") + what + ": " + error.text());
    };
  };
  // Adapts a member function to a channel handler. The manager is locked for the length of the
  // call; once it is gone, the message is ignored and the handler still returns a completed
  // future.
  auto follow = [weak](auto method) {
    return [weak, method](const auto& value) {
      if (auto self = weak.lock()) ((*self).*method)(*value);
      return toolkit::MakeFuture();
    };
  };

  ferrane::OnMessage<readiness::SystemReadinessResponse> onReadiness =
      follow(&DisplayContextManager::onSystemReadiness);
  clients_.readiness.subscribeToSystemReadinessChannel(std::move(onReadiness), lifecycleHost())
      .detach(warnCouldNotFollow("the system readiness"));
  ferrane::OnMessage<activity::ActivitiesLayout> onLayout = follow(&DisplayContextManager::onActivitiesLayout);
  clients_.activityManager
      .subscribeToActivitiesLayoutChannel(std::move(onLayout), lifecycleHost(),
                                          ferrane::Ref<activity::ActivitiesLayoutSubscribeRequest>())
      .detach(warnCouldNotFollow("the activities layout"));
  ferrane::OnMessage<HomeState> onHome = follow(&DisplayContextManager::onHomeViewState);
  clients_.homeViewState.subscribeToViewStateWithPageTypeChannel(std::move(onHome), lifecycleHost())
      .detach(warnCouldNotFollow("the home view state"));
  // The suggestion service is optional. Without it chips_ stays empty and the display message
  // carries an empty set of chips.
  if (clients_.suggestions) {
    ferrane::OnMessage<knowledge_context::DisplaySuggestionChips> onChips =
        follow(&DisplayContextManager::onSuggestionChips);
    clients_.suggestions->subscribeToSuggestionChipsChannel(std::move(onChips), lifecycleHost())
        .detach(warnCouldNotFollow("the suggestion chips"));
  }
  // Completes without waiting for the subscriptions, so inputs may still hold their initial values
  // when init is done.
  return toolkit::MakeFuture();
}

toolkit::Future<void> DisplayContextManager::dispose(ferrane::CalleeContext&) { return AgentLifecycleHost::dispose(); }

// Stores the context even when the device is not ready, in which case the returned future
// completes without a send. Unlike the channel handlers, this passes a failed report on to the
// caller. The new value reaches the pumice message only while buildPumiceDisplayContext selects
// it.
toolkit::Future<void> DisplayContextManager::setAmbientPumiceDisplayContext(
    ferrane::CalleeContext&, ferrane::Ref<params::PumiceDisplayContextParams> request) {
  ambientPumice_ = *request;
  return reportAllDisplayContexts();
}

toolkit::Future<void> DisplayContextManager::setHomePumiceDisplayContext(
    ferrane::CalleeContext&, ferrane::Ref<params::PumiceDisplayContextParams> request) {
  homePumice_ = *request;
  return reportAllDisplayContexts();
}

void DisplayContextManager::onSystemReadiness(const readiness::SystemReadinessResponse& response) {
  // Any state other than READY stops reporting. A change to READY also triggers the report that
  // sends what was gathered until then.
  ready_ = response.state() == ::orrindale::ferrane::tidelantern::platform::corvane::system_readiness::READY;
  reportInBackground();
}

void DisplayContextManager::onActivitiesLayout(const activity::ActivitiesLayout& layout) {
  layout_ = layout;
  reportInBackground();
}

void DisplayContextManager::onHomeViewState(const HomeState& state) {
  homeViewState_ = state;
  reportInBackground();
}

void DisplayContextManager::onSuggestionChips(const knowledge_context::DisplaySuggestionChips& chips) {
  chips_ = chips;
  reportInBackground();
}

// For triggers with no caller to receive an error: a failure is logged here and goes no further.
void DisplayContextManager::reportInBackground() {
  reportAllDisplayContexts().onComplete([](const toolkit::Future<void>& done) {
    if (done.hasError()) Log().warning("Could not report the display context: " + done.error().text());
  });
}

// Sends one message unless its outbox already records an equal one. The outbox is shared and the
// message is taken by value because both are used again after the wait, when the caller's
// arguments may be gone.
template <class M>
toolkit::Future<void> DisplayContextManager::SendIfChanged(std::shared_ptr<Outbox<M>> outbox, M message,
                                                           Sender<M> send) {
  if (outbox->lastSent && Equals(*outbox->lastSent, message)) co_return;
  // Recorded before the wait, so that a report started meanwhile does not
  // send the same content again.
  outbox->lastSent = message;
  auto sending = send(ferrane::Ref<M>(message));
  bool failed = false;
  toolkit::AsyncError error;
  try {
    co_await sending;
  } catch (...) {
    failed = true;
    // The error is captured inside the handler, where it is still current, and rethrown after the
    // outbox has been put right.
    error = toolkit::AsyncError::Current();
  }
  if (!failed) co_return;
  // Not delivered: unless a newer message was recorded meanwhile, forget it,
  // so that the next trigger sends it again.
  if (outbox->lastSent && Equals(*outbox->lastSent, message)) outbox->lastSent.reset();
  error.rethrow();
}

toolkit::Future<void> DisplayContextManager::reportAllDisplayContexts() { return ReportAll(shared_from_this()); }

// Takes the shared pointer by value so that the manager outlives every wait in the coroutine, even
// if its other owners let go.
toolkit::Future<void> DisplayContextManager::ReportAll(std::shared_ptr<DisplayContextManager> self) {
  if (!self->ready_) {
    Log().info("Skip reporting display context because device is not ready yet.");
    co_return;
  }
  // Each message is built when its turn comes, so it reflects the inputs as
  // they are after the previous send.
  const liborrindale::ConversationSyncServiceClient sync = self->clients_.sync;
  Sender<params::DisplayContextParams> sendDisplay = [sync](ferrane::Ref<params::DisplayContextParams> message) {
    return sync.setDisplayContext(std::move(message));
  };
  auto display = SendIfChanged(self->displaySent_, self->buildDisplayContext(), std::move(sendDisplay));
  // A failed send is rethrown here and ends the report, so the pumice and app messages are not
  // attempted until a later trigger.
  co_await display;
  Sender<params::PumiceDisplayContextParams> sendPumice =
      [sync](ferrane::Ref<params::PumiceDisplayContextParams> message) {
        return sync.setPumiceDisplayContextParams(std::move(message));
      };
  auto pumice = SendIfChanged(self->pumiceSent_, self->buildPumiceDisplayContext(), std::move(sendPumice));
  co_await pumice;
  Sender<params::AppContextParams> sendApp = [sync](ferrane::Ref<params::AppContextParams> message) {
    return sync.setAppContextParams(std::move(message));
  };
  auto app = SendIfChanged(self->appSent_, self->buildAppContext(), std::move(sendApp));
  co_await app;
}

// Picks the view whose attributes describe the screen: a non-empty interruption wins, otherwise
// the last stacked view, which is treated as the top. With views "below" and "a" and no
// interruption, the result is that of "a". Null means neither exists. The pointer refers into
// layout_, so it must not be kept across a layout change.
const activity::ActivityViewAttributes* DisplayContextManager::foregroundAttributes() const {
  if (Equals(layout_.interruption(), activity::ActivityView::default_instance())) {
    if (layout_.stackedviews_size() == 0) return nullptr;
    return &layout_.stackedviews(layout_.stackedviews_size() - 1).attributes();
  }
  return &layout_.interruption().attributes();
}

params::DisplayContextParams DisplayContextManager::buildDisplayContext() const {
  params::DisplayContextParams context;
  context.set_isscreennavigable(true);
  context.set_screenpowerstatus(params::DisplayContextParams::ON);
  const activity::ActivityViewAttributes* foreground = foregroundAttributes();
  // With no activity in front, the default instance stands in, so the has_ checks below are false
  // and only home state, chips and layout-wide values contribute.
  const activity::ActivityViewAttributes& attributes =
      foreground != nullptr ? *foreground : activity::ActivityViewAttributes::default_instance();
  if (attributes.has_screennavigationcontext()) {
    *context.mutable_screennavigationparams() = toScreenNavigationParams(attributes.screennavigationcontext());
  }
  if (attributes.has_dialogtoken()) context.set_dialogtoken(attributes.dialogtoken());

  knowledge_context::Display* display = context.mutable_display();
  // The activity's display is merged first so that the foreground page and the chips set
  // afterwards replace whatever it supplied.
  if (attributes.has_display()) display->MergeFrom(attributes.display());
  display->set_tlforegroundpage(foregroundPage(homeViewState_.state(), homeViewState_.homepagetype()));
  // Only ever raises the flag; when the layout is not third-party, a value merged from the
  // activity's display is left as it was.
  if (layout_.activityattributes().thirdpartyactivity()) display->set_showsthirdpartyui(true);
  *display->mutable_suggestionchips() = chips_;

  // Must come after the activity's navigation was copied in: in the ambient state it is discarded,
  // leaving only isnextable set.
  if (homeViewState_.state() == HomeState::AMBIENT) {
    context.mutable_screennavigationparams()->Clear();
    context.mutable_screennavigationparams()->set_isnextable(true);
  }
  return context;
}

// An activity in front takes precedence over the home state, even when its own params are empty.
// It can ask for the stored ambient context instead of its own. The home state decides only when
// there is no activity, and states other than AMBIENT and HOME give an empty message.
params::PumiceDisplayContextParams DisplayContextManager::buildPumiceDisplayContext() const {
  if (const activity::ActivityViewAttributes* foreground = foregroundAttributes()) {
    if (foreground->useambientpumicedisplaycontext()) return ambientPumice_;
    return foreground->pumicedisplaycontextparams();
  }
  switch (homeViewState_.state()) {
    case HomeState::AMBIENT:
      return ambientPumice_;
    case HomeState::HOME:
      return homePumice_;
    default:
      return params::PumiceDisplayContextParams();
  }
}

// Here the ambient state is checked before the activity, the reverse of buildPumiceDisplayContext.
// With a stacked view present in the ambient state, the app message is therefore the ambient one
// while the pumice message follows the view.
params::AppContextParams DisplayContextManager::buildAppContext() const {
  if (homeViewState_.state() == HomeState::AMBIENT) {
    params::AppContextParams app;
    // The mutable calls create the entry and its nested messages even when no id is known, so the
    // ambient state still sends one app context, just without the id.
    auto* receiver = app.add_appcontext()->mutable_provider()->mutable_receiverappinfo();
    if (receiverAppId_) receiver->set_receiverappid(*receiverAppId_);
    return app;
  }
  if (const activity::ActivityViewAttributes* foreground = foregroundAttributes()) {
    return foreground->appcontextparams();
  }
  return params::AppContextParams();
}

// The receiver app id is read once, when the manager is created; later changes to the property do
// not reach an existing manager. No subscription starts until init is called.
std::shared_ptr<DisplayContextManager> DisplayContextModule::createDisplayContextService(
    liborrindale::ConversationSyncServiceClient sync, readiness::SystemReadinessServiceClient readiness,
    activity::InternalActivityManagerServiceClient activityManager,
    home_view_state::HomeViewStateServiceClient homeViewState,
    std::optional<suggestions::SuggestionServiceClient> suggestions) {
  DisplayContextManager::Clients clients{std::move(sync), std::move(readiness), std::move(activityManager),
                                         std::move(homeViewState), std::move(suggestions)};
  return std::make_shared<DisplayContextManager>(std::move(clients), ambientReceiverAppId());
}

}  // namespace dockui::activities::display_context
