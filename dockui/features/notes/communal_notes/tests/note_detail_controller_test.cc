// The note detail controller over a detail view proxy kept in memory, fakes of
// the card manager and of the host's execution service, on the virtual clock.
#include "dockui/features/notes/communal_notes/note_detail_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/presenter/utils/run_time_clock.h"
#include "knowledge_context.pb.h"
#include "dockui/features/notes/communal_notes/tests/notes_fakes.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::notes::communal_notes {
namespace {

using ::dockui::shell::testing::AgentsTest;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using testing::FakeDetailView;
using testing::FakeExecution;
using testing::FakeHomeScreen;
using testing::RecordingNavigator;
using DetailModel = notes_proto::NoteDetailModel;
using ListModel = notes_proto::NoteListModel;

// The execution fake is provided under the first name, while the client given to the controller is
// built on the broker of the second.
constexpr char kDetailHostAgent[] = "agent:host";
constexpr char kDetailNotesAgent[] = "agent:notes";

// A note whose target time is `ahead` from now (local time, whole minutes).
Note NoteDueIn(const std::string& visibility, std::chrono::minutes ahead) {
  // The target keeps hours and minutes but drops the seconds, so it can fall up to a minute short
  // of `ahead`: 29 minutes becomes something above 28 and at most 29.
  const std::time_t at = std::chrono::system_clock::to_time_t(presenter::runTimeClockNow() + ahead);
  std::tm local{};
  localtime_r(&at, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 are written as year 2024, month 1.
  // The visibility is pasted in without quotes and must therefore be an enum name such as
  // COMMUNAL. The entity mention starts out HIDDEN, so a test that finds it VISIBLE knows that the
  // value was changed on the way to the view.
  return ParseText<Note>(
      "metadata { id: \"n1\" privateMetadata { communalProps { visibility: " + visibility +
      " userName: \"Ana Secret\" owner: ACCOUNT_OWNER } } } content: \"feed the cat\" "
      "touchActions { editNote { clientInput { clientInputName: \"edit\" } } "
      "changeTime { clientInput { clientInputName: \"time\" } } deleteNote { clientInput { clientInputName: \"delete\" } } } "
      "understanding { targetDatetime { date { year: " + std::to_string(local.tm_year + 1900) +
      " month: " + std::to_string(local.tm_mon + 1) + " day: " + std::to_string(local.tm_mday) +
      " } timeOfDay { hour: " + std::to_string(local.tm_hour) + " minute: " + std::to_string(local.tm_min) + " } } } "
      "noteEntityMention { mentionProperties { spatialProperties { visibility: HIDDEN } } }");
}

// Holds the fakes that surround a controller. The execution, home screen and navigator fakes live
// for a whole test, so a test that makes several controllers has to clear their records between
// cases; the view is replaced on every make().
class NoteDetailControllerTest : public AgentsTest {
 protected:
  // The execution fake is provided before the notes agent's broker is created, and make() needs
  // that broker for its client.
  void SetUp() override {
    provide(kDetailHostAgent,
            ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceDescriptor::instance(),
            execution_);
    broker_ = agent(kDetailNotesAgent);
  }
  void TearDown() override { endAgents(); }

  // Builds a controller on a new view and returns it once its start-up work has run. A test must
  // read view_ after this call, since an earlier view is no longer the one held here.
  std::shared_ptr<NoteDetailControllerImpl> make(Note note, DetailModel::State state,
                                                 ListModel::ListType listType = ListModel::SINGLE,
                                                 bool dismissView = false,
                                                 std::optional<CommunalNotesArgs> args = std::nullopt,
                                                 std::optional<int> index = std::nullopt) {
    view_ = std::make_shared<FakeDetailView>();
    auto controller = std::make_shared<NoteDetailControllerImpl>(NoteDetailControllerInputs{
        .view = view_,
        .execution = ExecutionClient(broker_),
        .note = std::move(note),
        .state = state,
        .dispatcher = &navigator_,
        .listType = listType,
        .args = std::move(args),
        .cardManager = home_,
        .index = index,
        .isDismissView = dismissView,
    });
    // The tests read the model, the attributes and the home screen records straight after make(),
    // so pending work has to finish first.
    isolate_.runUntilIdle();
    return controller;
  }
  // Wraps a copy of the note with a fixed touch interaction id, which the delete test looks for in
  // the query that reaches the execution fake.
  Ref<notes_proto::NoteRequest> request(const Note& note) {
    Ref<notes_proto::NoteRequest> r;
    *r.mutate()->mutable_note() = note;
    r.mutate()->set_touchinteractionid("tap-9");
    return r;
  }

  ferrane::CalleeContext context_;
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakeHomeScreen> home_ = std::make_shared<FakeHomeScreen>();
  // Handed to the controller as a plain pointer, so it has to outlive the controllers a test
  // makes.
  RecordingNavigator navigator_;
  std::shared_ptr<::ferrane::BrokerImpl> broker_;
  std::shared_ptr<FakeDetailView> view_;
};

TEST_F(NoteDetailControllerTest, TheModelAndAttributesFollowWhyTheNoteIsShown) {
  const auto args = ParseText<CommunalNotesArgs>(
      "noteDetailTimeoutSeconds: 12 detailOverrideArgs { headingPlaceholder: \"Title\" titlePlaceholder: \"Text\" }");
  // The 12 seconds from the arguments apply to a note in the create state; the other two cases get
  // 60 although they are given the same arguments. Of the two created notes, the COMMUNAL one goes
  // to the home screen and the PRIVATE one does not.
  const struct {
    const char* name;
    DetailModel::State state;
    bool dismissView;
    const char* visibility;
    activities::activity::proto::ActivityMode mode;
    int timeout;
    bool addedToHome;
  } cases[] = {
      {"created family note", DetailModel::STATE_CREATE, false, "COMMUNAL", activities::activity::proto::TRANSIENT, 12, true},
      {"created private note", DetailModel::STATE_CREATE, false, "PRIVATE", activities::activity::proto::TRANSIENT, 12, false},
      {"picked from a list", DetailModel::STATE_CLIENT_INPUT, false, "COMMUNAL", activities::activity::proto::TRANSIENT, 60, false},
      {"its time came", DetailModel::STATE_VIEW, true, "COMMUNAL", activities::activity::proto::STICKY, 60, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the note added by the first case would still be counted in the second, which
    // expects none.
    home_->added.clear();
    make(NoteDueIn(c.visibility, std::chrono::hours(5)), c.state, ListModel::SINGLE, c.dismissView, args);
    auto m = view_->model();
    EXPECT_EQ(m->notestate(), c.state);
    // No index was passed to make(), and the model then reports 0.
    EXPECT_EQ(m->index(), 0);
    EXPECT_EQ(m->headingplaceholder(), "Title");
    EXPECT_EQ(m->contentplaceholder(), "Text");
    EXPECT_EQ(m->isdismissview(), c.dismissView);
    EXPECT_EQ(view_->attributes.mode(), c.mode);
    EXPECT_EQ(view_->attributes.timeout().seconds(), c.timeout);
    EXPECT_TRUE(view_->attributes.suggestionsenabled());
    // NoteDueIn wrote HIDDEN here, so this proves that the mention was made visible for the
    // display context.
    EXPECT_EQ(view_->attributes.pumicedisplaycontextparams().interactables(0).entitymention()
                  .mentionproperties().spatialproperties().visibility(),
              ::attentional_entities::SpatialProperties::VISIBLE);
    EXPECT_EQ(home_->added.size(), c.addedToHome ? 1u : 0u);
  }
}

TEST_F(NoteDetailControllerTest, TheDisplayContextCarriesTheMetadataAndTheLogOnlyTheRedactedId) {
  // The capture has to start before make(), because the expected message is logged while the
  // controller starts.
  toolkit::ScopedLogCapture log;
  make(NoteDueIn("COMMUNAL", std::chrono::hours(5)), DetailModel::STATE_CLIENT_INPUT, ListModel::SINGLE, false,
       std::nullopt, 4);
  const auto& result = view_->attributes.display().detailspage().result();
  EXPECT_EQ(result.type(), ::knowledge_context::Result::NOTES_AND_LISTS_RESULT);
  EXPECT_EQ(result.GetExtension(::orrindale::api::core_types::productivity::notesAndListsResultData).id(), "n1");
  bool logged = false;
  // The user name is searched for in the records of every logger, while the expected message must
  // come from the controller's own.
  for (const auto& r : log.records()) {
    EXPECT_EQ(r.message.find("Ana Secret"), std::string::npos) << r.message;
    logged = logged || (r.loggerName == kNoteDetailControllerLogger &&
                        r.message == "updateDisplayContext(): note [REDACTED], index 4");
  }
  EXPECT_TRUE(logged);
}

TEST_F(NoteDetailControllerTest, ADeleteClosesTheViewAndRemovesTheNoteFromItsList) {
  // The list type picks the navigation: a tabbed list gets the note id alone, a single list also
  // the index, so index 2 gives "list 2 n1". In the create state there is no navigation, even with
  // a tabbed list type.
  const struct {
    const char* name;
    DetailModel::State state;
    ListModel::ListType listType;
    std::vector<std::string> navigation;
  } cases[] = {
      {"tabbed list", DetailModel::STATE_CLIENT_INPUT, ListModel::TABBED, {"tabbed n1"}},
      {"single list", DetailModel::STATE_VIEW, ListModel::SINGLE, {"list 2 n1"}},
      {"note being created", DetailModel::STATE_CREATE, ListModel::TABBED, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    navigator_.calls.clear();
    home_->removed.clear();
    execution_->userQueries.clear();
    Note note = NoteDueIn("COMMUNAL", std::chrono::hours(5));
    auto controller = make(note, c.state, c.listType, false, std::nullopt, 2);
    toolkit::RunUntilComplete(controller->deleteNote(context_, request(note)));
    // Lets work that outlasts the returned future finish before the records are read.
    isolate_.runUntilIdle();
    EXPECT_TRUE(view_->isDisposalStarted());
    EXPECT_EQ(home_->removed, std::vector<std::string>{"n1"});
    EXPECT_EQ(navigator_.calls, c.navigation);
    // An assertion rather than an expectation, since the lines below index into the vector.
    ASSERT_EQ(execution_->userQueries.size(), 1u);
    EXPECT_EQ(execution_->userQueries[0].clientinput().clientinputname(), "delete");
    EXPECT_EQ(execution_->userQueries[0].touchinteractionid(), "tap-9");
    EXPECT_TRUE(execution_->userQueries[0].triggerparams().prefernotts());
  }
}

TEST_F(NoteDetailControllerTest, ADismissalInTheHalfHourBeforeTheTimeUsesTheTimedKey) {
  // One time on each side of the half hour: 29 minutes ahead must give the timed key, 120 minutes
  // the other one.
  const struct {
    std::chrono::minutes ahead;
    bool timed;
  } cases[] = {{std::chrono::minutes(29), true}, {std::chrono::minutes(120), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ahead.count());
    home_->dismissed.clear();
    Note note = NoteDueIn("COMMUNAL", c.ahead);
    auto controller = make(note, DetailModel::STATE_VIEW, ListModel::SINGLE, true);
    toolkit::RunUntilComplete(controller->dismissNote(context_, Ref<Note>(note)));
    ASSERT_EQ(home_->dismissed.size(), 1u);
    // rfind with position 0 matches at the start of the string alone, so this tests for the prefix
    // "n1_" and leaves the rest of the key open.
    EXPECT_EQ(home_->dismissed[0].rfind("n1_", 0) == 0, c.timed) << home_->dismissed[0];
    // The loop is not run again after dismissNote completes, so the view must already be fully
    // disposed by then.
    EXPECT_TRUE(view_->isDisposed());
  }
}

TEST_F(NoteDetailControllerTest, TheEditQueryIsAwaitedAndItsFailureReachesThePage) {
  Note note = NoteDueIn("COMMUNAL", std::chrono::hours(5));
  auto controller = make(note, DetailModel::STATE_CLIENT_INPUT);
  // The first edit succeeds and is recorded as query 0; the failure set next applies to the two
  // calls after it.
  toolkit::RunUntilComplete(controller->editNote(context_, request(note)));
  execution_->failUserQueries(toolkit::StateError("the voice runtime is busy"));
  // Both futures are kept and the loop is run by hand, so that the error can be inspected on the
  // future instead of being raised here.
  auto edit = controller->editNote(context_, request(note));
  auto change = controller->changeNoteTime(context_, request(note));
  isolate_.runUntilIdle();
  EXPECT_TRUE(edit.hasError());
  // The change-time query is not awaited: its failure is only logged.
  EXPECT_TRUE(change.hasValue());
  // Failed queries are recorded too: 0 is the edit that succeeded, 1 the edit that failed and 2
  // the time change.
  ASSERT_EQ(execution_->userQueries.size(), 3u);
  EXPECT_EQ(execution_->userQueries[0].clientinput().clientinputname(), "edit");
  EXPECT_EQ(execution_->userQueries[2].clientinput().clientinputname(), "time");
}

TEST_F(NoteDetailControllerTest, AnUpdateInPlaceShowsTheNewNoteAndHandsEvenAPrivateOneToTheHomeScreen) {
  auto controller = make(NoteDueIn("COMMUNAL", std::chrono::hours(5)), DetailModel::STATE_CREATE,
                         ListModel::SINGLE, false, ParseText<CommunalNotesArgs>("noteDetailTimeoutSeconds: 12"));
  // Creating the COMMUNAL note has already added "n1" once; clearing it leaves just what the
  // update adds.
  home_->added.clear();
  auto args = ParseText<CommunalNotesArgs>(
      "noteDetailTimeoutSeconds: 20 detailOverrideArgs { headingPlaceholder: \"H\" } "
      "note { note { metadata { id: \"n1\" privateMetadata { communalProps { visibility: PRIVATE } } } "
      "content: \"feed the dog\" } }");
  // The update changes the content, the heading placeholder and the timeout, from 12 to 20
  // seconds, on the view that is already shown; the state stays STATE_CREATE.
  toolkit::RunUntilComplete(controller->updateNoteInModel(args));
  EXPECT_EQ(view_->model()->note().content(), "feed the dog");
  EXPECT_EQ(view_->model()->headingplaceholder(), "H");
  EXPECT_EQ(view_->model()->notestate(), DetailModel::STATE_CREATE);
  EXPECT_EQ(view_->attributes.timeout().seconds(), 20);
  // The note is now PRIVATE, which would keep it off the home screen when created, yet the update
  // passes it on.
  EXPECT_EQ(home_->added, std::vector<std::string>{"n1"});
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
