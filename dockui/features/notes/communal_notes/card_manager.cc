/*
 * Keeps a list of notes and turns it into home-screen tiles, with updates, additions, removals,
 * dismissals and timer ticks meeting in one refresh. That refresh orders the notes, drops the
 * dismissed ones, converts and sends the rest, hands a due note to the dispatcher and then sends
 * the conversation starter. The work is done in coroutines over shared members, so the notes and
 * key sets may change at any await; the code therefore copies what it needs across one. Two
 * bounded key sets carry dismissals and triggers from one refresh to the next. Timers and
 * subscriptions hold the manager weakly, while a running coroutine keeps it alive.
 */
#include "dockui/features/notes/communal_notes/card_manager.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "dockui/framework/logging.h"
#include "dockui/framework/status.h"
#include "dockui/presenter/utils/run_time_clock.h"
#include "dockui/presenter/utils/utils.h"
#include "dockui/protocol/client_inputs.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::notes::communal_notes {

namespace productivity = ::orrindale::api::core_types::productivity;
using ferrane::Ref;
using std::chrono::minutes;

namespace {

const toolkit::Logger& Log() { return toolkit::Logger::Get("communal_notes_card_manager"); }

LocalDateTime targetTime(const Note& note) { return convertDatetimeProtoToDateTime(note.understanding().targetdatetime()); }

Ref<liborrindale::ExecuteMachineQueryRequest> machineQuery(
    const std::string& intent, const std::vector<::knowledge_answers::intent_query::Argument>& arguments) {
  Ref<liborrindale::ExecuteMachineQueryRequest> request;
  *request.mutate()->mutable_clientinput() = protocol::ClientInputs::createIntentQuery(intent, arguments);
  return request;
}

}  // namespace

