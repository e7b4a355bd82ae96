// The tabbed list and detail controllers over view proxies kept in memory and
// a fake of the host's execution service, on the virtual clock.
#include "dockui/features/cards/reminders/reminder_controllers.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/proto_text.h"
#include "dockui/features/cards/reminders/tests/reminders_fakes.h"
#include "dockui/features/cards/reminders/tests/reminders_protoc.h"

namespace dockui::features::cards::reminders {
namespace {

using ::dockui::shell::testing::AgentsTest;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using testing::FakeExecution;
using ListModel = reminders_proto::TabbedListModel;
using DetailModel = reminders_proto::DetailModel;
using ::orrindale::api::core_types::InteractiveElement;

// The host agent provides the execution service and the reminders agent is its client, so queries
// cross from one to the other as they do between separate agents.
constexpr char kHostAgent[] = "agent:host";
constexpr char kRemindersAgent[] = "agent:reminders";

// Three reminders in two tabs; r2 recurs and is listed in both.
constexpr char kAllReminders[] = R"pb(
  dataIntent: DATA_INTENT_FEATURE
  allReminders {
    featureTitle: "Your reminders"
    tabs { label: "Today" reminderIds: "r1" reminderIds: "r2" }
    tabs { label: "Repeating" reminderIds: "r2" reminderIds: "r3" }
    reminders { reminder { id: "r1" content: "milk" time { description: "5 PM" } } }
    reminders { reminder { id: "r2" content: "bins" recurrence { description: "Every Monday" } } }
    reminders { reminder { id: "r3" content: "call" location { location { name: "Home" } } } }
    initialTab: 1
    createInteractiveElement { clientInput { clientInputName: "create" } }
  })pb";

// The display context of a view's attributes, as protoc reads it.
std::string DecodedDisplay(const ::dockui::activities::activity::proto::ActivityViewAttributes& attributes) {
  // Decoding the serialized bytes with protoc checks what is really on the wire. The second file
  // declares the extension with the reminder's data; without it that part would be printed as a
  // bare field number.
  return testing::RemindersProtoc().decode("knowledge_context.Display", attributes.display().SerializeAsString(),
                                           {"knowledge_context.proto", "orrindale/api/core_types/productivity.proto"});
}

// Builds either controller over a fresh fake view and records what leaves it: queries in the fake
// execution service, opened reminders in pushed_, and reminders hidden by the detail page in
// hidden_. These records last for the whole test, so loops clear the ones they check.
class RemindersControllersTest : public AgentsTest {
 protected:
  void SetUp() override {
    // The fake is in place before the reminders agent's broker is asked for, and so before a
    // client is made on it.
    provide(kHostAgent,
            ::orrindale::ferrane::tidelantern::system::services::liborrindale::OrrindaleExecutionServiceDescriptor::instance(),
            execution_);
    broker_ = agent(kRemindersAgent);
  }
  void TearDown() override { endAgents(); }

  std::shared_ptr<TabbedListControllerImpl> makeList(const std::string& args = kAllReminders) {
    // Each call replaces the view, so listView_ belongs to the list made last.
    listView_ = std::make_shared<testing::FakeView<ListModel>>();
    auto controller = std::make_shared<TabbedListControllerImpl>(
        listView_, ParseText<RemindersDisplayArgs>(args), ExecutionClient(broker_),
        [this](std::optional<RemindersDisplayArgs> a, std::optional<SingleReminderData> s) {
          // The handler is given either a single reminder or full arguments, and the id is taken
          // from whichever came. When the second parameter is empty the first must be set, as it
          // is read without a check.
          pushed_.push_back(s ? s->reminder().id() : a->singlereminder().reminder().id());
          return toolkit::MakeFuture();
        });
    // Lets the work started by the constructor finish, so that the model and the attributes are in
    // the view before a test reads them.
    isolate_.runUntilIdle();
    return controller;
  }
  std::shared_ptr<DetailControllerImpl> makeDetail(const std::string& args, bool creation = false) {
    detailView_ = std::make_shared<testing::FakeView<DetailModel>>();
    // Stands where the list's hiding would be: the detail page only reports the id, and the test
    // sees the reports in order.
    auto hide = [this](const std::string& id) { hidden_.push_back(id); };
    auto parsed = ParseText<RemindersDisplayArgs>(args);
    // The creation page comes from a factory function of its own instead of the constructor, and
    // tests reach that path only by passing true.
    auto controller = creation ? DetailControllerImpl::creationView(detailView_, parsed, ExecutionClient(broker_), hide)
                               : std::make_shared<DetailControllerImpl>(detailView_, parsed, ExecutionClient(broker_),
                                                                        hide);
    isolate_.runUntilIdle();
    return controller;
  }
  static Ref<reminders_proto::ReminderRequest> Request(const std::string& text) {
    return Ref<reminders_proto::ReminderRequest>(ParseText<reminders_proto::ReminderRequest>(text));
  }
  // Reads the ids from the list's current model at each call, keeping their order and any repeats.
  std::vector<std::string> hiddenIds() const {
    auto m = listView_->model();
    return {m->hiddenreminders().begin(), m->hiddenreminders().end()};
  }

