// The card manager between fakes of the tabbed home, the execution service and
// the home view state, on the virtual clock (which starts at 2024-01-01 00:00
// UTC; the zone is UTC).
#include "dockui/features/notes/communal_notes/card_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dockui/features/notes/communal_notes/tests/card_manager_fakes.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "orrindale/api/client_input.pb.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::notes::communal_notes {
namespace {

using ferrane::Ref;
using Props = ::orrindale::api::core_types::productivity::CommunalNoteProperties;
using Args = ::orrindale::api::core_types::productivity::CommunalNotesArgs;
using HomeState = home_view_state::HomeViewState;
using testing::FakeDispatcher;
using testing::FakeExecution;
using testing::FakeHomeViewState;
using testing::FakeTabbedHome;

// Wall time in microseconds since the Unix epoch at which the virtual clock starts. Note times are
// built relative to it, so they do not depend on the day the tests run.
constexpr int64_t kStartMicros = toolkit::VirtualClock::kDefaultWallOrigin;

// A family note last updated `updatedSecondsAgo` before the start, due
// `targetSeconds` after the start (to the minute) when given.
Note FamilyNote(const std::string& id, int64_t updatedSecondsAgo = 0, std::optional<int64_t> targetSeconds = {}) {
  Note note;
  note.mutable_metadata()->set_id(id);
  // Seconds become microseconds here: an argument of 60 puts the update 60,000,000 microseconds
  // before the start.
  note.mutable_metadata()->set_lastupdatetimemicros(kStartMicros - updatedSecondsAgo * 1000000);
  note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_visibility(Props::COMMUNAL);
  note.set_content("note " + id);
  if (targetSeconds) {
    // The epoch origin is cut to whole seconds before the offset is added. A negative offset gives
    // a target already past at the start: -7200 is 22:00 on the evening before.
    const std::time_t at = kStartMicros / 1000000 + *targetSeconds;
    std::tm tm{};
    gmtime_r(&at, &tm);
    auto* dt = note.mutable_understanding()->mutable_targetdatetime();
    // std::tm counts years from 1900 and months from 0, while the note's date has the calendar
    // year and months from 1, so 124 and 0 become 2024 and 1.
    dt->mutable_date()->set_year(tm.tm_year + 1900);
    dt->mutable_date()->set_month(tm.tm_mon + 1);
    dt->mutable_date()->set_day(tm.tm_mday);
    dt->mutable_timeofday()->set_hour(tm.tm_hour);
    // Seconds are not carried over, so a target that is not a multiple of 60 moves back to its
    // minute: 90 gives 00:01. Tests that check exact offsets use whole minutes.
    dt->mutable_timeofday()->set_minute(tm.tm_min);
  }
  return note;
}

// Wraps the notes as an update of the home tiles. The client action is what makes updateModule()
// take them: the hundred-tiles test clears it and the same kind of message then changes nothing.
Args TileArgs(const std::vector<Note>& notes) {
  Args args;
  args.set_clientaction(Args::UPDATEHOMETILE);
  for (const Note& note : notes) *args.mutable_notes()->mutable_resultset()->add_result()->mutable_note() = note;
  return args;
}

// The intent of a machine query, as protoc reads it.
std::string IntentOf(const std::string& requestBytes) {
  ::dockui::protocol::testing::ProtocTool protoc;
  // The intent is nested three deep: the request holds a parameter map, the entry's bytes are an
  // IntentInput, and that one's bytes are a FunctionCall. The outer and inner layers go through
  // protoc, which gives the tests a readable text to compare.
  const std::string request = protoc.decode(
      "orrindale.ferrane.tidelantern.system.services.liborrindale.ExecuteMachineQueryRequest", requestBytes,
      {"orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.proto"});
  EXPECT_NE(request.find("clientInputName: \"orrn_input.INTENT\""), std::string::npos) << request;
  liborrindale::ExecuteMachineQueryRequest parsed;
  EXPECT_TRUE(parsed.ParseFromString(requestBytes));
  const auto& params = parsed.clientinput().params();
  auto packed = params.find("intent_input");
  // Without the parameter the result is an empty text, which fails the caller's comparison instead
  // of dereferencing the end iterator.
  if (packed == params.end()) return "";
  ::orrindale::api::client_input::IntentInput intent;
  EXPECT_TRUE(intent.ParseFromString(packed->second.protobufdata()));
  return protoc.decode("knowledge_answers.intent_query.FunctionCall", intent.intent(),
                       {"knowledge_answers/intent_query.proto"});
}

const char kHomeTileIntentText[] = "name: \"update_communal_notes_home_tile\"\n";

class CardManagerTest : public shell::testing::AgentsTest {
 protected:
  // Target dates are plain calendar fields without a zone, so the process runs in UTC to make them
  // agree with gmtime_r() in FamilyNote(). tzset() makes the C library take up the changed
  // variable.
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }

