// The notes dispatcher over the real activity agent: a feature agent with its
// own views service, fakes of the card manager and of the host's execution and
// speech services.
#include "dockui/features/notes/communal_notes/dispatcher.h"
#include "dockui/features/notes/communal_notes/communal_notes_module.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/activities/activity/testing/recording_activity_manager.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/notes/communal_notes/util.h"
#include "dockui/protocol/invoke_handler.h"
#include "dockui/features/notes/communal_notes/tests/notes_fakes.h"
#include "platform/properties/properties.h"
#include "testing/systest/temp_dir.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::notes::communal_notes {
namespace {

namespace activity = ::dockui::activities::activity;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using testing::FakeExecution;
using testing::FakeHomeScreen;
using testing::FakeTts;
using DetailModel = notes_proto::NoteDetailModel;
using ListModel = notes_proto::NoteListModel;

// The agents find each other by these names, so a service must be provided under the same name its
// clients resolve.
constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kNotesAgent[] = "agent:orrindale.ferrane.tidelantern.features.communal_notes.communal_notes";
constexpr char kHostAgent[] = "agent:host";

// Two family notes; the second has a delete and a change-time action.
constexpr char kTwoNotes[] = R"pb(
  resultSet {
    result { note { metadata { id: "n1" privateMetadata { communalProps { visibility: COMMUNAL } } } content: "milk" } }
    result {
      note {
        metadata { id: "n2" privateMetadata { communalProps { visibility: COMMUNAL } } }
        content: "bread"
        touchActions {
          deleteNote { clientInput { clientInputName: "delete n2" } }
          changeTime { clientInput { clientInputName: "time n2" } }
        }
      }
    }
  })pb";