namespace internal {

// Gives timed and untimed notes one scale, so they can be mixed in a single sort. A note due in 10
// minutes and one due 10 minutes ago both give 10 minutes; a note without a target time that was
// updated 3 minutes ago gives 3 and comes before them.
std::chrono::microseconds getSortingReferenceValue(const Note& note, LocalDateTime now) {
  if (hasTargetDateTime(note)) {
    auto distance = std::chrono::duration_cast<std::chrono::microseconds>(targetTime(note) - now);
    return distance < distance.zero() ? -distance : distance;
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(
      now - localDateTimeFromMicros(note.metadata().lastupdatetimemicros()));
}

}  // namespace internal

void RecentKeys::insert(const std::string& key) {
  if (auto held = index_.find(key); held != index_.end()) {
    // Splicing relinks the node instead of copying it, so the iterator and the string view held in
    // the index stay valid.
    order_.splice(order_.end(), order_, held->second);
    return;
  }
  // Without this, a capacity of zero would reach front() on an empty list below.
  if (capacity_ == 0) return;
  if (order_.size() >= capacity_) {
    // The index entry goes first because its key is a view of the string in the list node; popping
    // the node first would leave the view dangling.
    index_.erase(order_.front());
    order_.pop_front();
  }
  order_.push_back(key);
  // The view must be of the string stored in the list, not of the argument, which may be gone
  // after the call.
  index_.emplace(order_.back(), std::prev(order_.end()));
}

void RecentKeys::erase(const std::string& key) {
  auto held = index_.find(key);
  if (held == index_.end()) return;
  // The iterator is copied out because erasing the index entry destroys it, and the entry must go
  // before the node its key views.
  const auto node = held->second;
  index_.erase(held);
  order_.erase(node);
}

std::shared_ptr<CommunalNotesCardManager> CommunalNotesCardManager::create(
    std::weak_ptr<CardManagerDispatcher> dispatcher, Services services, CardManagerEnv env) {
  // Construction and start are separate steps because weak_from_this() yields an empty pointer
  // until a shared_ptr owns the object, so start() cannot run in the constructor. The constructor
  // is private, which rules out make_shared here.
  std::shared_ptr<CommunalNotesCardManager> manager(
      new CommunalNotesCardManager(std::move(dispatcher), std::move(services), std::move(env)));
  manager->start();
  return manager;
}

CommunalNotesCardManager::CommunalNotesCardManager(std::weak_ptr<CardManagerDispatcher> dispatcher,
                                                   Services services, CardManagerEnv env)
    : dispatcher_(std::move(dispatcher)), services_(std::move(services)), env_(std::move(env)) {}

void CommunalNotesCardManager::start() {
  Log().info("Initializing CommunalNotesCardManager...");
  // The callbacks below capture this weak pointer, so neither the subscription nor a timer keeps
  // the manager alive; one that fires too late does nothing.
  std::weak_ptr<CommunalNotesCardManager> weak = weak_from_this();
  addDisposeCallback([weak] {
    if (auto self = weak.lock()) self->cancelPeriodicSync();
  });
  ferrane::OnMessage<home_view_state::HomeViewState> onState = [weak](const Ref<home_view_state::HomeViewState>& s) {
    if (auto self = weak.lock()) self->onHomeViewStateChange(*s);
    return toolkit::MakeFuture();
  };
  services_.homeViewState.subscribeToViewStateChannel(std::move(onState), lifecycleHost())
      .detach([](const toolkit::AsyncError& error) {
        Log().warning("Could not follow the home view state: " + error.text());
      });
  startTimer_ = toolkit::Timer::Run(toolkit::Seconds(5), [weak] {
    if (auto self = weak.lock()) self->startHomeTileUpdate().detach();
  });
}

void CommunalNotesCardManager::onHomeViewStateChange(const home_view_state::HomeViewState& state) {
  const auto previous = previousHomeViewState_;
  previousHomeViewState_ = state.state();
  // The first state reported only sets the starting point, since there is nothing yet to come back
  // from.
  if (!previous) return;
  // Back home from the ambient or low-light screen refreshes; back from an
  // activity does not.
  if (state.state() == home_view_state::HomeViewState::HOME && *previous != home_view_state::HomeViewState::ACTIVITY) {
    startHomeTileUpdate().detach();
  }
}

toolkit::Future<void> CommunalNotesCardManager::startHomeTileUpdate() {
  // The callers detach this future, so the coroutine itself has to hold the manager until the
  // query is done.
  auto self = shared_from_this();
  auto request = machineQuery(kHomeTileIntent, {});
  try {
    co_await services_.execution.executeMachineQuery(request);
  } catch (const ferrane::StatusException& e) {
    Log().warning(std::string("Failed to request home tile update: ") + e.message());
  }
}

void CommunalNotesCardManager::startModuleTimer() {
  std::weak_ptr<CommunalNotesCardManager> weak = weak_from_this();
  moduleTimer_ = toolkit::Timer::Periodic(toolkit::Seconds(60), [weak](toolkit::Timer&) {
    if (auto self = weak.lock()) self->updateModulesInNimbrel().detach();
  });
}

void CommunalNotesCardManager::startPeriodicSync() {
  // Clears timers left from an earlier start, so calling this twice restarts both intervals
  // instead of adding to them.
  cancelPeriodicSync();
  std::weak_ptr<CommunalNotesCardManager> weak = weak_from_this();
  homeTileTimer_ = toolkit::Timer::Periodic(toolkit::Seconds(30 * 60), [weak](toolkit::Timer&) {
    if (auto self = weak.lock()) self->startHomeTileUpdate().detach();
  });
  startModuleTimer();
}

void CommunalNotesCardManager::cancelPeriodicSync() {
  homeTileTimer_.cancel();
  moduleTimer_.cancel();
}

toolkit::Future<void> CommunalNotesCardManager::updateModule(productivity::CommunalNotesArgs args) {
  // Either the flag or the action is enough; the update is ignored only when both are missing.
  if (!args.updatehometile() && args.clientaction() != productivity::CommunalNotesArgs::UPDATEHOMETILE) {
    return toolkit::MakeFuture();
  }
  // The received list replaces the old one entirely, so an empty result set empties the tiles on
  // the refresh that follows.
  notes_.clear();
  for (const auto& result : args.notes().resultset().result()) notes_.push_back(result.note());
  for (const Note& note : notes_) {
    const auto& props = note.metadata().privatemetadata().communalprops();
    // The set holds two forms of key: the bare id for a plain dismissal and the id with its target
    // time for a resurfaced one. Keys are only added here, so a later update without the flags
    // does not bring back a note dismissed before.
    if (props.isdismissed()) dismissedNotes_.insert(note.metadata().id());
    if (props.isresurfaceddismissed()) dismissedNotes_.insert(getNoteIdWithTimeString(note, targetTime(note)));
  }
  return updateModulesInNimbrel();
}

toolkit::Future<std::vector<Note>> CommunalNotesCardManager::orderNoteList() {
  auto self = shared_from_this();
  const bool actionableOrdering = co_await env_.enableActionableOrdering();
  // Copied after the await, so it reflects any change made to the notes meanwhile. Sorting the
  // copy leaves the members' own order alone, which is also the tile order when the flag is off.
  std::vector<Note> ordered = notes_;
  if (actionableOrdering) {
    std::stable_sort(ordered.begin(), ordered.end(), [](const Note& a, const Note& b) {
      const LocalDateTime now = currentLocalDateTime();
      return internal::getSortingReferenceValue(a, now) < internal::getSortingReferenceValue(b, now);
    });
  }
  co_return ordered;
}

toolkit::Future<std::vector<HomeScreenModule>> CommunalNotesCardManager::generateHomeScreenModules() {
  auto self = shared_from_this();
  const std::vector<Note> ordered = co_await orderNoteList();
  std::vector<HomeScreenModule> modules;
  for (const Note& note : ordered) {
    // Checked inside the loop, so a dismissal that arrives during an await still hides the notes
    // not yet reached.
    if (dismissedNotes_.count(getNoteIdWithTimeContext(note)) != 0) continue;
    const bool actionableOrdering = co_await env_.enableActionableOrdering();
    // An unset callback counts as false; calling an empty std::function would throw.
    const bool actionableUi = env_.isActionableUi && env_.isActionableUi();
    if (auto module = convertNoteToHomeScreenModule(note, actionableOrdering, actionableUi)) {
      modules.push_back(std::move(*module));
    }
  }
  co_return modules;
}

// Needs both the tabbed home client and the tile actions handle to be set, as it dereferences them
// unchecked. The module refresh sees to both before calling.
toolkit::Future<void> CommunalNotesCardManager::sendModules(std::vector<HomeScreenModule> modules) {
  Ref<tabbed_home::SetCommunalNotesRequest> request;
  auto* model = request.mutate()->mutable_communalnotesmodel();
  for (auto& module : modules) *model->add_notemodules() = std::move(module);
  *request.mutate()->mutable_communalnotestileactionshandle() = **tileActionsHandle_;
  co_await services_.tabbedHome->setCommunalNotes(request);
}

toolkit::Future<void> CommunalNotesCardManager::sendConvStarter(std::vector<CommunalNotesSmallModule> modules) {
  Ref<tabbed_home::SetCommunalNotesSmallRequest> request;
  auto* model = request.mutate()->mutable_communalnotessmallmodel();
  for (auto& module : modules) *model->add_notemodulessmall() = std::move(module);
  *request.mutate()->mutable_communalnotestileactionshandle() = **tileActionsHandle_;
  co_await services_.tabbedHome->setCommunalNotesSmall(request);
}

toolkit::Future<void> CommunalNotesCardManager::updateModulesInNimbrel() {
  auto self = shared_from_this();
  // The handler is registered on the first refresh only, and later refreshes send the same handle.
  if (!tileActionsHandle_) {
    ferrane::AnyRef handle =
        services_.broker->registerInstance(tabbed_home::CommunalNotesTileActionsHandlerDescriptor::instance(), self);
    tileActionsHandle_ = handle.as<tabbed_home::CommunalNotesTileActionsHandlerHandle>();
  }
  std::vector<HomeScreenModule> modules = co_await generateHomeScreenModules();
  // Cut after ordering and filtering, so dismissed notes use up no places: of 130 visible notes
  // the first 100 stay.
  if (modules.size() > kMaxModules) modules.resize(kMaxModules);
  if (services_.tabbedHome) co_await sendModules(std::move(modules));
  co_await checkForTriggeringNotes();
  std::vector<CommunalNotesSmallModule> starter = createConvStarterModule(notes_);
  if (services_.tabbedHome) co_await sendConvStarter(std::move(starter));
}

bool CommunalNotesCardManager::isTriggering(const Note& note) const {
  // Only a family note is chimed and shown on the shared screen.
  if (!hasTargetDateTime(note)) return false;
  const LocalDateTime t = targetTime(note);
  if (triggeredKeys_.count(getNoteIdWithTimeString(note, t)) != 0) return false;
  const LocalDateTime now = runTimeClockLocalDateTime();
  // Both ends are excluded. For a target of 08:00:00 this holds from just after 07:59:00 to just
  // before 08:02:00, wide enough for a check every 60 seconds to fall inside it more than once.
  return now < t + minutes(2) && now > t - minutes(1);
}

toolkit::Future<void> CommunalNotesCardManager::checkForTriggeringNotes() {
  auto self = shared_from_this();
  // Searches in the order of the stored notes, not the sorted one. A second due note waits for a
  // later check, when the first one's key is already recorded.
  auto due = std::find_if(notes_.begin(), notes_.end(), [this](const Note& note) { return isTriggering(note); });
  if (due == notes_.end()) co_return;
  // Copied because the list may be replaced during the await, which would invalidate the iterator.
  const Note note = *due;
  const std::string key = getNoteIdWithTimeString(note, targetTime(note));
  // Recorded before the await, so that an overlapping check does not trigger
  // the same note twice.
  triggeredKeys_.insert(key);
  try {
    auto dispatcher = dispatcher_.lock();
    // Thrown inside the try, so a missing dispatcher also releases the key recorded above.
    if (!dispatcher) throw toolkit::StateError("The notes dispatcher is gone");
    co_await dispatcher->triggerNote(note, notes_proto::NoteDetailModel::STATE_VIEW);
  } catch (...) {
    // The next check tries again while the note's window is open.
    triggeredKeys_.erase(key);
    Log().warning("Could not show the due note " + ferrane::redact(note.metadata().id()));
    throw;
  }
}

toolkit::Future<void> CommunalNotesCardManager::addNoteToHomeScreen(Note note) {
  auto same = std::find_if(notes_.begin(), notes_.end(),
                           [&](const Note& n) { return n.metadata().id() == note.metadata().id(); });
  // Erased before the insert so that an edited note moves to the front instead of appearing twice.
  if (same != notes_.end()) notes_.erase(same);
  notes_.insert(notes_.begin(), std::move(note));
  return updateModulesInNimbrel();
}

toolkit::Future<void> CommunalNotesCardManager::removeNoteFromHomeScreen(Note note) {
  auto same = std::find_if(notes_.begin(), notes_.end(),
                           [&](const Note& n) { return n.metadata().id() == note.metadata().id(); });
  // An unknown id leaves the tiles as they are, so no refresh is sent.
  if (same == notes_.end()) return toolkit::MakeFuture();
  notes_.erase(same);
  return updateModulesInNimbrel();
}

toolkit::Future<void> CommunalNotesCardManager::onTap(ferrane::CalleeContext& context,
                                                      Ref<google::protobuf::StringValue> id) {
  auto dispatcher = dispatcher_.lock();
  // Reported as a failed future rather than a throw, so the caller meets the error where it awaits
  // the result. The delete and set-a-time actions do the same.
  if (!dispatcher) return toolkit::Future<void>::Failed(toolkit::StateError("The notes dispatcher is gone"));
  return dispatcher->onTileTap(context, notes_, id->value());
}

toolkit::Future<void> CommunalNotesCardManager::onTapDelete(ferrane::CalleeContext& context,
                                                            Ref<google::protobuf::StringValue> id) {
  auto dispatcher = dispatcher_.lock();
  if (!dispatcher) return toolkit::Future<void>::Failed(toolkit::StateError("The notes dispatcher is gone"));
  return dispatcher->onFooterTapDelete(context, notes_, id->value());
}

toolkit::Future<void> CommunalNotesCardManager::onTapSetATime(ferrane::CalleeContext& context,
                                                              Ref<google::protobuf::StringValue> id) {
  auto dispatcher = dispatcher_.lock();
  if (!dispatcher) return toolkit::Future<void>::Failed(toolkit::StateError("The notes dispatcher is gone"));
  return dispatcher->onFooterTapSetATime(context, notes_, id->value());
}

toolkit::Future<void> CommunalNotesCardManager::onDismiss(ferrane::CalleeContext&,
                                                          Ref<google::protobuf::StringValue> key) {
  auto self = shared_from_this();
  const std::string text = key->value();
  if (text.empty()) co_return;
  // Recorded before the refresh, which is what makes the tile disappear. The text must be in the
  // form the refresh looks up, or the note stays.
  dismissedNotes_.insert(text);
  // Stops the minutely tick from starting a second refresh beside this one; the restart below then
  // counts a full 60 seconds.
  moduleTimer_.cancel();
  co_await updateModulesInNimbrel();
  // The minutely refresh runs again, even after the periodic sync was cancelled.
  startModuleTimer();
  ::knowledge_answers::intent_query::Argument argument;
  argument.set_name("dismiss_item_key");
  // The service gets the key with a prefix: "n-1" is sent as "communal_notes_n-1", while the local
  // set keeps "n-1".
  argument.mutable_value()->mutable_simplevalue()->set_stringvalue("communal_notes_" + text);
  auto request = machineQuery(kDismissIntent, {argument});
  co_await services_.execution.executeMachineQuery(request);
}

}  // namespace dockui::features::notes::communal_notes