  void SetUp() override {
    // Each fake is served under an agent of its own, and start() builds the manager's clients on
    // the broker of agent:notes, so calls pass through the services and not straight into the
    // fakes.
    provide("agent:execution", liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide("agent:home", tabbed_home::TabbedHomeServiceDescriptor::instance(), home_);
    provide("agent:home_view", home_view_state::HomeViewStateServiceDescriptor::instance(), homeView_);
  }

  void TearDown() override {
    // The manager is disposed while the agents still exist, and only then dropped. Tests that
    // start several managers dispose and reset each one themselves, which is why the pointer may
    // be null here.
    if (manager_) toolkit::RunUntilComplete(manager_->dispose());
    manager_.reset();
    endAgents();
  }

  // Creates the manager on the services given in SetUp() and lets its first work settle. This
  // takes no virtual time: the first request still comes exactly 5 s later. Without the tabbed
  // home the manager gets an empty optional in place of a client.
  void start(bool withTabbedHome = true) {
    auto broker = agent("agent:notes");
    CommunalNotesCardManager::Services services{
        broker, liborrindale::OrrindaleExecutionServiceClient(broker),
        home_view_state::HomeViewStateServiceClient(broker),
        withTabbedHome ? std::optional(tabbed_home::TabbedHomeServiceClient(broker)) : std::nullopt};
    // The ordering callback captures the fixture and reads the flag at each call, so a test can
    // switch the ordering on between two refreshes of the same manager.
    CardManagerEnv env{[this] { return toolkit::MakeFuture(actionableOrdering_); }, [] { return false; }};
    manager_ = CommunalNotesCardManager::create(dispatcher_, std::move(services), std::move(env));
    isolate_.runUntilIdle();
  }

  // Drives the future to its end and expects success. An ASSERT in a helper leaves only the
  // helper, so the calling test goes on after a failure reported here.
  template <class T>
  void run(toolkit::Future<T> future) {
    toolkit::RunUntilComplete(future);
    ASSERT_FALSE(future.hasError()) << future.error().text();
  }

  void advanceSeconds(int64_t seconds) { isolate_.advance(toolkit::Seconds(seconds)); }

  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakeTabbedHome> home_ = std::make_shared<FakeTabbedHome>();
  std::shared_ptr<FakeHomeViewState> homeView_ = std::make_shared<FakeHomeViewState>();
  std::shared_ptr<FakeDispatcher> dispatcher_ = std::make_shared<FakeDispatcher>();
  bool actionableOrdering_ = false;
  std::shared_ptr<CommunalNotesCardManager> manager_;
};

TEST_F(CardManagerTest, OneRefreshRequestFiveSecondsAfterStart) {
  for (bool periodicSync : {false, true}) {
    SCOPED_TRACE(periodicSync ? "with the periodic sync" : "without the periodic sync");
    // The execution fake outlives both passes, so the request of the first pass must go before the
    // second one counts.
    execution_->machineQueries.clear();
    start();
    if (periodicSync) manager_->startPeriodicSync();
    // The two steps pin the delay from both sides: nothing at 4999 ms, one request at 5000 ms.
    isolate_.advance(toolkit::Milliseconds(4999));
    EXPECT_TRUE(execution_->machineQueries.empty());
    isolate_.advance(toolkit::Milliseconds(1));
    ASSERT_EQ(execution_->machineQueries.size(), 1u);
    EXPECT_EQ(IntentOf(execution_->machineQueries[0].SerializeAsString()), kHomeTileIntentText);
    advanceSeconds(120);  // module refreshes send no query
    EXPECT_EQ(execution_->machineQueries.size(), 1u);
    // The manager of this pass must end before the next start(), or its timers could still add
    // requests to the shared fake.
    run(manager_->dispose());
    manager_.reset();
  }
}

TEST_F(CardManagerTest, TheHalfHourlyRequestAndAFailedRequestOnlyWarn) {
  start();
  manager_->startPeriodicSync();
  // The failure is set before the clock moves, so both the request at 5 s and the one at 30 min
  // meet it. Neither may surface as an uncaught error.
  execution_->failMachineQueries(ferrane::StatusException::FromStatusCode(util::task::Code::UNAVAILABLE, "runtime gone"));
  advanceSeconds(30 * 60);
  EXPECT_EQ(execution_->machineQueries.size(), 2u);  // at 5 s and at 30 min
  EXPECT_TRUE(uncaught_.empty());
  // The fake still fails here, yet the future of a direct call must complete without an error.
  run(manager_->startHomeTileUpdate());
}

TEST_F(CardManagerTest, AtMostTheFirstHundredTilesGoInOrderWithTheHandle) {
  start();
  std::vector<Note> notes;
  for (int i = 0; i < 150; ++i) notes.push_back(FamilyNote("n" + std::to_string(i), 60));
  run(manager_->updateModule(TileArgs(notes)));
  ASSERT_EQ(home_->notes.size(), 1u);
  std::vector<std::string> expected;
  for (int i = 0; i < 100; ++i) expected.push_back("n" + std::to_string(i));
  EXPECT_EQ(home_->lastIds(), expected);
  ASSERT_EQ(home_->small.size(), 1u);
  // The small request goes out even when it has no tile in it. The newest note is one minute old,
  // so there is no conversation starter.
  EXPECT_EQ(home_->small[0].communalnotessmallmodel().notemodulessmall_size(), 0);
  // The limit of 100 applies to what is sent; the manager goes on holding all 150 notes.
  EXPECT_EQ(manager_->notes().size(), 150u);

  // The handle reaches this card manager's tile actions.
  const auto& handle = home_->notes[0].communalnotestileactionshandle();
  EXPECT_TRUE(home_->small[0].communalnotestileactionshandle().SerializeAsString() == handle.SerializeAsString());
  // Builds a client from the handle on the home's own agent, as the receiver of the request would,
  // so the taps below travel back to the manager as service calls.
  auto actions = tabbed_home::CommunalNotesTileActionsHandlerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
      agent("agent:home"), handle.internalhandledontinspect());
  Ref<google::protobuf::StringValue> id;
  id.mutate()->set_value("n7");
  run(actions.onTap(id));
  run(actions.onTapDelete(id));
  run(actions.onTapSetATime(id));
  // The dispatcher gets the full list of 150 notes and not the 100 that were sent as tiles.
  EXPECT_EQ(dispatcher_->calls,
            (std::vector<std::string>{"tap n7 of 150", "delete n7 of 150", "set a time n7 of 150"}));