  ferrane::CalleeContext context_;
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<::ferrane::BrokerImpl> broker_;
  std::shared_ptr<testing::FakeView<ListModel>> listView_;
  std::shared_ptr<testing::FakeView<DetailModel>> detailView_;
  std::vector<std::string> pushed_;
  // Filled by the detail page's callback; the ids hidden in the list's own model come from
  // hiddenIds().
  std::vector<std::string> hidden_;
};

TEST_F(RemindersControllersTest, TheListModelAttributesAndDisplayContextFollowTheArguments) {
  auto list = makeList();
  auto m = listView_->model();
  EXPECT_EQ(m->featuretitle(), "Your reminders");
  ASSERT_EQ(m->tabs_size(), 2);
  // Tabs and ids count from 0, so this is the second id of the "Repeating" tab.
  EXPECT_EQ(m->tabs(1).reminderids(1), "r3");
  EXPECT_EQ(m->reminders_size(), 3);
  EXPECT_EQ(m->initialtab(), 1);
  EXPECT_EQ(m->createbutton().clientinput().clientinputname(), "create");
  EXPECT_EQ(listView_->attributes.mode(), ::dockui::activities::activity::proto::TRANSIENT);
  EXPECT_EQ(listView_->attributes.timeout().seconds(), 60);
  EXPECT_TRUE(listView_->attributes.has_clientopcontext());
  // The context is set but has no content: zero bytes, so only its presence tells the host
  // anything.
  EXPECT_EQ(listView_->attributes.clientopcontext().ByteSizeLong(), 0u);
  // The whole text is compared, so any further field would fail the test. The list gives its phase
  // and, unlike the detail page, no reminder's id.
  EXPECT_EQ(DecodedDisplay(listView_->attributes),
            "detailsPage {\n  result {\n    type: REMINDER_RESULT\n"
            "    [orrindale.api.core_types.productivity.reminderDisplayContextData] {\n      phase: PHASE_LIST_VIEW\n"
            "    }\n  }\n}\n");

  // A second list: tabs and reminders replaced, hidden ids emptied, no
  // initial tab and no button any more.
  toolkit::RunUntilComplete(list->hideReminderWithoutContext("r1"));
  // One reminder is hidden first, so that the empty list checked after the update proves a reset
  // and not merely a fresh start.
  EXPECT_EQ(hiddenIds(), std::vector<std::string>{"r1"});
  list->updateViewModel(ParseText<RemindersDisplayArgs>(
      "allReminders { tabs { label: \"All\" reminderIds: \"r9\" } reminders { reminder { id: \"r9\" } } }"));
  isolate_.runUntilIdle();
  // The model is fetched again, as the pointer from before the update need not show the new one.
  m = listView_->model();
  EXPECT_TRUE(m->hiddenreminders().empty());
  ASSERT_EQ(m->tabs_size(), 1);
  EXPECT_EQ(m->reminders(0).reminder().id(), "r9");
  // An unset tab reads as 0. The first list had 1, which must not survive into a list that names
  // no initial tab.
  EXPECT_EQ(m->initialtab(), 0);
  EXPECT_FALSE(m->has_createbutton());
  EXPECT_EQ(m->featuretitle(), "");
}

// Whether a card goes depends on the request's recurring flag: one-time reminders r1 and r3 are
// hidden, while r2 stays for its next time. The query is sent either way.
TEST_F(RemindersControllersTest, ListButtonsHideOneTimeRemindersAtOnceAndSendTheirTouchQuery) {
  struct Case {
    const char* method;
    const char* request;
    std::vector<std::string> hidden;
    const char* logged;
  } cases[] = {
      {"MarkReminderDone", "reminderId: \"r1\" touchInteractionId: \"t1\" interactiveElement { clientInput { clientInputName: \"done r1\" } }",
       {"r1"}, "markReminderDone(): t1"},
      {"MarkReminderDone", "reminderId: \"r2\" isRecurring: true touchInteractionId: \"t2\" interactiveElement { clientInput { clientInputName: \"done r2\" } }",
       {}, "markReminderDone(): t2"},
      {"DeleteReminder", "reminderId: \"r3\" touchInteractionId: \"t3\" interactiveElement { clientInput { clientInputName: \"delete r3\" } }",
       {"r3"}, "deleteReminder(): t3"},
      {"DeleteReminder", "reminderId: \"r2\" isRecurring: true touchInteractionId: \"t4\" interactiveElement { clientInput { clientInputName: \"delete r2\" } }",
       {}, "deleteReminder(): t4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // A new list for each case starts with no hidden ids; the execution service is shared, so its
    // queries are cleared by hand.
    auto list = makeList();
    execution_->userQueries.clear();
    // Capturing starts after the list is made, so only the lines of the button's call are
    // searched.
    toolkit::ScopedLogCapture log;
    auto request = Request(c.request);
    auto done = std::string(c.method) == "MarkReminderDone" ? list->markReminderDone(context_, request)
                                                            : list->deleteReminder(context_, request);
    // The card goes before the voice service has answered.
    EXPECT_EQ(hiddenIds(), c.hidden);
    // Only now does the isolate run and the query reach the fake; what was checked above happened
    // within the call itself.
    toolkit::RunUntilComplete(done);
    EXPECT_FALSE(done.hasError());
    ASSERT_EQ(execution_->userQueries.size(), 1u);
    const auto& query = execution_->userQueries[0];
    EXPECT_EQ(query.clientinput().clientinputname(), request->interactiveelement().clientinput().clientinputname());
    EXPECT_EQ(query.triggerparams().triggertype(), ::orrindale::api::params::TriggerParams::TOUCH);
    EXPECT_TRUE(query.triggerparams().prefernotts());
    // The card's touch id, "t1" in the first case, goes on unchanged, and the log line names the
    // same id.
    EXPECT_EQ(query.touchinteractionid(), request->touchinteractionid());
    EXPECT_TRUE(testing::Logged(log, kTabbedListControllerLogger, c.logged));
  }
}

TEST_F(RemindersControllersTest, AFailingQueryFailsTheCallAndTheReminderStaysHidden) {
  auto list = makeList();
  execution_->failUserQueries(toolkit::StateError("the voice runtime is busy"));
  // The request leaves the recurring flag unset, which reads as false, so this counts as a
  // one-time reminder and is hidden before the query fails.
  auto done = list->markReminderDone(context_, Request("reminderId: \"r1\""));
  // The isolate is run until idle and the future is looked at afterwards, because it is expected
  // to end in an error.
  isolate_.runUntilIdle();
  ASSERT_TRUE(done.isCompleted());
  EXPECT_TRUE(done.hasError());
  // Hiding is not undone by the failure: the caller gets the error, but the card does not come
  // back.
  EXPECT_EQ(hiddenIds(), std::vector<std::string>{"r1"});
}

TEST_F(RemindersControllersTest, CardAndCreateTapsGoToTheHandlerAndTheVoiceService) {
  auto list = makeList();
  toolkit::RunUntilComplete(
      list->onCardTap(context_, Ref<SingleReminderData>(ParseText<SingleReminderData>("reminder { id: \"r3\" }"))));
  // A card tap only hands the reminder to the handler that opens it; as the next line shows, the
  // voice service is not asked.
  EXPECT_EQ(pushed_, std::vector<std::string>{"r3"});
  EXPECT_TRUE(execution_->userQueries.empty());

  toolkit::RunUntilComplete(list->onCreateButtonTap(
      context_, Ref<InteractiveElement>(listView_->model()->createbutton())));
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_EQ(execution_->userQueries[0].clientinput().clientinputname(), "create");
  // This call carries just the button's element, with no touch id to pass on, so the field stays
  // unset. The detail page's chips differ: they set it even when it is empty.
  EXPECT_FALSE(execution_->userQueries[0].has_touchinteractionid());
  EXPECT_TRUE(execution_->userQueries[0].triggerparams().prefernotts());
}

TEST_F(RemindersControllersTest, UpdateReminderReplacesTheListsCopyInPlaceAndIgnoresUnknownIds) {
  auto list = makeList();
  // The copy is found by its id and replaced as a whole, feature title included. r2 stays second,
  // so the ids in the tabs and the order of the reminders still hold.
  list->updateReminder(ParseText<RemindersDisplayArgs>(
      "singleReminder { reminder { id: \"r2\" content: \"bins and boxes\" isDone: true } featureTitle: \"x\" }"));
  auto m = listView_->model();
  ASSERT_EQ(m->reminders_size(), 3);
  EXPECT_EQ(m->reminders(1).reminder().content(), "bins and boxes");
  EXPECT_EQ(m->reminders(1).featuretitle(), "x");
  EXPECT_EQ(m->reminders(0).reminder().id(), "r1");

  // Counting the updates shows that an unknown id does not even cause a model to be sent again,
  // which comparing the contents could not tell.
  const int updates = listView_->modelUpdates;
  list->updateReminder(ParseText<RemindersDisplayArgs>("singleReminder { reminder { id: \"r7\" } }"));
  EXPECT_EQ(listView_->modelUpdates, updates);
}

TEST_F(RemindersControllersTest, HidingAnIdTwiceListsItTwiceAndLogsTheWrapper) {
  auto list = makeList();
  toolkit::ScopedLogCapture log;
  toolkit::RunUntilComplete(list->hideReminderWithoutContext("r1"));
  toolkit::RunUntilComplete(list->hideReminderWithoutContext("r1"));
  // The hidden ids are a plain list without a check for repeats, so code that reads them must
  // allow for the same id twice.
  EXPECT_EQ(hiddenIds(), (std::vector<std::string>{"r1", "r1"}));
  // The logged text is that of the message wrapping the id, which is why the field's name,
  // "value", comes before it.
  EXPECT_TRUE(testing::Logged(log, kTabbedListControllerLogger, "hideReminder(): value: \"r1\""));
}

TEST_F(RemindersControllersTest, TheDetailModelFollowsWhatTheArgumentCarries) {
  struct Case {
    const char* name;
    const char* args;
    const char* title;
    const char* content;
    // The type follows from whether the arguments hold a reminder, not from which field is set:
    // single data without one opens the creation page, and its feature title is not taken over.
    DetailModel::ViewType type;
    // True in every row, since the creation page has a reminder in its model too, only an empty
    // one. Code must therefore tell the pages apart by the view type.
    bool hasReminder;
    int chips;
  } cases[] = {
      {"single reminder",
       "singleReminder { featureTitle: \"Reminder\" reminder { id: \"r1\" content: \"milk\" }"
       " actionChips { chipType: CHIP_TYPE_MARK_AS_DONE } actionChips { chipType: CHIP_TYPE_DELETE } }",
       "Reminder", "milk", DetailModel::VIEW_TYPE_DEFAULT, true, 2},
      {"single data without a reminder", "singleReminder { featureTitle: \"Reminder\" }", "", "",
       DetailModel::VIEW_TYPE_CREATION, true, 0},
      {"creation", "createReminder { title: \"New\" prompt: \"Say it\" }", "New", "Say it",
       DetailModel::VIEW_TYPE_CREATION, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The returned controller is dropped at once; the checks read what it left in the fake view.
    makeDetail(c.args);
    auto m = detailView_->model();
    EXPECT_EQ(m->featuretitle(), c.title);
    EXPECT_EQ(m->content(), c.content);
    EXPECT_EQ(m->viewtype(), c.type);
    EXPECT_EQ(m->has_reminder(), c.hasReminder);
    EXPECT_EQ(m->actionchips_size(), c.chips);
    EXPECT_EQ(detailView_->attributes.mode(), ::dockui::activities::activity::proto::TRANSIENT);
    EXPECT_EQ(detailView_->attributes.timeout().seconds(), 60);
  }

  // An open page turns from a reminder into the creation page and back.
  auto detail = makeDetail(cases[0].args);
  // The first case's reminder and its two chips are in the model at this point, so the checks
  // below show that the change clears them.
  detail->updateViewModel(ParseText<RemindersDisplayArgs>(cases[2].args));
  EXPECT_EQ(detailView_->model()->viewtype(), DetailModel::VIEW_TYPE_CREATION);
  EXPECT_EQ(detailView_->model()->actionchips_size(), 0);
  EXPECT_EQ(detailView_->model()->reminder().id(), "");
  detail->updateViewModel(ParseText<RemindersDisplayArgs>(cases[0].args));
  EXPECT_EQ(detailView_->model()->viewtype(), DetailModel::VIEW_TYPE_DEFAULT);
  EXPECT_EQ(detailView_->model()->reminder().id(), "r1");
}

TEST_F(RemindersControllersTest, TheDetailPageNamesItsReminderAndTheCreationViewSetsNoDisplayContext) {
  // The reminder has a content here so that the exact comparison below proves the display context
  // names the id only, without the text.
  makeDetail("singleReminder { reminder { id: \"r42\" content: \"secret text\" } }");
  EXPECT_EQ(DecodedDisplay(detailView_->attributes),
            "detailsPage {\n  result {\n    type: REMINDER_RESULT\n"
            "    [orrindale.api.core_types.productivity.reminderDisplayContextData] {\n"
            "      phase: PHASE_DETAIL_VIEW\n      serverId: \"r42\"\n    }\n  }\n}\n");

  // Started after the first page is made, so that its log lines cannot be taken for the creation
  // page's in the checks at the end.
  toolkit::ScopedLogCapture log;
  makeDetail("createReminder { title: \"Shopping\" prompt: \"What?\" }", /*creation=*/true);
  auto m = detailView_->model();
  EXPECT_EQ(m->featuretitle(), "Shopping");
  EXPECT_EQ(m->content(), "What?");
  EXPECT_EQ(m->viewtype(), DetailModel::VIEW_TYPE_CREATION);
  // The creation page has no reminder to name, so the display context is left unset, not set to an
  // empty one.
  EXPECT_FALSE(detailView_->attributes.has_display());
  EXPECT_EQ(detailView_->attributes.mode(), ::dockui::activities::activity::proto::TRANSIENT);
  EXPECT_FALSE(testing::Logged(log, kDetailControllerLogger, "setDisplayContext()"));
  EXPECT_FALSE(testing::Logged(log, kDetailControllerLogger, "updateViewModel()"));
}

TEST_F(RemindersControllersTest, TheModelReachesTheLogOnlyRedacted) {
  // Capturing must start before the page is made, because the model is logged while that happens.
  toolkit::ScopedLogCapture log;
  makeDetail("singleReminder { reminder { id: \"r1\" content: \"buy a ring for Ana\" } }");
  // This line shows that a model was logged at all; without it the next check would also pass on
  // an empty log.
  EXPECT_TRUE(testing::Logged(log, kDetailControllerLogger, "[REDACTED]"));
  EXPECT_FALSE(testing::Logged(log, kDetailControllerLogger, "Ana"));
}

TEST_F(RemindersControllersTest, ChipsSendTheirQueryAndDoneOrDeleteHideOneTimeReminders) {
  struct Case {
    const char* method;
    bool recurring;
    std::vector<std::string> hidden;
    bool markedDone;
  } cases[] = {
      {"ChangeReminderTitle", false, {}, false},  {"ChangeReminderTime", false, {}, false},
      {"ChangeReminderRecurrence", false, {}, false}, {"DeleteReminder", false, {"r1"}, false},
      {"DeleteReminder", true, {}, false},        {"MarkReminderDone", false, {"r1"}, true},
      {"MarkReminderDone", true, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.recurring ? " recurring" : ""));
    // A new page for each case, so a reminder marked done in one does not start out done in the
    // next.
    auto detail = makeDetail("singleReminder { reminder { id: \"r1\" time { description: \"5 PM\" } } }");
    hidden_.clear();
    execution_->userQueries.clear();
    // The method's own name is used as the client input, so the query checked below tells which
    // chip sent it.
    auto request = Request(std::string("reminderId: \"r1\" interactiveElement { clientInput { clientInputName: \"") +
                           c.method + "\" } }" + (c.recurring ? " isRecurring: true" : ""));
    const std::string method = c.method;
    // The last branch takes any name not listed, so a row with a further method needs a branch of
    // its own or it would run markReminderDone().
    toolkit::Future<void> done = method == "ChangeReminderTitle"      ? detail->changeReminderTitle(context_, request)
                                 : method == "ChangeReminderTime"     ? detail->changeReminderTime(context_, request)
                                 : method == "ChangeReminderRecurrence" ? detail->changeReminderRecurrence(context_, request)
                                 : method == "DeleteReminder"         ? detail->deleteReminder(context_, request)
                                                                      : detail->markReminderDone(context_, request);
    // Checked before the isolate runs: both the hiding and the done mark are made within the call,
    // without waiting for the query.
    EXPECT_EQ(hidden_, c.hidden);
    EXPECT_EQ(detailView_->model()->reminder().isdone(), c.markedDone);
    toolkit::RunUntilComplete(done);
    ASSERT_EQ(execution_->userQueries.size(), 1u);
    EXPECT_EQ(execution_->userQueries[0].clientinput().clientinputname(), c.method);
    EXPECT_EQ(execution_->userQueries[0].triggerparams().triggertype(), ::orrindale::api::params::TriggerParams::TOUCH);
    EXPECT_TRUE(execution_->userQueries[0].triggerparams().prefernotts());
    // The requests of this test carry no touch id, yet the field is set in the query, with an
    // empty value.
    EXPECT_TRUE(execution_->userQueries[0].has_touchinteractionid());
    EXPECT_EQ(execution_->userQueries[0].touchinteractionid(), "");
  }
}

}  // namespace
}  // namespace dockui::features::cards::reminders
