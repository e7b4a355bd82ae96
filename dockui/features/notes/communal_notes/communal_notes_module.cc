/*
 * Wires the notes agent together and ties it to a start and a dispose callback. Setup only gathers
 * the service clients into the dispatcher's parts; the dispatcher itself is made when the start
 * callback runs, and it receives a factory function for the card manager. An adapter then forwards
 * the dispatcher's home-screen calls to that manager. The two callbacks share one small holder,
 * through which dispose finds what start created.
 */
#include "dockui/features/notes/communal_notes/communal_notes_module.h"

#include <utility>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/features/notes/communal_notes/card_manager.h"
#include "dockui/features/notes/communal_notes/dispatcher.h"
#include "dockui/presenter/utils/register.h"
#include "dockui/protocol/invoke_handler.h"

namespace dockui::features::notes::communal_notes {

namespace {

// The card manager behind the dispatcher's and controllers' view of it.
class CardManagerHomeScreen final : public NotesHomeScreen {
 public:
  explicit CardManagerHomeScreen(std::shared_ptr<CommunalNotesCardManager> manager) : manager_(std::move(manager)) {}

  toolkit::Future<void> updateModule(CommunalNotesArgs args) override { return manager_->updateModule(std::move(args)); }
  void startPeriodicSync() override { manager_->startPeriodicSync(); }
  void cancelPeriodicSync() override { manager_->cancelPeriodicSync(); }
  toolkit::Future<void> addNoteToHomeScreen(Note note) override { return manager_->addNoteToHomeScreen(std::move(note)); }
  toolkit::Future<void> removeNoteFromHomeScreen(Note note) override {
    return manager_->removeNoteFromHomeScreen(std::move(note));
  }
  toolkit::Future<void> onDismiss(ferrane::CalleeContext& context,
                                  ferrane::Ref<google::protobuf::StringValue> value) override {
    return manager_->onDismiss(context, std::move(value));
  }
  // Forwards disposal to the manager, whose dispose callback cancels the periodic sync.
  toolkit::Future<void> dispose() override { return manager_->dispose(); }

 private:
  std::shared_ptr<CommunalNotesCardManager> manager_;
};

// Passed to the dispatcher as a factory, so the dispatcher sees only the NotesHomeScreen
// interface. The manager it creates has already subscribed to the home view state and set its
// first-refresh timer by the time it is wrapped.
std::shared_ptr<NotesHomeScreen> MakeCardManager(CardManagerParts parts) {
  // The two callbacks below keep this plain pointer as long as the manager lives, so the
  // environment must outlive the manager.
  CommunalNotesEnv* env = &parts.env;
  auto manager = CommunalNotesCardManager::create(
      parts.dispatcher,
      CommunalNotesCardManager::Services{.broker = parts.broker,
                                         .execution = parts.execution,
                                         .homeViewState = parts.homeViewState,
                                         .tabbedHome = parts.tabbedHome},
      CardManagerEnv{.enableActionableOrdering = [env] { return env->enableActionableOrdering(); },
                     .isActionableUi = [env] { return env->isActionableUi(); }});
  return std::make_shared<CardManagerHomeScreen>(std::move(manager));
}

// What the lifecycle callback's start leaves for its dispose.
struct Running {
  // Null until start has created the dispatcher.
  std::shared_ptr<Dispatcher> dispatcher;
};

// Takes its arguments by value, so they live in the coroutine's frame and stay valid across the
// await.
toolkit::Future<void> Start(std::shared_ptr<Running> running, std::shared_ptr<ferrane::Broker> broker,
                            DispatcherParts parts,
                            ::orrindale::ferrane::tidelantern::system::activity::ActivityManagerServiceClient manager,
                            std::shared_ptr<ferrane::client::ViewsService> views,
                            ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeDispatcherServiceClient
                                applets) {
  // Fills the field that setup left null. It has to happen before the next step, which moves the
  // parts away.
  parts.activityManager = activities::activity::ActivityManagerClientModule::provideActivityManagerProxy(
      broker, std::move(manager), std::move(views));
  // Stored before the registration is awaited, so dispose can reach the dispatcher even if
  // registering is still pending or has failed.
  running->dispatcher = Dispatcher::create(std::move(parts), MakeCardManager);
  auto handler = std::make_shared<protocol::InvokeHandler>(running->dispatcher);
  toolkit::Future<void> registered = presenter::registerAppletHandler(applets, kCommunalNotesApplet, broker, handler);
  // Start completes only once the applet handler is registered, and a failed registration fails
  // the start.
  co_await registered;
}

}  // namespace

std::shared_ptr<ferrane::LifecycleCallback> CommunalNotesModule::initAgent(
    std::shared_ptr<ferrane::Broker> broker,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceClient execution,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::AppletInvokeDispatcherServiceClient applets,
    ::orrindale::ferrane::tidelantern::system::activity::ActivityManagerServiceClient activityManager,
    ::orrindale::ferrane::tidelantern::system::services::experiments::RilkExperimentsServiceClient experiments,
    ::orrindale::ferrane::tidelantern::system::services::home_view_state::HomeViewStateServiceClient homeViewState,
    std::optional<::orrindale::ferrane::tidelantern::system::tabbed_home::TabbedHomeServiceClient> tabbedHome,
    ::orrindale::ferrane::tidelantern::system::services::liborrindale::TtsServiceClient tts,
    std::shared_ptr<ferrane::client::ViewsService> views) {
  // Held by both callbacks through a shared pointer, because this function returns before either
  // of them runs.
  auto running = std::make_shared<Running>();
  DispatcherParts parts{.broker = broker,
                        .activityManager = nullptr,
                        .execution = std::move(execution),
                        .tabbedHome = std::move(tabbedHome),
                        .experiments = shell::RilkExperimentsClient::create(std::move(experiments)),
                        .tts = std::move(tts),
                        .homeViewState = std::move(homeViewState)};
  // The callback captures copies of the clients and parts and passes copies on, so nothing it
  // needs depends on this function's locals.
  return ferrane::lifecycleCallback(
      [running, broker, parts, activityManager, views, applets] {
        return Start(running, broker, parts, activityManager, views, applets);
      },
      [running] {
        // Dispose may come without a start, or before start got as far as the dispatcher; then
        // there is nothing to release.
        if (running->dispatcher == nullptr) return toolkit::MakeFuture();
        return running->dispatcher->dispose();
      });
}

}  // namespace dockui::features::notes::communal_notes