  // An update that is not for the tiles changes nothing.
  Args other = TileArgs({FamilyNote("x")});
  other.clear_clientaction();
  run(manager_->updateModule(other));
  EXPECT_EQ(home_->notes.size(), 1u);
  EXPECT_EQ(manager_->notes().size(), 150u);
}

TEST_F(CardManagerTest, ActionableOrderingSortsByNearnessElseReceivedOrderHolds) {
  // Updated 10 h ago; due in 5 h; updated 1 h ago; due 2 h ago.
  const std::vector<Note> notes = {FamilyNote("old", 10 * 3600), FamilyNote("soon", 7200, 5 * 3600),
                                   FamilyNote("recent", 3600), FamilyNote("late", 7200, -2 * 3600)};
  start();
  // With the ordering off, the timed notes are left out and the other two keep the order in which
  // they came, although "recent" is the newer one.
  run(manager_->updateModule(TileArgs(notes)));
  EXPECT_EQ(home_->lastIds(), (std::vector<std::string>{"old", "recent"}));  // both timed ones outside their windows

  actionableOrdering_ = true;
  run(manager_->updateModulesInNimbrel());
  // The distance to now counts in both directions: "recent" is 1 h away, "late" 2 h, "soon" 5 h
  // and "old" 10 h. The timed notes are shown here too. No new notes were passed in, so this also
  // shows that the order is worked out at each refresh.
  EXPECT_EQ(home_->lastIds(), (std::vector<std::string>{"recent", "late", "soon", "old"}));
}

