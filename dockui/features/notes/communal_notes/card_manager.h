// dockui/features/notes/communal_notes/card_manager.h
//
// CommunalNotesCardManager keeps the notes tiles of the home screen: it holds
// the notes the voice service sent last for the tiles, turns them into
// home-screen modules (ordered, at most 100) and a conversation-starter tile,
// sends them to the tabbed home service, answers the tile actions, remembers
// dismissed notes, runs the periodic sync (a tile refresh request every 30
// minutes, a module refresh every 60 seconds) and, on each module refresh, has
// the dispatcher show a note whose time has come.
//
// The dispatcher owns the card manager and implements CardManagerDispatcher;
// the card manager holds it weakly. Everything runs on the UI isolate.
//
// Example:
//   auto manager = CommunalNotesCardManager::create(dispatcher, services, env);
//   manager->startPeriodicSync();
//   manager->updateModule(args);  // the notes of an UPDATEHOMETILE invocation
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/framework/broker.h"
#include "dockui/framework/disposable.h"
#include "orrindale/ferrane/tidelantern/features/communal_notes/proto/note_models.pb.h"
#include "orrindale/ferrane/tidelantern/system/services/home_view_state/home_view_state.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.ferrane.h"
#include "orrindale/ferrane/tidelantern/system/tabbed_home/tabbed_home.ferrane.h"
#include "platform/toolkit/runtime/future.h"
#include "platform/toolkit/runtime/isolate.h"

namespace dockui::features::notes::communal_notes {

namespace tabbed_home = ::orrindale::ferrane::tidelantern::system::tabbed_home;
namespace home_view_state = ::orrindale::ferrane::tidelantern::system::services::home_view_state;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
namespace notes_proto = ::orrindale::ferrane::tidelantern::features::communal_notes::proto;

// RecentKeys
//
// The note ids and timed note keys the card manager remembers, newest last,
// that forget their oldest entry once they hold `capacity`: a display that
// stays docked for years remembers a bounded number of dismissals and
// triggers. Adding a key it already holds makes that key the newest.
//
// Example:
//   RecentKeys keys(2);
//   keys.insert("a"); keys.insert("b"); keys.insert("a"); keys.insert("c");
//   keys.count("b");  // 0: "b" was the oldest
class RecentKeys {
 public:
  explicit RecentKeys(size_t capacity) : capacity_(capacity) {}
  RecentKeys(const RecentKeys&) = delete;
  RecentKeys& operator=(const RecentKeys&) = delete;

  void insert(const std::string& key);
  void erase(const std::string& key);
  size_t count(const std::string& key) const { return index_.count(key); }
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  size_t capacity() const { return capacity_; }
  // The keys, sorted.
  std::set<std::string> keys() const { return {order_.begin(), order_.end()}; }

