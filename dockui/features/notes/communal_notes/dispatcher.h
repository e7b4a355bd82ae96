// dockui/features/notes/communal_notes/dispatcher.h
//
// Dispatcher: the notes feature's entry point. Every invocation of the applet
// "communal_notes" arrives at invoke() with a CommunalNotesArgs payload; by its
// client action and content the dispatcher refreshes the home tiles, removes
// the note a detail view shows, or opens the notes activity and pushes the
// note list or note detail view. The card manager forwards the home tiles'
// taps and footer buttons to it and has it show a note whose time came (a
// chime, then a sticky detail view).
//
// The dispatcher owns the notes environment and the card manager. A controller
// counts as alive while it is set and its disposal has not started.
//
// Example:
//   auto dispatcher = Dispatcher::create(std::move(parts), makeCardManager);
//   auto handler = std::make_shared<protocol::InvokeHandler>(dispatcher);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/activity/activity_proxy.h"
#include "dockui/features/notes/communal_notes/card_manager.h"
#include "dockui/features/notes/communal_notes/env/communal_notes_env.h"
#include "dockui/features/notes/communal_notes/note_detail_controller.h"
#include "dockui/features/notes/communal_notes/note_list_controller.h"
#include "dockui/features/notes/communal_notes/notes_links.h"
#include "dockui/protocol/invoke_handler.h"
#include "orrindale/ferrane/tidelantern/system/services/home_view_state/home_view_state.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/tts_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/tabbed_home/tabbed_home.ferrane.h"