TEST_F(CardManagerTest, ADismissedIdShowsAgainHalfAnHourBeforeItsTarget) {
  start();
  manager_->startPeriodicSync();
  // The target is 01:00, so the window in which the dismissed note comes back opens at 00:30.
  run(manager_->updateModule(TileArgs({FamilyNote("n1", 0, 3600)})));
  EXPECT_EQ(home_->lastIds(), std::vector<std::string>{"n1"});

  Ref<google::protobuf::StringValue> key;
  key.mutate()->set_value("n1");
  ferrane::CalleeContext context;
  run(manager_->onDismiss(context, key));
  EXPECT_TRUE(home_->lastIds().empty());
  // The clock has not moved since the start, so the refresh request due at 5 s is not among the
  // queries and the dismissal is the first one. Its argument is the note's id with the prefix
  // "communal_notes_".
  ASSERT_EQ(execution_->machineQueries.size(), 1u);
  EXPECT_EQ(IntentOf(execution_->machineQueries[0].SerializeAsString()),
            "name: \"ActionRequiredDismiss\"\nargument {\n  name: \"dismiss_item_key\"\n  value {\n"
            "    simpleValue {\n      stringValue: \"communal_notes_n1\"\n    }\n  }\n}\n");

  advanceSeconds(29 * 60);  // 00:29, before the window (the first refresh request came at 5 s)
  EXPECT_TRUE(home_->lastIds().empty());
  // No call is made between the two checks. The tile returns through the minute refresh of the
  // periodic sync, which is why the test starts it at the top.
  advanceSeconds(2 * 60);  // 00:31
  EXPECT_EQ(home_->lastIds(), std::vector<std::string>{"n1"});

  // Dismissed again under its timed key, it stays hidden for the window.
  key.mutate()->set_value(getNoteIdWithTimeString(FamilyNote("n1", 0, 3600), LocalDateTime(std::chrono::microseconds(
                                                                                   kStartMicros + 3600000000LL))));
  // The plain id hides the note only until its window opens, while the key with the target time in
  // it (01:00) hides it inside the window. Five minutes later, at 00:36, the refreshes have still
  // not brought it back.
  run(manager_->onDismiss(context, key));
  advanceSeconds(5 * 60);
  EXPECT_TRUE(home_->lastIds().empty());

  // A note sent as dismissed gets no tile.
  Note dismissed = FamilyNote("n2");
  dismissed.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_isdismissed(true);
  run(manager_->updateModule(TileArgs({dismissed})));
  EXPECT_TRUE(home_->lastIds().empty());
  // A dismissal that arrives as a flag on the note is remembered as well, here under the plain id
  // because the note has no target time.
  EXPECT_EQ(manager_->dismissedNotes().count("n2"), 1u);
}

// Far-future target times of one note (past 2116, where the system clock's
// nanoseconds reach half way, and past 2262, where they end) are dismissed
// under keys of their own.
TEST_F(CardManagerTest, FarFutureTargetTimesOfOneNoteAreDismissedApart) {
  start();
  const int64_t startSeconds = kStartMicros / 1000000;
  std::set<std::string> expected;
  for (int64_t at : {4638902400LL, 4670438400LL, 10413792000LL}) {  // 2117, 2118 and 2300-01-01 00:00 UTC
    // FamilyNote() adds the offset to the start again, so the target is exactly the given epoch
    // second.
    Note note = FamilyNote("n", 0, at - startSeconds);
    // This flag has the dismissal remembered under the key with the target time and not under the
    // plain id.
    note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_isresurfaceddismissed(true);
    run(manager_->updateModule(TileArgs({note})));
    // The key ends in the target in milliseconds since the epoch, for example n_4638902400000 for
    // 2117. An overflow on the way would give a different number or let two targets share one key.
    expected.insert("n_" + std::to_string(at * 1000));
  }
  EXPECT_EQ(manager_->dismissedNotes().keys(), expected);
}