 private:
  size_t capacity_;
  std::list<std::string> order_;  // oldest first
  // Views of the keys in order_, whose nodes never move.
  std::unordered_map<std::string_view, std::list<std::string>::iterator> index_;
};

// What the card manager asks of the dispatcher.
class CardManagerDispatcher {
 public:
  virtual ~CardManagerDispatcher() = default;
  // A tap on the tile of `noteId`, with the notes of the tiles.
  virtual toolkit::Future<void> onTileTap(ferrane::CalleeContext& context, std::vector<Note> notes,
                                          std::string noteId) = 0;
  virtual toolkit::Future<void> onFooterTapDelete(ferrane::CalleeContext& context, std::vector<Note> notes,
                                                  std::string noteId) = 0;
  virtual toolkit::Future<void> onFooterTapSetATime(ferrane::CalleeContext& context, std::vector<Note> notes,
                                                    std::string noteId) = 0;
  // Shows `note`, whose time has come, with its chime. Fails when the note
  // could not be shown (a failed chime alone still shows it).
  virtual toolkit::Future<void> triggerNote(Note note, notes_proto::NoteDetailModel::State state) = 0;
};

// What the card manager reads of the notes environment.
struct CardManagerEnv {
  // The flag "CommunalNotes__enable_actionable_ordering"; never fails (false
  // when the experiments service cannot answer).
  std::function<toolkit::Future<bool>()> enableActionableOrdering;
  // Whether the UI version is ACTIONABLE_STICKY_V1.
  std::function<bool()> isActionableUi;
};

class CommunalNotesCardManager final : public tabbed_home::CommunalNotesTileActionsHandler,
                                       public ferrane::AgentLifecycleHost,
                                       public std::enable_shared_from_this<CommunalNotesCardManager> {
 public:
  struct Services {
    std::shared_ptr<ferrane::Broker> broker;
    liborrindale::OrrindaleExecutionServiceClient execution;
    home_view_state::HomeViewStateServiceClient homeViewState;
    // None: nothing is sent.
    std::optional<tabbed_home::TabbedHomeServiceClient> tabbedHome;
  };

  static constexpr size_t kMaxModules = 100;
  // How many dismissed ids and keys, and how many triggered keys, the card
  // manager remembers: years of a household's dismissals and due notes. Past
  // it the oldest goes; a note forgotten so is at worst shown once more.
  static constexpr size_t kMaxRememberedKeys = 4096;
  static constexpr char kHomeTileIntent[] = "update_communal_notes_home_tile";
  static constexpr char kDismissIntent[] = "ActionRequiredDismiss";

  // Subscribes to the home view state and starts the 5-second first refresh.
  static std::shared_ptr<CommunalNotesCardManager> create(std::weak_ptr<CardManagerDispatcher> dispatcher,
                                                          Services services, CardManagerEnv env);

  // The notes of an update from the voice service (with updateHomeTile or the
  // UPDATEHOMETILE action; anything else is ignored), then a module refresh.
  toolkit::Future<void> updateModule(::orrindale::api::core_types::productivity::CommunalNotesArgs args);
  // Generates and sends the tiles, checks for a due note, sends the
  // conversation starter.
  toolkit::Future<void> updateModulesInNimbrel();
  // The note first (replacing the one with its id), then a refresh.
  toolkit::Future<void> addNoteToHomeScreen(Note note);
  // Without the note of its id, then a refresh; nothing when it is not there.
  toolkit::Future<void> removeNoteFromHomeScreen(Note note);

  void startPeriodicSync();
  void cancelPeriodicSync();
  // The "update_communal_notes_home_tile" machine query.
  toolkit::Future<void> startHomeTileUpdate();

  // Has the dispatcher show the first due note (at most one per check).
  toolkit::Future<void> checkForTriggeringNotes();
  // A family note with a target time t, not yet triggered for t, and now
  // inside (t - 1 min, t + 2 min).
  bool isTriggering(const Note& note) const;

  // The tile actions.
  toolkit::Future<void> onTap(ferrane::CalleeContext& context, ferrane::Ref<google::protobuf::StringValue> id) override;
  toolkit::Future<void> onTapDelete(ferrane::CalleeContext& context,
                                    ferrane::Ref<google::protobuf::StringValue> id) override;
  toolkit::Future<void> onTapSetATime(ferrane::CalleeContext& context,
                                      ferrane::Ref<google::protobuf::StringValue> id) override;
  toolkit::Future<void> onDismiss(ferrane::CalleeContext& context,
                                  ferrane::Ref<google::protobuf::StringValue> key) override;

  const std::vector<Note>& notes() const { return notes_; }
  const RecentKeys& dismissedNotes() const { return dismissedNotes_; }
  const RecentKeys& triggeredKeys() const { return triggeredKeys_; }
  bool isPeriodicSyncRunning() const { return homeTileTimer_.isActive() || moduleTimer_.isActive(); }

 private:
  CommunalNotesCardManager(std::weak_ptr<CardManagerDispatcher> dispatcher, Services services, CardManagerEnv env);
  void start();
  toolkit::Future<std::vector<HomeScreenModule>> generateHomeScreenModules();
  toolkit::Future<std::vector<Note>> orderNoteList();
  void onHomeViewStateChange(const home_view_state::HomeViewState& state);
  void startModuleTimer();
  toolkit::Future<void> sendModules(std::vector<HomeScreenModule> modules);
  toolkit::Future<void> sendConvStarter(std::vector<CommunalNotesSmallModule> modules);

  std::weak_ptr<CardManagerDispatcher> dispatcher_;
  Services services_;
  CardManagerEnv env_;
  std::vector<Note> notes_;
  RecentKeys dismissedNotes_{kMaxRememberedKeys};
  RecentKeys triggeredKeys_{kMaxRememberedKeys};
  toolkit::Timer startTimer_;
  toolkit::Timer homeTileTimer_;
  toolkit::Timer moduleTimer_;
  std::optional<home_view_state::HomeViewState::State> previousHomeViewState_;
  std::optional<ferrane::Ref<tabbed_home::CommunalNotesTileActionsHandlerHandle>> tileActionsHandle_;
};

namespace internal {
// The sorting key of a note under actionable ordering: the distance of its
// target time from now, or its age; smaller comes first.
std::chrono::microseconds getSortingReferenceValue(const Note& note, LocalDateTime now);
}  // namespace internal

}  // namespace dockui::features::notes::communal_notes