// Runs a real dispatcher on its own feature agent against the real activity manager that the base
// fixture starts. Tests enter through invoke() or the dispatcher's own methods, then read the
// controllers it holds, the number of open activities and what the fakes recorded.
class DispatcherTest : public activity::testing::ActivityAgentsTest {
 protected:
  void SetUp() override {
    // The switch is reset here and again in TearDown(), so that a test neither starts with a
    // changed value nor leaves one behind.
    activity::testing::resetTimeoutSwitch();
    startActivityManager(kActivityAgent);
    auto broker = agent(kActivityAgent);
    provide(kHostAgent, liborrindale_::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide(kHostAgent, liborrindale_::TtsServiceDescriptor::instance(), tts_);
    provide(kHostAgent,
            ::orrindale::ferrane::tidelantern::system::services::home_view_state::HomeViewStateServiceDescriptor::instance(),
            std::make_shared<testing::FakeHomeViewState>());
    feature_ = agent(kNotesAgent);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    // The views service goes into the activity proxy, so it must exist before the dispatcher is
    // made.
    dispatcher_ = makeDispatcher(activity::ActivityManagerClientModule::provideActivityManagerProxy(
        feature_, activity::proto::ActivityManagerServiceClient(feature_), views_));
  }
  // Builds a dispatcher around the given activity proxy; a test can pass a recording one. The
  // factory at the end ignores its parts and hands out home_, so what the dispatcher asks of the
  // card manager lands in that fake.
  std::shared_ptr<Dispatcher> makeDispatcher(std::shared_ptr<activity::ActivityManagerProxy> activities) {
    return Dispatcher::create(DispatcherParts{.broker = feature_,
                                              .activityManager = std::move(activities),
                                              .execution = ExecutionClient(feature_),
                                              .tabbedHome = std::nullopt,
                                              .experiments = nullptr,
                                              .tts = liborrindale_::TtsServiceClient(feature_),
                                              .homeViewState = HomeViewStateClient(feature_)},
                              [this](CardManagerParts) { return home_; });
  }
  void TearDown() override {
    // The activity manager goes before the agents end, since its disposal runs on the isolate they
    // share.
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  using HomeViewStateClient = ::orrindale::ferrane::tidelantern::system::services::home_view_state::HomeViewStateServiceClient;
  // C++ allows no namespace alias inside a class, so a struct with type aliases gives the long
  // names a short prefix.
  struct liborrindale_ {
    using OrrindaleExecutionServiceDescriptor =
        ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceDescriptor;
    using TtsServiceDescriptor = ::orrindale::ferrane::tidelantern::system::services::liborrindale::TtsServiceDescriptor;
    using TtsServiceClient = ::orrindale::ferrane::tidelantern::system::services::liborrindale::TtsServiceClient;
  };

  // Builds the payload as it arrives from outside: the type name beside the serialized message,
  // which the dispatcher has to parse again.
  static ::orrindale::api::Protobuf Pack(const CommunalNotesArgs& args) {
    ::orrindale::api::Protobuf packed;
    packed.set_protobuftype("orrindale.api.core_types.productivity.CommunalNotesArgs");
    packed.set_protobufdata(args.SerializeAsString());
    return packed;
  }
  // Calls the dispatcher directly, past the invoke handler, so an error would stay in the returned
  // future.
  toolkit::Future<Ref<::orrindale::api::ClientOpResult>> invoke(const std::string& text) {
    return dispatcher_->invoke(Pack(ParseText<CommunalNotesArgs>(text)), ClientOpContext());
  }
  int activityCount() {
    return toolkit::RunUntilComplete(activity::proto::InternalActivityManagerServiceClient(feature_).getActivityCount())
        ->value();
  }
  // The discard is only started here. Running until idle lets it finish together with the
  // dispatcher's reaction to it, so the caller can check the result at once.
  void discardAll() {
    activity::proto::InternalActivityManagerServiceClient(feature_).discardAllActivities().detach();
    isolate_.runUntilIdle();
  }

  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  // Stands in the place of the card manager and counts the starts and cancels of the periodic sync
  // and the notes added, removed and passed on.
  std::shared_ptr<FakeHomeScreen> home_ = std::make_shared<FakeHomeScreen>();
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakeTts> tts_ = std::make_shared<FakeTts>();
  std::shared_ptr<Dispatcher> dispatcher_;
};

// Activity after activity opened and discarded: the dispatcher keeps none of
// the listeners it gave them.
TEST_F(DispatcherTest, TheListenerOfADiscardedActivityGoesWithIt) {
  auto watching = std::make_shared<activity::testing::RecordingActivityManager>(feature_, views_);
  // Replaces the dispatcher from SetUp() with one whose activities are recorded as they are made.
  dispatcher_ = makeDispatcher(watching);
  for (int i = 0; i < 5; ++i) {
    // This action comes without a note, so it opens an activity and pushes no view. That is enough
    // for the dispatcher to attach its listener.
    toolkit::RunUntilComplete(invoke("clientAction: HIDESTICKYTOGGLE"));
    discardAll();
  }
  ASSERT_EQ(watching->made.size(), 5u);
  for (const auto& made : watching->made) {
    ASSERT_EQ(made->lifecycleListeners().size(), 1u);
    // The activity keeps a weak pointer, so an expired one proves that nothing else, the
    // dispatcher included, still owns the listener.
    EXPECT_TRUE(made->lifecycleListeners()[0].expired());
  }
}

// The view an invocation puts into its activity. The route test reads it from which of the two
// controllers the dispatcher holds.
enum class Pushed { kNothing, kList, kDetail };

// One row of the route table: the message in text form and the state expected afterwards. Rows
// name only what differs from the defaults, and designated initializers must follow the order of
// the fields.
struct InvokeCase {
  const char* name;
  std::string args;
  int activities;  // open afterwards
  Pushed pushed;
  ListModel::State listState = ListModel::STATE_UNKNOWN;
  DetailModel::State detailState = DetailModel::STATE_UNKNOWN;
  // Empty means that the invocation stored no version at all, which differs from a stored DEFAULT.
  std::optional<CommunalNotesArgs::UiVersion> uiVersion = std::nullopt;
  std::optional<ListModel::ListType> listType = std::nullopt;
  bool createNoteElement = false;
  int tileUpdates = 0;
  // Counts actual starts, while periodicSync below is the wish the dispatcher remembers. The two
  // differ when an activity opens: the wish is kept and the start waits until the activity is
  // discarded.
  int syncStarts = 0;
  bool periodicSync = false;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
  // raw bytes.
  friend void PrintTo(const InvokeCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<InvokeCase> InvokeCases() {
  const std::string notes = kTwoNotes;
  // The tab inside the result set is what turns the list type from SINGLE into TABBED.
  const std::string tabs = R"pb(resultSet { result { note { metadata { id: "n1" } } } communalTab { label: "Family" noteId: "n1" } })pb";
  // The client action UPDATEHOMETILE ends before the version, list type and create-note element
  // are stored, while the updateHomeTile flag with another action stores them first. With a list,
  // a note id found in it leads to the detail view and an unknown one falls back to the list.
  // Removing a note with no detail view opens nothing.
  const std::vector<InvokeCase> cases = {
      {.name = "home tile update with the sync wish",
       .args = "clientAction: UPDATEHOMETILE uiVersion: ACTIONABLE_STICKY_V1 shouldStartPeriodicSync: true notes {" +
               notes + "}",
       .activities = 0, .pushed = Pushed::kNothing, .tileUpdates = 1, .syncStarts = 1, .periodicSync = true},
      {.name = "home tile update without the field",
       .args = "clientAction: UPDATEHOMETILE notes {" + notes + "}",
       .activities = 0, .pushed = Pushed::kNothing, .tileUpdates = 1},
      {.name = "updateHomeTile with another action stores the env first",
       .args = "updateHomeTile: true uiVersion: ACTIONABLE_STICKY_V1 shouldStartPeriodicSync: false notes {" + notes + "}",
       .activities = 0, .pushed = Pushed::kNothing, .uiVersion = CommunalNotesArgs::ACTIONABLE_STICKY_V1,
       .listType = ListModel::SINGLE, .createNoteElement = true, .tileUpdates = 1},
      {.name = "a list without tabs",
       .args = "notes {" + notes + "}",
       .activities = 1, .pushed = Pushed::kList, .listState = ListModel::STATE_LIST,
       .uiVersion = CommunalNotesArgs::DEFAULT, .listType = ListModel::SINGLE, .createNoteElement = true},
      {.name = "a tabbed list in delete mode",
       .args = "clientAction: SHOWDELETEMODE notes {" + tabs + "}",
       .activities = 1, .pushed = Pushed::kList, .listState = ListModel::STATE_DELETE,
       .uiVersion = CommunalNotesArgs::DEFAULT, .listType = ListModel::TABBED, .createNoteElement = true},
      {.name = "a list with a note id that is in it",
       .args = "notes {" + notes + " noteId: \"n2\" }",
       .activities = 1, .pushed = Pushed::kDetail, .detailState = DetailModel::STATE_CLIENT_INPUT,
       .uiVersion = CommunalNotesArgs::DEFAULT, .listType = ListModel::SINGLE, .createNoteElement = true},
      {.name = "a list with a note id that is not in it",
       .args = "notes {" + notes + " noteId: \"gone\" }",
       .activities = 1, .pushed = Pushed::kList, .listState = ListModel::STATE_LIST,
       .uiVersion = CommunalNotesArgs::DEFAULT, .listType = ListModel::SINGLE, .createNoteElement = true},
      {.name = "a note being created",
       .args = R"pb(clientAction: UPDATENOTE shouldStartPeriodicSync: true noteDetailTimeoutSeconds: 30
                     note { note { metadata { id: "n9" } } })pb",
       .activities = 1, .pushed = Pushed::kDetail, .detailState = DetailModel::STATE_CREATE,
       .uiVersion = CommunalNotesArgs::DEFAULT, .listType = ListModel::UNKNOWN, .createNoteElement = true,
       .periodicSync = true},
      {.name = "remove without a detail view",
       .args = R"pb(clientAction: REMOVENOTE)pb",
       .activities = 0, .pushed = Pushed::kNothing, .uiVersion = CommunalNotesArgs::DEFAULT,
       .listType = ListModel::UNKNOWN, .createNoteElement = true},
      {.name = "neither note nor notes",
       .args = R"pb(clientAction: HIDESTICKYTOGGLE)pb",
       .activities = 1, .pushed = Pushed::kNothing, .uiVersion = CommunalNotesArgs::DEFAULT,
       .listType = ListModel::UNKNOWN, .createNoteElement = true},
  };
  return cases;
}

// Adds the table row to the fixture, so each row gets a dispatcher and fakes of its own and the
// counts start from zero.
class DispatcherRouteTest : public DispatcherTest, public ::testing::WithParamInterface<InvokeCase> {};

TEST_P(DispatcherRouteTest, AnInvocationTakesItsRouteAndAnswersTheDefaultResult) {
  const InvokeCase& c = GetParam();
  {
    auto result = toolkit::RunUntilComplete(invoke(c.args));
    EXPECT_FALSE(result->has_responsecode());
    EXPECT_EQ(activityCount(), c.activities);
    // Each route stops the periodic sync once, also the ones that only update the tiles and may
    // start it again.
    EXPECT_EQ(home_->cancelled, 1);
    EXPECT_EQ(static_cast<int>(home_->updates.size()), c.tileUpdates);
    EXPECT_EQ(home_->started, c.syncStarts);
    // The remembered wish is checked apart from the starts above: a note being created has the
    // wish set and no start yet.
    EXPECT_EQ(dispatcher_->env().shouldStartPeriodicSync, c.periodicSync);
    EXPECT_EQ(dispatcher_->uiVersion(), c.uiVersion);
    EXPECT_EQ(dispatcher_->listType(), c.listType);
    EXPECT_EQ(dispatcher_->createNoteElement().has_value(), c.createNoteElement);
    // Comparing both pointers with the expected view also shows that the other controller was not
    // made.
    EXPECT_EQ(dispatcher_->listController() != nullptr, c.pushed == Pushed::kList);
    EXPECT_EQ(dispatcher_->detailController() != nullptr, c.pushed == Pushed::kDetail);
    if (c.pushed == Pushed::kList) {
      auto model = dispatcher_->listController()->view()->model();
      EXPECT_EQ(model->viewstate(), c.listState);
      // Rows that push a list have all stored the create-note element, so the button must be
      // there. The tile tap test covers a list without it.
      EXPECT_TRUE(model->has_createfamilynotebutton());
    }
    if (c.pushed == Pushed::kDetail) {
      EXPECT_EQ(dispatcher_->detailController()->view()->model()->notestate(), c.detailState);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Routes, DispatcherRouteTest, ::testing::ValuesIn(InvokeCases()),
                         [](const ::testing::TestParamInfo<InvokeCase>& info) {
                           std::string name;
                           // Test names may hold only letters, digits and underscores, so "a list
                           // without tabs" becomes a_list_without_tabs. Two rows whose names
                           // differ only in other characters would clash.
                           for (const char* p = info.param.name; *p != 0; ++p) name += std::isalnum(*p) ? *p : '_';
                           return name;
                         });

TEST_F(DispatcherTest, APayloadThatIsNotNotesArgsFailsThroughTheInvokeHandlerAndChangesNothing) {
  toolkit::ScopedLogCapture log;
  protocol::InvokeHandler handler(dispatcher_);
  // The payload goes through the real handler here and not through invoke(), because the test is
  // about what the handler does with the dispatcher's error: it logs it and fails the answer.
  Ref<protocol::liborrindale::AppletInvokeRequest> request;
  // These bytes do not parse as a protobuf message, so the dispatcher stops at the payload.
  request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobufdata("\xff\xff\xff");
  ferrane::CalleeContext context;
  auto answer = handler.onAppletInvokeReceived(context, request);
  isolate_.runUntilIdle();
  ASSERT_TRUE(answer.hasError());
  bool shouted = false;
  for (const auto& record : log.records()) {
    // Level and text are compared exactly, so the spelling has to match what the handler logs.
    shouted = shouted || (record.level == toolkit::Level::kShout &&
                          record.message == "While dipatching AppletInvoke encountered error: ArgumentError: "
                                            "The payload is not a CommunalNotesArgs message");
  }
  EXPECT_TRUE(shouted);
  // Parsing comes before any effect: the sync is still running, no version or element is stored
  // and no activity is open.
  EXPECT_EQ(home_->cancelled, 0);
  EXPECT_FALSE(dispatcher_->uiVersion().has_value());
  EXPECT_FALSE(dispatcher_->createNoteElement().has_value());
  EXPECT_EQ(activityCount(), 0);
}

TEST_F(DispatcherTest, ANoteWhileADetailViewLivesReplacesItsNoteInPlace) {
  // The note id is in the list, so this opens the detail view of n2 and not the list.
  toolkit::RunUntilComplete(invoke(std::string("notes {") + kTwoNotes + " noteId: \"n2\" }"));
  auto detail = dispatcher_->detailController();
  ASSERT_NE(detail, nullptr);
  const int before = activityCount();

  toolkit::RunUntilComplete(invoke(R"pb(note { note { metadata { id: "n2" } content: "rye bread" } })pb"));
  // The same controller shows the new note; the new activity stays empty.
  EXPECT_EQ(dispatcher_->detailController(), detail);
  // The new content is read through the old controller's view, which shows that the model was
  // changed and no second view was made.
  EXPECT_EQ(detail->view()->model()->note().content(), "rye bread");
  EXPECT_EQ(activityCount(), before + 1);
  // The changed note also goes to the home screen, so its tile follows the detail view.
  EXPECT_EQ(home_->added, std::vector<std::string>{"n2"});
}

// "Delete it" by voice removes the note its detail view showed, also when
// that view has closed on its own (its time-out) while the list's activity
// stays; a second removal reaches the same note again, and the id-based list
// update makes it harmless.
TEST_F(DispatcherTest, RemoveNoteReachesTheDetailViewsNoteEvenAfterTheViewClosed) {
  for (bool closedFirst : {false, true}) {
    SCOPED_TRACE(closedFirst ? "after the detail view closed" : "while the detail view shows");
    // Both passes use the same fake, so the removal recorded by the first must not count in the
    // second.
    home_->removed.clear();
    // A detail view opened from the list, in the list's activity.
    toolkit::RunUntilComplete(invoke(std::string("notes {") + kTwoNotes + "}"));
    auto list = dispatcher_->listController();
    ferrane::CalleeContext context;
    Ref<google::protobuf::Int32Value> first;
    // The list reports a tap by position, and position 0 is n1.
    first.mutate()->set_value(0);
    toolkit::RunUntilComplete(list->onTap(context, first));
    auto detail = dispatcher_->detailController();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->view()->model()->note().metadata().id(), "n1");
    if (closedFirst) {
      // Disposing the view stands for its time-out. The assertions after it make sure the pass
      // tests the intended state: the controller is ending, yet the dispatcher still holds it.
      toolkit::RunUntilComplete(detail->view()->dispose());
      isolate_.runUntilIdle();
      ASSERT_TRUE(detail->isDisposalStarted());
      ASSERT_EQ(dispatcher_->detailController(), detail);
    }

    toolkit::RunUntilComplete(invoke("clientAction: REMOVENOTE"));
    isolate_.runUntilIdle();
    EXPECT_TRUE(detail->isDisposalStarted());
    EXPECT_EQ(home_->removed, std::vector<std::string>{"n1"});
    // Removal by voice only updates the home screen and sends no query of its own.
    EXPECT_TRUE(execution_->userQueries.empty());

    ASSERT_EQ(dispatcher_->detailController(), detail);
    toolkit::RunUntilComplete(invoke("clientAction: REMOVENOTE"));
    isolate_.runUntilIdle();
    // The controller is still held, so the second removal names the same note again.
    EXPECT_EQ(home_->removed, (std::vector<std::string>{"n1", "n1"}));
    // Ends the list's activity, so the next pass opens a new list and a new detail view.
    discardAll();
  }
}

TEST_F(DispatcherTest, ADiscardedActivityForgetsTheControllersAndRestartsTheSyncWhenWished) {
  toolkit::RunUntilComplete(invoke(std::string("shouldStartPeriodicSync: true notes {") + kTwoNotes + "}"));
  ASSERT_NE(dispatcher_->listController(), nullptr);
  discardAll();
  EXPECT_EQ(dispatcher_->listController(), nullptr);
  // The wish came with the invocation, and the start follows only now that the activity is gone.
  EXPECT_EQ(home_->started, 1);

  toolkit::RunUntilComplete(invoke(std::string("shouldStartPeriodicSync: false notes {") + kTwoNotes + "}"));
  discardAll();
  // The count stays at 1 because the second invocation took the wish back.
  EXPECT_EQ(home_->started, 1);
  // Absent, the field leaves the wish as it was.
  toolkit::RunUntilComplete(invoke(std::string("notes {") + kTwoNotes + "}"));
  discardAll();
  EXPECT_EQ(home_->started, 1);
}

// Unlike its namesake in the card manager test, this note has an author and a target date without
// a time of day, and no update time.
Note FamilyNote(const std::string& id) {
  return ParseText<Note>("metadata { id: \"" + id +
                         "\" privateMetadata { communalProps { visibility: COMMUNAL userName: \"Ana\" } } } "
                         "content: \"water the plants\" "
                         "understanding { targetDatetime { date { year: 2026 month: 12 day: 15 } } }");
}

TEST_F(DispatcherTest, ADueNoteChimesThenShowsStickyWithADismissButton) {
  platform::properties::Set(kNotesStaticContentHostProperty, "");
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(dispatcher_->triggerNote(FamilyNote("due"), DetailModel::STATE_VIEW));
  ASSERT_EQ(tts_->requests.size(), 1u);
  EXPECT_EQ(tts_->requests[0].text(),
            "<speak><audio src=\"https://static.example.test/orrindale/verticals/family/notes/note_earcon.wav\">"
            "</audio></speak>");
  // The sync is stopped while the note shows, as it is for an invocation.
  EXPECT_EQ(home_->cancelled, 1);
  auto detail = dispatcher_->detailController();
  ASSERT_NE(detail, nullptr);
  // Only a triggered note asks for the dismiss button; the state itself is the one passed to
  // triggerNote().
  EXPECT_TRUE(detail->view()->model()->isdismissview());
  EXPECT_EQ(detail->view()->model()->notestate(), DetailModel::STATE_VIEW);
  EXPECT_EQ(detail->view()->activityViewState().value()->attributes().mode(), activity::proto::STICKY);
}

TEST_F(DispatcherTest, ADueNoteIsShownEvenWhenTheChimeFails) {
  // The fake now fails the chime's request, which must neither end triggerNote() with an error nor
  // keep the note from showing.
  tts_->fail(toolkit::StateError("no speaker"));
  auto shown = dispatcher_->triggerNote(FamilyNote("due"), DetailModel::STATE_VIEW);
  toolkit::RunUntilComplete(shown);
  EXPECT_FALSE(shown.hasError());
  ASSERT_NE(dispatcher_->detailController(), nullptr);
  EXPECT_TRUE(dispatcher_->detailController()->view()->model()->isdismissview());
}

TEST(ChimeSsml, IsWellFormedAndNamesTheEarconEvenWithMarkupInTheHost) {
  const struct {
    std::string url;
    std::string src;
  } cases[] = {
      {"https://static.example.test/orrindale/verticals/family/notes/note_earcon.wav",
       "https://static.example.test/orrindale/verticals/family/notes/note_earcon.wav"},
      {"https://a\"b&c<d>/e.wav", "https://a&quot;b&amp;c&lt;d&gt;/e.wav"},
  };
  const systest::TempDir dir("chime_ssml");
  for (const auto& c : cases) {
    // The address becomes an attribute value, so quotes, ampersands and angle brackets in it must
    // be escaped. A bare quote would end the attribute early.
    const std::string ssml = internal::ChimeSsml(c.url);
    EXPECT_NE(ssml.find("src=\"" + c.src + "\""), std::string::npos) << ssml;
    const std::string path = dir.file("chime.ssml");
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before xmllint reads it. The second case overwrites the file of the first.
    std::ofstream(path) << ssml;
    // Zero means that the command ran and the parser accepted the text, so xmllint must be
    // installed where the test runs.
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0) << ssml;
  }
}

TEST_F(DispatcherTest, ATileTapOpensTheTabbedActionableListOrTheNote) {
  ferrane::CalleeContext context;
  std::vector<Note> notes = {FamilyNote("a"), FamilyNote("b")};
  // No note has this id, so the tap falls back to the whole list. It brings its own settings, the
  // actionable version and the tabbed type, instead of using stored ones.
  toolkit::RunUntilComplete(dispatcher_->onTileTap(context, notes, "gone"));
  EXPECT_EQ(dispatcher_->uiVersion(), CommunalNotesArgs::ACTIONABLE_STICKY_V1);
  EXPECT_EQ(dispatcher_->listType(), ListModel::TABBED);
  ASSERT_NE(dispatcher_->listController(), nullptr);
  auto model = dispatcher_->listController()->view()->model();
  // No invocation came yet: no create-note button.
  EXPECT_FALSE(model->has_createfamilynotebutton());
  EXPECT_TRUE(model->isactionableuienabled());
  // The tile list is limited to family notes, and both notes passed in are of that kind.
  EXPECT_EQ(model->showonly(), CommunalNotesArgs::COMMUNAL);
  EXPECT_EQ(model->notes().result_size(), 2);

  // With an id that is in the list the same call opens that note's detail view.
  toolkit::RunUntilComplete(dispatcher_->onTileTap(context, notes, "b"));
  ASSERT_NE(dispatcher_->detailController(), nullptr);
  EXPECT_EQ(dispatcher_->detailController()->view()->model()->note().metadata().id(), "b");
  EXPECT_EQ(dispatcher_->detailController()->view()->model()->notestate(), DetailModel::STATE_CLIENT_INPUT);
  // Each tap stops the periodic sync once, whichever view it opens.
  EXPECT_EQ(home_->cancelled, 2);
}

TEST_F(DispatcherTest, FooterButtonsSendTheNotesQueryWithoutOpeningAnActivity) {
  ferrane::CalleeContext context;
  auto notes = ParseText<CommunalNotesArgs>(std::string("notes {") + kTwoNotes + "}");
  std::vector<Note> list;
  for (const auto& r : notes.notes().resultset().result()) list.push_back(r.note());

  // An unknown id sends nothing and removes nothing, as the counts below show: one removal and two
  // queries for three taps.
  toolkit::RunUntilComplete(dispatcher_->onFooterTapDelete(context, list, "gone"));
  toolkit::RunUntilComplete(dispatcher_->onFooterTapDelete(context, list, "n2"));
  // Setting a time sends the note's own change-time query and leaves the note on the home screen,
  // so only the delete shows up in removed.
  toolkit::RunUntilComplete(dispatcher_->onFooterTapSetATime(context, list, "n2"));
  isolate_.runUntilIdle();
  EXPECT_EQ(home_->removed, std::vector<std::string>{"n2"});
  ASSERT_EQ(execution_->userQueries.size(), 2u);
  EXPECT_EQ(execution_->userQueries[0].clientinput().clientinputname(), "delete n2");
  EXPECT_EQ(execution_->userQueries[1].clientinput().clientinputname(), "time n2");
  // Both queries are marked as touch input that prefers no spoken answer, and neither has an
  // interaction id.
  for (const auto& query : execution_->userQueries) {
    EXPECT_EQ(query.triggerparams().triggertype(), ::orrindale::api::params::TriggerParams::TOUCH);
    EXPECT_TRUE(query.triggerparams().prefernotts());
    EXPECT_FALSE(query.has_touchinteractionid());
  }
  EXPECT_EQ(activityCount(), 0);
}

TEST_F(DispatcherTest, TheAgentRegistersItsAppletAndAnInvocationThroughItOpensTheNotes) {
  namespace lib = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
  auto applets = std::make_shared<testing::FakeAppletDispatcher>();
  // The module needs two services more than the fixture provides: one to register the applet with
  // and one for the experiments.
  provide(kHostAgent, lib::AppletInvokeDispatcherServiceDescriptor::instance(), applets);
  provide(kHostAgent,
          ::orrindale::ferrane::tidelantern::system::services::experiments::RilkExperimentsServiceDescriptor::instance(),
          std::make_shared<testing::FakeExperiments>());
  // The module builds its own dispatcher here. Neither dispatcher_ nor home_ is passed to it, so
  // this test checks registrations and activities only.
  auto callback = CommunalNotesModule::initAgent(
      feature_, ExecutionClient(feature_), lib::AppletInvokeDispatcherServiceClient(feature_),
      activity::proto::ActivityManagerServiceClient(feature_),
      ::orrindale::ferrane::tidelantern::system::services::experiments::RilkExperimentsServiceClient(feature_),
      HomeViewStateClient(feature_), std::nullopt, liborrindale_::TtsServiceClient(feature_), views_);
  ferrane::CalleeContext context;
  // The applet is registered during init(), so the registration can be read only after it has
  // completed.
  toolkit::RunUntilComplete(callback->init(context));
  ASSERT_EQ(applets->registrations.size(), 1u);
  EXPECT_EQ(applets->registrations[0].appletname(), "communal_notes");
  EXPECT_FALSE(applets->registrations[0].has_appletversion());

  // Takes the handler from the registered handle, as the host does, so the invocation crosses the
  // agents and reaches the module's dispatcher through the invoke handler.
  auto handler = lib::AppletInvokeHandlerClient::fromHandle(feature_, Ref(applets->registrations[0].handle()));
  Ref<lib::AppletInvokeRequest> request;
  *request.mutate()->mutable_args()->mutable_appletdatapayload() =
      Pack(ParseText<CommunalNotesArgs>(std::string("notes {") + kTwoNotes + "}"));
  auto result = toolkit::RunUntilComplete(handler.onAppletInvokeReceived(request));
  EXPECT_FALSE(result->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
  // The agent is disposed first and its activity discarded after it, both before TearDown() ends
  // the activity manager.
  toolkit::RunUntilComplete(callback->dispose(context));
  discardAll();
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