// A display docked for years: the dismissals it remembers stay bounded, the
// oldest forgotten first, and a dismissal sent again counts as new.
TEST_F(CardManagerTest, RememberedDismissalsStayBoundedAndTheOldestGoFirst) {
  start();
  constexpr size_t kCap = CommunalNotesCardManager::kMaxRememberedKeys;
  auto dismissed = [](size_t i) {
    Note note = FamilyNote("n" + std::to_string(i));
    note.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_isdismissed(true);
    return note;
  };
  std::vector<Note> notes;
  // The ids run from n0 to n(kCap + 99), in order of arrival. With room for kCap keys the first
  // hundred, n0 to n99, are pushed out and n100 is the oldest left.
  for (size_t i = 0; i < kCap + 100; ++i) notes.push_back(dismissed(i));
  run(manager_->updateModule(TileArgs(notes)));
  EXPECT_EQ(manager_->dismissedNotes().size(), kCap);
  EXPECT_EQ(manager_->dismissedNotes().count("n99"), 0u);
  EXPECT_EQ(manager_->dismissedNotes().count("n100"), 1u);
  EXPECT_EQ(manager_->dismissedNotes().count("n" + std::to_string(kCap + 99)), 1u);
  // n100, the oldest now, is sent as dismissed again before one more dismissal.
  run(manager_->updateModule(TileArgs({dismissed(100)})));
  ferrane::CalleeContext context;
  Ref<google::protobuf::StringValue> key;
  key.mutate()->set_value("latest");
  run(manager_->onDismiss(context, key));
  EXPECT_EQ(manager_->dismissedNotes().size(), kCap);
  EXPECT_EQ(manager_->dismissedNotes().count("n100"), 1u);
  EXPECT_EQ(manager_->dismissedNotes().count("n101"), 0u);
  EXPECT_EQ(manager_->dismissedNotes().count("latest"), 1u);
}

// Thousands of notes that came due, one per refresh: the keys kept to trigger
// each once stay bounded; the latest still triggers only once.
TEST_F(CardManagerTest, RememberedTriggersStayBounded) {
  start();
  // The clock stands at 00:00:30 and the notes are due at 00:01, so each one is 30 s ahead of its
  // target and inside the trigger window when it arrives.
  advanceSeconds(30);
  constexpr size_t kCap = CommunalNotesCardManager::kMaxRememberedKeys;
  for (size_t i = 0; i < kCap + 50; ++i) run(manager_->updateModule(TileArgs({FamilyNote("due" + std::to_string(i), 0, 60)})));
  EXPECT_EQ(dispatcher_->triggered.size(), kCap + 50);
  EXPECT_EQ(manager_->triggeredKeys().size(), kCap);
  // The manager now holds only the last note of the loop, whose key is among the newest and so
  // still remembered. The count must therefore stay as it was.
  run(manager_->checkForTriggeringNotes());
  EXPECT_EQ(dispatcher_->triggered.size(), kCap + 50);
}

TEST_F(CardManagerTest, DismissalRestartsTheMinuteRefreshEvenWithoutThePeriodicSync) {
  start();
  manager_->startPeriodicSync();
  manager_->cancelPeriodicSync();
  EXPECT_FALSE(manager_->isPeriodicSyncRunning());
  run(manager_->updateModule(TileArgs({FamilyNote("a"), FamilyNote("b")})));
  // Later counts are taken relative to this one, so the test does not depend on how many requests
  // the setup needed.
  const size_t sent = home_->notes.size();

  ferrane::CalleeContext context;
  Ref<google::protobuf::StringValue> empty;
  // A key without text neither sends a request nor restarts the refresh.
  run(manager_->onDismiss(context, empty));  // ignored
  EXPECT_EQ(home_->notes.size(), sent);
  EXPECT_FALSE(manager_->isPeriodicSyncRunning());

  Ref<google::protobuf::StringValue> key;
  key.mutate()->set_value("a");
  run(manager_->onDismiss(context, key));
  // One request goes out with the dismissal itself, then one for each full minute, although the
  // sync was cancelled before.
  EXPECT_EQ(home_->notes.size(), sent + 1);
  EXPECT_EQ(home_->lastIds(), std::vector<std::string>{"b"});
  advanceSeconds(60);
  EXPECT_EQ(home_->notes.size(), sent + 2);
  advanceSeconds(60);
  EXPECT_EQ(home_->notes.size(), sent + 3);
}

