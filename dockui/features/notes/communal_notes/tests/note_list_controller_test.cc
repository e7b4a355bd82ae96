// The note list controller over a list view proxy kept in memory, a fake of
// the view's commands and of the host's execution service, on the virtual clock.
#include "dockui/features/notes/communal_notes/note_list_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/features/notes/communal_notes/tests/notes_fakes.h"
#include "orrindale/api/client_input.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::notes::communal_notes {
namespace {

using ::dockui::shell::testing::AgentsTest;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using testing::FakeExecution;
using testing::FakeHomeScreen;
using testing::FakeListCommands;
using testing::FakeListView;
using testing::RecordingNavigator;
using ListModel = notes_proto::NoteListModel;

// Both fakes are provided on the host agent, and the controller talks to them through the notes
// agent's broker, so a query or toast command in these tests crosses from one agent to the other.
constexpr char kHostAgent[] = "agent:host";
constexpr char kNotesAgent[] = "agent:notes";

// Only note a carries touch actions, so the tests that need a delete or add-time query take
// result(0). The tabs split the notes: a is in tab 0, b and c are in tab 1. Each encodedId is
// "enc-" plus the id, the same form batch() builds.
constexpr char kNotes[] = R"pb(
  result { note { metadata { id: "a" encodedId: "enc-a" } touchActions { deleteNote { clientInput { clientInputName: "delete a" } } changeTime { clientInput { clientInputName: "time a" } } } } }
  result { note { metadata { id: "b" encodedId: "enc-b" } } }
  result { note { metadata { id: "c" encodedId: "enc-c" } } }
  communalTab { label: "Mine" noteId: "a" }
  communalTab { label: "Family" noteId: "b" noteId: "c" })pb";

// Each make() builds a fresh view and controller, while the execution, command, home and navigator
// fakes live as long as the test. What they record therefore adds up over several make() calls,
// and a loop over cases must clear whatever it counts.
class NoteListControllerTest : public AgentsTest {
 protected:
  void SetUp() override {
    provide(kHostAgent,
            ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceDescriptor::instance(),
            execution_);
    provide(kHostAgent, notes_proto::NoteListViewCommandsDescriptor::instance(), commands_);
    broker_ = agent(kNotesAgent);
  }
  void TearDown() override {
    // A test that disposes the controller itself sets controller_ to null so that it is not
    // disposed twice. The dispose runs to its end before endAgents(), while the agents are still
    // up.
    if (controller_ != nullptr) toolkit::RunUntilComplete(controller_->dispose());
    endAgents();
  }

  // Builds a controller over kNotes and returns once its start-up work is done. An empty tabLabel
  // asks for no particular tab; withButton set to false leaves createNoteButton unset, which the
  // bad-tap test needs.
  std::shared_ptr<NoteListControllerImpl> make(ListModel::ListType listType, const std::string& tabLabel = "",
                                               bool withButton = true) {
    view_ = std::make_shared<FakeListView>(std::make_shared<notes_proto::NoteListViewCommandsClient>(broker_));
    NoteListControllerInputs inputs{
        .view = view_,
        .execution = ExecutionClient(broker_),
        .dispatcher = &navigator_,
        .cardManager = home_,
        .resultSet = ParseText<::orrindale::api::core_types::productivity::Resultset>(kNotes),
        .tabLabel = tabLabel,
        .listType = listType,
    };
    if (withButton) {
      inputs.createNoteButton =
          ParseText<::orrindale::api::core_types::InteractiveElement>("clientInput { clientInputName: \"create\" }");
    }
    controller_ = std::make_shared<NoteListControllerImpl>(inputs);
    // The tests read view_->model() straight after make(), so the work queued by the constructor
    // has to finish here.
    isolate_.runUntilIdle();
    return controller_;
  }
  // Builds the request for a batch delete. The plain ids are what the model's pending and deleted
  // lists hold, and the encoded ids are what the query carries. An empty list gives a request
  // without notes but still with its touch id.
  Ref<notes_proto::BatchDeleteNotesRequest> batch(std::vector<std::string> ids) {
    Ref<notes_proto::BatchDeleteNotesRequest> request;
    for (const auto& id : ids) {
      auto* note = request.mutate()->add_notes();
      note->mutable_metadata()->set_id(id);
      note->mutable_metadata()->set_encodedid("enc-" + id);
    }
    request.mutate()->set_touchinteractionid("tap-1");
    return request;
  }
  std::vector<std::string> queryNames() const {
    std::vector<std::string> names;
    for (const auto& q : execution_->userQueries) names.push_back(q.clientinput().clientinputname());
    return names;
  }
  std::vector<std::string> pendingIds() const {
    // The local m keeps one model for both iterators, so begin and end belong to the same list.
    // The copy keeps the order, which the comparisons check as well.
    auto m = view_->model();
    return {m->notespendingdelete().begin(), m->notespendingdelete().end()};
  }
  std::vector<std::string> deletedIds() const {
    auto m = view_->model();
    return {m->deletednotes().begin(), m->deletednotes().end()};
  }