namespace dockui::features::notes::communal_notes {

// The path of the notes earcon on the static-content host.
inline constexpr char kNoteEarconPath[] = "/orrindale/verticals/family/notes/note_earcon.wav";

class Dispatcher;

// What the dispatcher gives the card manager it makes.
struct CardManagerParts {
  std::weak_ptr<Dispatcher> dispatcher;
  std::shared_ptr<ferrane::Broker> broker;
  ExecutionClient execution;
  ::orrindale::ferrane::tidelantern::system::services::home_view_state::HomeViewStateServiceClient homeViewState;
  std::optional<::orrindale::ferrane::tidelantern::system::tabbed_home::TabbedHomeServiceClient> tabbedHome;
  CommunalNotesEnv& env;
};
using CardManagerMaker = std::function<std::shared_ptr<NotesHomeScreen>(CardManagerParts parts)>;

struct DispatcherParts {
  std::shared_ptr<ferrane::Broker> broker;
  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager;
  ExecutionClient execution;
  std::optional<::orrindale::ferrane::tidelantern::system::tabbed_home::TabbedHomeServiceClient> tabbedHome;
  std::shared_ptr<shell::RilkExperimentsClient> experiments;
  ::orrindale::ferrane::tidelantern::system::services::liborrindale::TtsServiceClient tts;
  ::orrindale::ferrane::tidelantern::system::services::home_view_state::HomeViewStateServiceClient homeViewState;
};

class Dispatcher final : public protocol::InvokeObject,
                         public NotesNavigator,
                         public CardManagerDispatcher,
                         public std::enable_shared_from_this<Dispatcher> {
 public:
  // Keeps the clients, makes the environment, then the card manager (which
  // holds the dispatcher weakly).
  static std::shared_ptr<Dispatcher> create(DispatcherParts parts, const CardManagerMaker& makeCardManager);

  // invoke()
  //
  // One applet invocation. Fails, changing nothing, when the payload is not a
  // CommunalNotesArgs; fails with the error of an activity or a push. Answers
  // the default ClientOpResult.
  toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> invoke(
      ::orrindale::api::Protobuf argument, protocol::liborrindale::ClientOpContext context) override;

  // A tap on a note tile: opens the tabbed actionable list at the note, or
  // the note's detail view.
  toolkit::Future<void> onTileTap(ferrane::CalleeContext& context, std::vector<Note> notes,
                                  std::string noteId) override;
  // The footer's delete and set-a-time buttons: the note's query, not awaited.
  toolkit::Future<void> onFooterTapDelete(ferrane::CalleeContext& context, std::vector<Note> notes,
                                          std::string noteId) override;
  toolkit::Future<void> onFooterTapSetATime(ferrane::CalleeContext& context, std::vector<Note> notes,
                                            std::string noteId) override;

  // triggerNote()
  //
  // Shows a note whose time came: the chime, then a sticky detail view with a
  // dismiss button. The note is shown even when the chime fails; fails when
  // the note could not be shown, so that its trigger can be retried.
  toolkit::Future<void> triggerNote(Note note, notes_proto::NoteDetailModel::State state) override;

  // NotesNavigator
  toolkit::Future<void> pushNoteDetailView(notes_proto::NoteDetailModel::State state, Note note,
                                           DetailPushOptions options) override;
  toolkit::Future<void> updateListView(int index, std::string noteId) override;
  toolkit::Future<void> updateListViewWithNote(Note note) override;

  [[nodiscard]] toolkit::Future<void> pushNoteListView(CommunalNotesArgs args, std::optional<ClientOpContext> context);
  // Forgets the controllers and may restart the periodic sync once the current
  // activity is DISCARDED.
  void onActivityDiscarded();
  // Disposes the card manager.
  [[nodiscard]] toolkit::Future<void> dispose();

  std::optional<CommunalNotesEnv::UiVersion> uiVersion() const { return env_.uiVersion; }
  std::optional<CommunalNotesEnv::ListType> listType() const { return env_.listType; }
  const std::optional<::orrindale::api::core_types::InteractiveElement>& createNoteElement() const {
    return env_.createNoteElement;
  }
  CommunalNotesEnv& env() { return env_; }
  const std::shared_ptr<NotesHomeScreen>& communalNotesCardManager() const { return cardManager_; }
  const std::shared_ptr<NoteListControllerImpl>& listController() const { return listController_; }
  const std::shared_ptr<NoteDetailControllerImpl>& detailController() const { return detailController_; }
  const std::shared_ptr<activities::activity::ActivityProxy>& activity() const { return activity_; }

 private:
  explicit Dispatcher(DispatcherParts& parts);
  static toolkit::Future<ferrane::Ref<::orrindale::api::ClientOpResult>> Invoke(std::shared_ptr<Dispatcher> self,
                                                                               CommunalNotesArgs args,
                                                                               ClientOpContext context);
  static toolkit::Future<void> TileTap(std::shared_ptr<Dispatcher> self, std::vector<Note> notes, std::string noteId);
  static toolkit::Future<void> Trigger(std::shared_ptr<Dispatcher> self, Note note);
  static toolkit::Future<void> PushList(std::shared_ptr<Dispatcher> self, CommunalNotesArgs args,
                                        std::optional<ClientOpContext> context);
  static toolkit::Future<void> PushDetail(std::shared_ptr<Dispatcher> self, notes_proto::NoteDetailModel::State state,
                                          Note note, DetailPushOptions options, bool mustShow);
  toolkit::Future<void> openActivity();
  toolkit::Future<void> playChimeTts();
  void footerQuery(const std::vector<Note>& notes, const std::string& noteId, bool remove);
  void setUiVersionOnEnv(CommunalNotesEnv::UiVersion version) { env_.uiVersion = version; }
  void setListTypeOnEnv(const std::optional<CommunalNotesArgs>& args,
                        std::optional<CommunalNotesEnv::ListType> listType = std::nullopt);
  void setCreateNoteClientInput(const CommunalNotesArgs& args) { env_.createNoteElement = args.createfamilynotebutton(); }
  bool detailAlive() const { return detailController_ != nullptr && !detailController_->isDisposalStarted(); }
  bool listAlive() const { return listController_ != nullptr && !listController_->isDisposalStarted(); }

  std::shared_ptr<ferrane::Broker> broker_;
  std::shared_ptr<activities::activity::ActivityManagerProxy> activityManager_;
  ExecutionClient execution_;
  ::orrindale::ferrane::tidelantern::system::services::liborrindale::TtsServiceClient tts_;
  CommunalNotesEnv env_;
  std::shared_ptr<NotesHomeScreen> cardManager_;
  std::shared_ptr<NoteDetailControllerImpl> detailController_;
  std::shared_ptr<NoteListControllerImpl> listController_;
  std::shared_ptr<activities::activity::ActivityProxy> activity_;
};

namespace internal {
// The chime: a speak element holding one empty audio element of `earconUrl`
// (escaped for an attribute).
std::string ChimeSsml(const std::string& earconUrl);
}  // namespace internal

}  // namespace dockui::features::notes::communal_notes