TEST_F(CardManagerTest, ADueNoteTriggersOnceInsideItsWindow) {
  // A check at the note's target time plus `offset`.
  struct Case {
    // Seconds from the target to the check, negative before it. The pairs show that both ends of
    // the window are open: -59 and 119 trigger, -60 and 120 do not.
    int64_t offsetSeconds;
    bool triggers;
  } cases[] = {{-30, true}, {-59, true}, {-60, false}, {90, true}, {119, true}, {120, false}};
  start();
  int64_t target = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offsetSeconds);
    // Targets lie ten minutes apart so that the clock only ever moves forward, from 120 s after
    // one target at the latest to 60 s before the next at the earliest. They are whole minutes, so
    // FamilyNote() loses nothing.
    target += 600;
    const std::string id = "due" + std::to_string(target);
    const Note note = FamilyNote(id, 0, target);
    // advance() takes a step and not a point in time, so the time already passed is subtracted.
    // For the first case the check falls at 600 - 30 = 570 s.
    isolate_.advance(toolkit::Seconds(target + c.offsetSeconds) - isolate_.now());
    dispatcher_->triggered.clear();
    run(manager_->updateModule(TileArgs({note})));
    EXPECT_EQ(dispatcher_->triggered, c.triggers ? std::vector<std::string>{id} : std::vector<std::string>{});
    // Once per target time: not at the next check, nor after a re-send.
    run(manager_->checkForTriggeringNotes());
    run(manager_->updateModule(TileArgs({note})));
    EXPECT_EQ(dispatcher_->triggered.size(), c.triggers ? 1u : 0u);
  }

  // A new target time triggers again.
  dispatcher_->triggered.clear();
  // The last case left the clock at 3600 + 120 = 3720 s. Rounded down to the minute this is still
  // 3720, so the same id gets a target of right now, and the key remembered for the old target
  // does not hold it back.
  const int64_t now = isolate_.now().count() / 1000000;
  run(manager_->updateModule(TileArgs({FamilyNote("due" + std::to_string(target), 0, now / 60 * 60)})));
  EXPECT_EQ(dispatcher_->triggered, std::vector<std::string>{"due" + std::to_string(target)});
}

TEST_F(CardManagerTest, OnlyTheFirstDueFamilyNoteTriggers) {
  start();
  Note personal = FamilyNote("personal", 0, 60);
  personal.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_visibility(Props::PRIVATE);
  Note dismissed = FamilyNote("dismissed", 0, 60);
  dismissed.mutable_metadata()->mutable_privatemetadata()->mutable_communalprops()->set_isdismissed(true);
  const Note second = FamilyNote("second", 0, 60);
  // All three notes are due at 00:01 and the clock stands at 00:00:30, so time alone would let
  // each of them trigger.
  advanceSeconds(30);
  // A personal note is never chimed on the shared screen; a dismissed tile still triggers.
  run(manager_->updateModule(TileArgs({personal, dismissed, second})));
  EXPECT_EQ(dispatcher_->triggered, std::vector<std::string>{"dismissed"});
  EXPECT_EQ(dispatcher_->states, std::vector{notes_proto::NoteDetailModel::STATE_VIEW});
  // One check triggers at most one note. "dismissed" is remembered by now, so this check moves on
  // to "second", and the one after finds nothing left.
  run(manager_->updateModulesInNimbrel());
  EXPECT_EQ(dispatcher_->triggered, (std::vector<std::string>{"dismissed", "second"}));
  run(manager_->updateModulesInNimbrel());
  EXPECT_EQ(dispatcher_->triggered.size(), 2u);
}

TEST_F(CardManagerTest, AFailedTriggerIsRetriedAtTheNextCheck) {
  start();
  advanceSeconds(30);
  dispatcher_->failTrigger = true;
  // run() expects success, so the failing refresh is held in a variable and driven by hand. Its
  // error comes out of RunUntilComplete() as an exception.
  auto refresh = manager_->updateModule(TileArgs({FamilyNote("n", 0, 60)}));
  EXPECT_THROW(toolkit::RunUntilComplete(refresh), toolkit::StateError);
  // The key is kept only once the trigger has succeeded. If it were kept before, the failed note
  // would not be tried again.
  EXPECT_TRUE(manager_->triggeredKeys().empty());
  EXPECT_EQ(home_->small.size(), 0u);  // the refresh ended before the starter tile

  dispatcher_->failTrigger = false;
  run(manager_->checkForTriggeringNotes());
  EXPECT_EQ(dispatcher_->triggered, (std::vector<std::string>{"n", "n"}));
  EXPECT_EQ(manager_->triggeredKeys().size(), 1u);
}