  ferrane::CalleeContext context_;
  // The fakes are made together with the fixture because SetUp hands them to provide() before a
  // test body runs.
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakeListCommands> commands_ = std::make_shared<FakeListCommands>();
  std::shared_ptr<FakeHomeScreen> home_ = std::make_shared<FakeHomeScreen>();
  RecordingNavigator navigator_;
  std::shared_ptr<::ferrane::BrokerImpl> broker_;
  std::shared_ptr<FakeListView> view_;
  // Null until make() is called, and null again after a test has disposed the controller by
  // itself; TearDown checks for both.
  std::shared_ptr<NoteListControllerImpl> controller_;
};

TEST_F(NoteListControllerTest, TheFirstModelAndAttributesFollowTheInvocation) {
  // "Family" is the second tab, hence index 1. No label and a label that matches no tab both fall
  // back to the first tab.
  const struct {
    std::string tabLabel;
    int selected;
  } cases[] = {{"", 0}, {"Family", 1}, {"Nobody", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tabLabel);
    make(ListModel::TABBED, c.tabLabel);
    auto m = view_->model();
    EXPECT_EQ(m->selectedtabindex(), c.selected);
    EXPECT_EQ(m->viewstate(), ListModel::STATE_LIST);
    EXPECT_TRUE(m->hidetoggle());
    EXPECT_EQ(m->listtype(), ListModel::TABBED);
    EXPECT_EQ(m->createfamilynotebutton().clientinput().clientinputname(), "create");
    EXPECT_EQ(view_->attributes.mode(), activities::activity::proto::TRANSIENT);
    EXPECT_EQ(view_->attributes.timeout().seconds(), 60);
    EXPECT_FALSE(view_->attributes.suggestionsenabled());
  }
}