TEST_F(CardManagerTest, ReturningHomeRefreshesExceptFromAnActivity) {
  struct Case {
    const char* name;
    std::vector<HomeState::State> states;
    // Refresh requests expected after the whole sequence of states, without the one that follows
    // each start.
    size_t requests;
  } cases[] = {
      {"first notification only remembered", {HomeState::HOME}, 0},
      {"ambient to home", {HomeState::AMBIENT, HomeState::HOME}, 1},
      {"low light to home", {HomeState::LOWLIGHT, HomeState::HOME}, 1},
      {"activity to home", {HomeState::ACTIVITY, HomeState::HOME}, 0},
      {"home again", {HomeState::HOME, HomeState::HOME}, 1},
      {"home to ambient", {HomeState::HOME, HomeState::AMBIENT}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh publisher for each case keeps the last state of the case before from reaching the
    // new manager as its first notification.
    homeView_->value = ferrane::ValuePublisher<HomeState>::Create();
    start();
    // Six seconds let the request at 5 s go out, and clearing the list then leaves only those
    // caused by a change of state.
    advanceSeconds(6);
    execution_->machineQueries.clear();
    int page = 0;
    for (HomeState::State state : c.states) {
      Ref<HomeState> value;
      value.mutate()->set_state(state);
      // A different page makes a repeated state a new value of the channel.
      value.mutate()->set_homepagetype(static_cast<home_view_state::PageMetadata::PageType>(++page));
      toolkit::RunUntilComplete(homeView_->value->setValue(value));
      // Each state is delivered before the next is set, so the manager sees both and can compare
      // them.
      isolate_.runUntilIdle();
    }
    EXPECT_EQ(execution_->machineQueries.size(), c.requests);
    run(manager_->dispose());
    manager_.reset();
  }
}

TEST_F(CardManagerTest, EditsOfTheHomeScreenNotes) {
  start();
  run(manager_->updateModule(TileArgs({FamilyNote("a"), FamilyNote("b")})));
  const size_t sent = home_->notes.size();
  // An unknown id leaves the list unchanged, and an unchanged list is not sent again.
  run(manager_->removeNoteFromHomeScreen(FamilyNote("missing")));
  EXPECT_EQ(home_->notes.size(), sent);  // nothing sent

  Note changed = FamilyNote("b");
  changed.set_content("changed");
  // The id is already held, so the note takes the place of the old one and moves to the front: a,
  // b becomes b, a and not b, a, b.
  run(manager_->addNoteToHomeScreen(changed));
  EXPECT_EQ(home_->lastIds(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(manager_->notes()[0].content(), "changed");
  run(manager_->removeNoteFromHomeScreen(FamilyNote("a")));
  EXPECT_EQ(home_->lastIds(), std::vector<std::string>{"b"});
}

TEST_F(CardManagerTest, WithoutTheTabbedHomeNothingIsSentButTriggersRun) {
  start(/*withTabbedHome=*/false);
  advanceSeconds(30);
  // A note six days old would bring the conversation starter if there were a tabbed home, and its
  // target at 00:01 is 30 s away, so the one message covers both kinds of tile and the trigger.
  run(manager_->updateModule(TileArgs({FamilyNote("n", 6 * 24 * 3600, 60)})));
  EXPECT_TRUE(home_->notes.empty());
  EXPECT_TRUE(home_->small.empty());
  EXPECT_EQ(dispatcher_->triggered, std::vector<std::string>{"n"});
}

TEST_F(CardManagerTest, TheConversationStarterFollowsTheNewestNote) {
  start();
  run(manager_->updateModule(TileArgs({FamilyNote("old", 6 * 24 * 3600)})));
  ASSERT_EQ(home_->small.back().communalnotessmallmodel().notemodulessmall_size(), 1);
  EXPECT_EQ(home_->small.back().communalnotessmallmodel().notemodulessmall(0).id(), "communal_notes_small");
  // The old note is still held, but the newest is now one minute old. The small request is sent
  // again with no module, which takes the starter away.
  run(manager_->addNoteToHomeScreen(FamilyNote("new", 60)));
  EXPECT_EQ(home_->small.back().communalnotessmallmodel().notemodulessmall_size(), 0);
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