TEST_F(NoteListControllerTest, AnUndoTwoSecondsIntoTheWindowRestoresTheNotesAndSendsNoQuery) {
  make(ListModel::TABBED);
  // The future is kept instead of being run to its end: it stays open through the undo window, and
  // the test has to act inside that window.
  auto deleting = controller_->onTapDeleteNotes(context_, batch({"a", "b"}));
  isolate_.runUntilIdle();
  EXPECT_EQ(pendingIds(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(view_->model()->pendingdelete());
  EXPECT_EQ(*commands_->calls, std::vector<std::string>{"ToggleToast 1"});

  // The window lasts five seconds, as the next test pins down, so an undo at two seconds is well
  // inside it.
  isolate_.advance(toolkit::Seconds(2));
  auto undo = controller_->onUndoDeleteTap(context_);
  isolate_.runUntilIdle();
  // The toast slides out at once; the notes show again 250 ms later.
  EXPECT_EQ(*commands_->calls, (std::vector<std::string>{"ToggleToast 1", "ToggleToast 0"}));
  EXPECT_TRUE(view_->model()->pendingdelete());
  isolate_.advance(toolkit::Milliseconds(250));
  EXPECT_TRUE(undo.isCompleted());
  EXPECT_FALSE(view_->model()->pendingdelete());
  EXPECT_TRUE(pendingIds().empty());

  // The delete call has to end before the empty lists mean anything; checked earlier, they could
  // not rule out a query that goes out late.
  toolkit::RunUntilComplete(deleting);
  EXPECT_TRUE(execution_->userQueries.empty());
  EXPECT_TRUE(deletedIds().empty());
}

TEST_F(NoteListControllerTest, AfterTheWindowTheBatchQueryGoesOutAndTheNotesMoveToDeleted) {
  make(ListModel::TABBED);
  auto deleting = controller_->onTapDeleteNotes(context_, batch({"a", "c"}));
  isolate_.runUntilIdle();
  // Pins the window to the millisecond: nothing has been sent at 4999 ms, and the query is out at
  // 5000 ms.
  isolate_.advance(toolkit::Milliseconds(4999));
  EXPECT_TRUE(execution_->userQueries.empty());
  isolate_.advance(toolkit::Milliseconds(1));
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  const auto& query = execution_->userQueries[0];
  EXPECT_EQ(query.touchinteractionid(), "tap-1");
  EXPECT_TRUE(query.triggerparams().prefernotts());
  // The intent and its note_ids argument, decoded by protoc.
  const auto& packed = query.clientinput().params().at("intent_input");
  ::dockui::protocol::testing::ProtocTool protoc;
  const std::string input =
      protoc.decode(packed.protobuftype(), packed.protobufdata(), {"orrindale/api/client_input.proto"});
  ::orrindale::api::client_input::IntentInput intent;
  ASSERT_TRUE(intent.ParseFromString(packed.protobufdata())) << input;
  EXPECT_NE(input.find("intent: "), std::string::npos) << input;
  // The intent field is itself a serialized message, a FunctionCall inside the IntentInput, so it
  // needs a second decode with its own type and proto file. The decoded text is printed when a
  // check fails.
  const std::string call = protoc.decode("knowledge_answers.intent_query.FunctionCall", intent.intent(),
                                         {"knowledge_answers/intent_query.proto"});
  EXPECT_NE(call.find("name: \"DeleteNoteTouch\""), std::string::npos) << call;
  EXPECT_NE(call.find("name: \"note_ids\""), std::string::npos) << call;
  EXPECT_NE(call.find("name: \"AllOf\""), std::string::npos) << call;
  // The encoded ids keep the order of the batch, so enc-a comes before enc-c.
  EXPECT_LT(call.find("enc-a"), call.find("enc-c")) << call;

  // The query is already out here, but the call ends only after the toast has been hidden and the
  // notes have moved from the pending list to the deleted one.
  toolkit::RunUntilComplete(deleting);
  EXPECT_EQ(*commands_->calls, (std::vector<std::string>{"ToggleToast 1", "ToggleToast 0"}));
  EXPECT_EQ(deletedIds(), (std::vector<std::string>{"a", "c"}));
  EXPECT_TRUE(pendingIds().empty());
  EXPECT_FALSE(view_->model()->pendingdelete());
}

TEST_F(NoteListControllerTest, AnUndoAfterTheQueryWasSentIsRefusedAndDoesNotReachTheNextBatch) {
  make(ListModel::TABBED);
  auto first = controller_->onTapDeleteNotes(context_, batch({"a"}));
  isolate_.runUntilIdle();
  // Five seconds is exactly the end of the window, so the query has been sent while the first call
  // is still open. That gap is where the late undo lands.
  isolate_.advance(toolkit::Seconds(5));
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  // The toast is sliding out: too late to undo.
  toolkit::RunUntilComplete(controller_->onUndoDeleteTap(context_));
  toolkit::RunUntilComplete(first);
  EXPECT_EQ(deletedIds(), std::vector<std::string>{"a"});

  // The next batch is not cancelled by that refused undo.
  auto second = controller_->onTapDeleteNotes(context_, batch({"b"}));
  toolkit::RunUntilComplete(second);
  EXPECT_EQ(execution_->userQueries.size(), 2u);
  // The deleted list grows from batch to batch: a from the first stays when b is added. Had the
  // refused undo been remembered, b would be missing and only one query would have gone out.
  EXPECT_EQ(deletedIds(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(NoteListControllerTest, AViewClosedDuringTheWindowStillSendsTheQueryAndLeavesTheToast) {
  // Capture starts before the controller exists, so the warning cannot be missed.
  toolkit::ScopedLogCapture log;
  make(ListModel::TABBED);
  auto deleting = controller_->onTapDeleteNotes(context_, batch({"a"}));
  isolate_.runUntilIdle();
  isolate_.advance(toolkit::Seconds(1));
  // The view closes one second into the window, with four still to run. The delete goes on without
  // it: the query is sent at the end, but the second toggle, which would hide the toast, is
  // skipped and a warning is logged instead.
  toolkit::RunUntilComplete(controller_->dispose());
  toolkit::RunUntilComplete(deleting);
  EXPECT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_EQ(*commands_->calls, std::vector<std::string>{"ToggleToast 1"});
  bool warned = false;
  for (const auto& r : log.records()) {
    // Both the logger name and the full text have to match, so changing the wording of the warning
    // means changing this test too.
    warned = warned || (r.loggerName == kNoteListControllerLogger &&
                        r.message == "Aborting removing toast as view has been disposed.");
  }
  EXPECT_TRUE(warned);
  // Already disposed above; null keeps TearDown from doing it again.
  controller_ = nullptr;
}

TEST_F(NoteListControllerTest, AnEmptyBatchOnlyLeavesDeleteMode) {
  make(ListModel::TABBED);
  // Delete mode is entered first so that the return to STATE_LIST is a real change and not just
  // the starting state.
  toolkit::RunUntilComplete(controller_->onTapDeleteMode(context_));
  isolate_.runUntilIdle();
  EXPECT_EQ(view_->model()->viewstate(), ListModel::STATE_DELETE);
  toolkit::RunUntilComplete(controller_->onTapDeleteNotes(context_, batch({})));
  EXPECT_EQ(view_->model()->viewstate(), ListModel::STATE_LIST);
  EXPECT_TRUE(commands_->calls->empty());
  EXPECT_TRUE(execution_->userQueries.empty());
}

TEST_F(NoteListControllerTest, DeletingOneNoteTogglesInTabbedDeleteModeAndDeletesOtherwise) {
  // The request carries note a, whose own deleteNote client input, "delete a", is the query
  // expected below.
  Ref<notes_proto::NoteRequest> request;
  *request.mutate()->mutable_note() = ParseText<::orrindale::api::core_types::productivity::Resultset>(kNotes).result(0).note();
  request.mutate()->set_touchinteractionid("tap-2");
  // Only a tabbed list in delete mode treats the tap as a selection: the note goes into
  // notestodelete and nothing is sent. In the other two cases the note's delete query goes out,
  // the home screen is told to remove one card, and notestodelete stays empty.
  const struct {
    ListModel::ListType type;
    bool deleteMode;
    bool sendsQuery;
  } cases[] = {{ListModel::TABBED, true, false}, {ListModel::TABBED, false, true}, {ListModel::SINGLE, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + (c.deleteMode ? " delete mode" : ""));
    // These two fakes outlive make(), so without the clearing the counts of one case would run
    // into the next.
    execution_->userQueries.clear();
    home_->removed.clear();
    make(c.type);
    if (c.deleteMode) toolkit::RunUntilComplete(controller_->onTapDeleteMode(context_));
    toolkit::RunUntilComplete(controller_->onTapDeleteNote(context_, request));
    isolate_.runUntilIdle();
    EXPECT_EQ(execution_->userQueries.size(), c.sendsQuery ? 1u : 0u);
    EXPECT_EQ(home_->removed.size(), c.sendsQuery ? 1u : 0u);
    EXPECT_EQ(view_->model()->notestodelete_size(), c.sendsQuery ? 0 : 1);
    if (c.sendsQuery) {
      EXPECT_EQ(queryNames(), std::vector<std::string>{"delete a"});
      EXPECT_EQ(execution_->userQueries[0].touchinteractionid(), "tap-2");
      EXPECT_TRUE(execution_->userQueries[0].triggerparams().prefernotts());
      // A tabbed list hides the note at once.
      EXPECT_EQ(deletedIds().size(), c.type == ListModel::TABBED ? 1u : 0u);
    }
  }
}

TEST_F(NoteListControllerTest, TheAddTimeQueryLeavesPreferNoTtsUnsetAndTheZeroStateQueryHasNoTrigger) {
  make(ListModel::SINGLE);
  Ref<notes_proto::NoteRequest> request;
  *request.mutate()->mutable_note() = ParseText<::orrindale::api::core_types::productivity::Resultset>(kNotes).result(0).note();
  toolkit::RunUntilComplete(controller_->onTapAddTimeToNote(context_, request));
  Ref<notes_proto::NotesResultsetRequest> cancel;
  cancel.mutate()->set_touchinteractionid("tap-3");
  // The cancel comes after the add-time tap, so its query is the second one recorded, at index 1.
  toolkit::RunUntilComplete(controller_->onTapCancel(context_, cancel));
  isolate_.runUntilIdle();
  ASSERT_EQ(queryNames(), (std::vector<std::string>{"time a", "ui.GET_ZERO_STATE_SUGGESTIONS"}));
  EXPECT_EQ(execution_->userQueries[0].triggerparams().triggertype(), ::orrindale::api::params::TriggerParams::TOUCH);
  // Presence is checked, not value: an unset prefernotts and one set to false would both read as
  // false.
  EXPECT_FALSE(execution_->userQueries[0].triggerparams().has_prefernotts());
  EXPECT_FALSE(execution_->userQueries[1].has_triggerparams());
  EXPECT_EQ(execution_->userQueries[1].touchinteractionid(), "tap-3");
  // The cancel request carries no notes, and the model, which began with three, ends with none.
  EXPECT_EQ(view_->model()->notes().result_size(), 0);
}

TEST_F(NoteListControllerTest, BadTapsFailAndPushOrSendNothing) {
  // Without the button there is no client input for a new note, which is why onTapCreateNote has
  // to fail below.
  make(ListModel::TABBED, "", /*withButton=*/false);
  Ref<google::protobuf::Int32Value> index;
  // With three notes the valid indexes are 0 to 2, so these are the nearest values outside on
  // either side.
  for (int bad : {-1, 3}) {
    index.mutate()->set_value(bad);
    auto tap = controller_->onTap(context_, index);
    isolate_.runUntilIdle();
    EXPECT_TRUE(tap.hasError()) << bad;
  }
  Ref<Note> unknown;
  unknown.mutate()->mutable_metadata()->set_id("zzz");
  auto tabbed = controller_->onTabbedNoteTap(context_, unknown);
  auto create = controller_->onTapCreateNote(context_, Ref<google::protobuf::StringValue>());
  isolate_.runUntilIdle();
  EXPECT_TRUE(tabbed.hasError());
  EXPECT_TRUE(create.hasError());
  EXPECT_TRUE(navigator_.calls.empty());
  EXPECT_TRUE(execution_->userQueries.empty());

  // A good tap on the same controller comes last. It shows that the navigator does record, so the
  // empty list above means the bad taps were refused. The recorded text names note c at index 2.
  index.mutate()->set_value(2);
  toolkit::RunUntilComplete(controller_->onTap(context_, index));
  EXPECT_EQ(navigator_.calls, std::vector<std::string>{"push c@2 state 2"});
}

TEST_F(NoteListControllerTest, UpdateListRemovesByIdWithTheIndexAsACheck) {
  const struct {
    int index;
    // With no id, only the index is left to choose the note; 7 is past the end of three notes, so
    // nothing is removed.
    std::optional<std::string> id;
    std::vector<std::string> left;
  } cases[] = {
      {1, "b", {"a", "c"}},        // index and id agree
      {0, "c", {"a", "b"}},        // a stale index: the id wins
      {1, "gone", {"a", "b", "c"}},  // the note is no longer there
      {7, std::nullopt, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    make(ListModel::SINGLE);
    Ref<google::protobuf::Int32Value> index;
    index.mutate()->set_value(c.index);
    toolkit::RunUntilComplete(controller_->updateList(index, c.id));
    std::vector<std::string> left;
    for (const auto& r : view_->model()->notes().result()) left.push_back(r.note().metadata().id());
    EXPECT_EQ(left, c.left);
  }
  // A tabbed list is left alone and asks for nothing.
  execution_->userQueries.clear();
  // The index stays at its default of 0 and the id "a" agrees with it, a pair that would remove
  // the note from a single list. Only the list type keeps all three notes here.
  make(ListModel::TABBED);
  Ref<google::protobuf::Int32Value> index;
  toolkit::RunUntilComplete(controller_->updateList(index, "a"));
  EXPECT_EQ(view_->model()->notes().result_size(), 3);
  EXPECT_TRUE(execution_->userQueries.empty());
}

TEST_F(NoteListControllerTest, AChangedNoteReplacesTheNoteWithItsIdAndNothingElse) {
  const struct {
    std::string id;
    std::vector<std::string> contents;
  } cases[] = {
      {"b", {"", "new b", ""}},
      {"gone", {"", "", ""}},  // no note has that id: the model is unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    make(ListModel::TABBED);
    // A copy by value taken before the update, so later changes to the view's model do not reach
    // it.
    const ListModel before = *view_->model();
    auto changed = ParseText<::orrindale::api::core_types::productivity::Note>(R"pb(metadata { id: "x" } content: "new b")pb");
    // The changed note has only an id and a content. For b the whole note is replaced, so its
    // encodedId goes too; an update that merged the fields would keep "enc-b" and fail the
    // comparison below.
    changed.mutable_metadata()->set_id(c.id);
    controller_->updateNoteInModel(changed);
    isolate_.runUntilIdle();
    std::vector<std::string> contents;
    for (const auto& r : view_->model()->notes().result()) contents.push_back(r.note().content());
    EXPECT_EQ(contents, c.contents);
    // The tabs, the order and every other field stay.
    ListModel expected = before;
    for (auto& r : *expected.mutable_notes()->mutable_result()) {
      if (r.note().metadata().id() == c.id) *r.mutable_note() = changed;
    }
    // Comparing the serialized models also covers fields the test does not name, so a stray change
    // anywhere in the model shows up.
    EXPECT_EQ(view_->model()->SerializeAsString(), expected.SerializeAsString());
  }
}

TEST_F(NoteListControllerTest, TheStickyNotesToggleAndTheBannerAckOnlyChangeTheirFieldAndSendNothing) {
  // In each case call runs the real tap on the controller, while change makes the one edit it
  // should cause on a copy of the model. The two results must then be identical.
  const struct {
    std::string name;
    std::function<toolkit::Future<void>(NoteListControllerImpl&, ferrane::CalleeContext&)> call;
    std::function<void(ListModel&)> change;
  } cases[] = {
      {"show personal",
       [](NoteListControllerImpl& c, ferrane::CalleeContext& context) {
         Ref<google::protobuf::BoolValue> value;
         value.mutate()->set_value(true);
         return c.onTapShowStickyNotes(context, value);
       },
       [](ListModel& m) { m.set_showonly(::orrindale::api::core_types::productivity::CommunalNotesArgs::PRIVATE); }},
      {"show all",
       [](NoteListControllerImpl& c, ferrane::CalleeContext& context) {
         // False means all notes, not a return to the family filter that the model starts with.
         Ref<google::protobuf::BoolValue> value;
         value.mutate()->set_value(false);
         return c.onTapShowStickyNotes(context, value);
       },
       [](ListModel& m) { m.set_showonly(::orrindale::api::core_types::productivity::CommunalNotesArgs::ALL); }},
      {"banner ack",
       [](NoteListControllerImpl& c, ferrane::CalleeContext& context) { return c.onDeprecationBannerAck(context); },
       [](ListModel& m) { m.set_displaydeprecationbanner(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(ListModel::SINGLE);
    // A model as an actionable invocation leaves it, with the banner shown.
    toolkit::RunUntilComplete(view_->setModel([](ListModel& m) {
      m.set_displaydeprecationbanner(true);
      m.set_bannermessage("Notes are moving");
      // COMMUNAL is neither of the two values the toggle sets, so both toggle cases have to make a
      // visible change.
      m.set_showonly(::orrindale::api::core_types::productivity::CommunalNotesArgs::COMMUNAL);
    }));
    execution_->userQueries.clear();
    // Taken after the set-up edit, so the banner message is part of what is expected: the ack
    // clears the flag but leaves the text in place.
    ListModel expected = *view_->model();
    c.change(expected);
    toolkit::RunUntilComplete(c.call(*controller_, context_));
    isolate_.runUntilIdle();
    EXPECT_EQ(view_->model()->SerializeAsString(), expected.SerializeAsString());
    EXPECT_TRUE(execution_->userQueries.empty());
    EXPECT_TRUE(navigator_.calls.empty());
  }
}

}  // namespace
}  // namespace dockui::features::notes::communal_notes
