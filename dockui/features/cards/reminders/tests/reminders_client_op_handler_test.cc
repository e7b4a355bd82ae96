// The reminders handler over the real activity agent: a feature agent with
// its own views service and a fake of the host's execution service, on the
// virtual clock.
#include "dockui/features/cards/reminders/reminders_client_op_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/activities/activity/testing/recording_activity_manager.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/client/views.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/proto_text.h"
#include "dockui/features/cards/reminders/tests/reminders_fakes.h"

namespace dockui::features::cards::reminders {
namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::ResponseCode;
using testing::FakeExecution;

// The activity manager is started under this id in SetUp, while the handler's clients are built on
// the reminders agent and the fakes sit on the host agent. The three ids must stay distinct for
// those calls to cross from one agent to another.
constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kRemindersAgent[] = "agent:orrindale.ferrane.tidelantern.features.reminders.reminders";
constexpr char kHostAgent[] = "agent:host";

// Tests rely on the order here: reminders(0) is r1 with "milk" and reminders(1) is r2 with "bins".
// Both words must also occur just once, because some tests find and replace them in this text to
// make a changed list.
constexpr char kAll[] = R"pb(
  dataIntent: DATA_INTENT_FEATURE
  allReminders {
    featureTitle: "Reminders"
    tabs { label: "Today" reminderIds: "r1" reminderIds: "r2" }
    reminders { reminder { id: "r1" content: "milk" } }
    reminders { reminder { id: "r2" content: "bins" } }
  })pb";
// Shares the id r1 with kAll but has other content, so showing it after kAll reveals whether the
// list's copy of r1 was updated too.
constexpr char kSingle[] = R"pb(
  dataIntent: DATA_INTENT_FEATURE
  singleReminder { reminder { id: "r1" content: "oat milk" } featureTitle: "Reminder" })pb";
// The title comes back as the detail model's featureTitle and the prompt as its content.
constexpr char kCreate[] = R"pb(
  dataIntent: DATA_INTENT_FEATURE
  createReminder { title: "New one" prompt: "Say it" })pb";

// Wires a handler on the reminders agent to an activity manager on its own agent, with the two
// fakes provided by the host agent. Tests send operations with show, tap cards through the list
// controller, then compare the handler's own activity and controllers with the count the manager
// reports. Futures complete only as the isolate is run, so work that goes on after a reply needs
// runUntilIdle before it can be checked.
class RemindersHandlerTest : public activity::testing::ActivityAgentsTest {
 protected:
  void SetUp() override {
    // The switch is reset here and once more at the end of TearDown, so a setting changed during
    // one test does not carry over into the next.
    activity::testing::resetTimeoutSwitch();
    startActivityManager(kActivityAgent);
    auto broker = agent(kActivityAgent);
    // The fixture keeps pointers to the same objects it provides here, which is how a test can
    // read registrations and userQueries after the handler has called through its clients.
    provide(kHostAgent, liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide(kHostAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), dispatcher_);
    feature_ = agent(kRemindersAgent);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    // Each client and the manager proxy are built on feature_, so the handler's calls go out as
    // the reminders agent. A test that needs another activity manager builds the handler again
    // with just that part swapped.
    handler_ = std::make_shared<RemindersClientOpHandler>(RemindersHandlerParts{
        .broker = feature_,
        .dispatcher = liborrindale::ClientOpDispatcherServiceClient(feature_),
        .activityManager = activity::ActivityManagerClientModule::provideActivityManagerProxy(
            feature_, activity::proto::ActivityManagerServiceClient(feature_), views_),
        .execution = ExecutionClient(feature_)});
  }
  // The order matters: the fixture lets go of the handler while the agents still run, then each
  // dispose is driven to completion, and only then are the agents ended.
  void TearDown() override {
    handler_.reset();
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  // Builds one of three shapes. Non-null args are parsed as text and serialized; null args with
  // non-empty bytes put those bytes in unchanged; null args with empty bytes add no entry at all,
  // which is the "no arguments" case. If both are given, args win.
  static Ref<liborrindale::ClientOpRequest> Request(const std::string& name, const std::string* args,
                                                     const std::string& bytes = "") {
    Ref<liborrindale::ClientOpRequest> request;
    auto* op = request.mutate()->mutable_clientop();
    op->set_clientopname(name);
    if (args != nullptr || !bytes.empty()) {
      auto* entry = op->mutable_args()->add_arg();
      entry->set_key("reminders_display_args");
      entry->mutable_value()->set_protobuftype("orrindale.api.client_op.ui.RemindersDisplayArgs");
      entry->mutable_value()->set_protobufdata(args != nullptr ? ParseText<RemindersDisplayArgs>(*args).SerializeAsString()
                                                               : bytes);
    }
    return request;
  }
  // Starts the operation and hands back its future without running the isolate; show is the
  // variant that waits for the answer.
  toolkit::Future<Ref<ClientOpResult>> receive(const std::string& args) {
    auto request = Request(kRemindersDisplayClientOp, &args);
    return handler_->onClientOpReceived(context_, request);
  }
  Ref<ClientOpResult> show(const std::string& args) { return toolkit::RunUntilComplete(receive(args)); }
  // Asks the manager rather than the handler, so a test can tell an activity that really went away
  // from one the handler merely forgot.
  int activityCount() {
    return toolkit::RunUntilComplete(activity::proto::InternalActivityManagerServiceClient(feature_).getActivityCount())
        ->value();
  }
  // The reply is not awaited. Running the isolate until idle lets the discard and the
  // notifications it sets off finish, so callers may read the handler's state straight after this
  // returns.
  void discardAll() {
    activity::proto::InternalActivityManagerServiceClient(feature_).discardAllActivities().detach();
    isolate_.runUntilIdle();
  }
  ferrane::CalleeContext tap_;
  // Looks the id up in the model the list holds now and taps with that entry's data, so a card
  // changed by an earlier operation is tapped with its new content. An id that is not in the model
  // taps nothing. The ASSERT leaves this helper, not the calling test.
  void tapCard(const std::string& id) {
    auto list = handler_->tabbedListController();
    ASSERT_NE(list, nullptr);
    const auto model = list->view()->model();
    for (const auto& single : model->reminders()) {
      if (single.reminder().id() == id) toolkit::RunUntilComplete(list->onCardTap(tap_, Ref<SingleReminderData>(single)));
    }
  }

  ferrane::CalleeContext context_;
  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  // Both fakes are created with the fixture, before SetUp runs, because SetUp hands them to the
  // host agent.
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<FakeClientOpDispatcher> dispatcher_ = std::make_shared<FakeClientOpDispatcher>();
  std::shared_ptr<RemindersClientOpHandler> handler_;
};

// Activity after activity opened and discarded: the handler keeps none of
// the listeners it gave them.
TEST_F(RemindersHandlerTest, TheListenerOfADiscardedActivityGoesWithIt) {
  // This manager keeps the activities it made in its made list, so their listeners can still be
  // inspected after the discards.
  auto watching = std::make_shared<activity::testing::RecordingActivityManager>(feature_, views_);
  handler_ = std::make_shared<RemindersClientOpHandler>(
      RemindersHandlerParts{.broker = feature_,
                            .dispatcher = liborrindale::ClientOpDispatcherServiceClient(feature_),
                            .activityManager = watching,
                            .execution = ExecutionClient(feature_)});
  // A feature intent with no content is enough to make an activity. Discarding it in the same
  // round leaves nothing to reuse, so the next show has to make another: five rounds give five
  // entries in made.
  for (int i = 0; i < 5; ++i) {
    show("dataIntent: DATA_INTENT_FEATURE");
    discardAll();
  }
  ASSERT_EQ(watching->made.size(), 5u);
  for (const auto& made : watching->made) {
    // The size check guards the index below and shows that one listener was registered per
    // activity. An expired entry means that nobody, the handler included, still owns that
    // listener.
    ASSERT_EQ(made->lifecycleListeners().size(), 1u);
    EXPECT_TRUE(made->lifecycleListeners()[0].expired());
  }
}

TEST_F(RemindersHandlerTest, InitRegistersTheOperationWithItsVersionAndHandle) {
  // SetUp does not call init. The other tests call onClientOpReceived directly and so need no
  // registration.
  toolkit::RunUntilComplete(handler_->init());
  ASSERT_EQ(dispatcher_->registrations.size(), 1u);
  const auto& registration = dispatcher_->registrations[0];
  EXPECT_EQ(registration.supportedclientop().clientopname(), "ui.REMINDERS_DISPLAY");
  EXPECT_EQ(registration.supportedclientop().version(), 2);
  EXPECT_EQ(registration.handle().internalhandledontinspect().interfaceid().id(),
            "orrindale.ferrane.tidelantern.system.services.liborrindale.ClientOpHandler");
}

TEST_F(RemindersHandlerTest, BadRequestsAnswerOrFailAndChangeNothing) {
  // withArgs sends kAll; bytes count only when it is false. The first case carries valid
  // arguments, so the operation name alone can be the reason for the refusal. In the last case
  // every byte has its high bit set, which in protobuf's varint encoding announces another byte,
  // so the data ends in the middle of a number.
  struct Case {
    const char* name;
    std::string opName;
    bool withArgs;
    std::string bytes;
    int code;  // -1: the call fails
    const char* message;
  } cases[] = {
      {"another operation", "ui.SHOW_LIST", true, "", ResponseCode::INVALID_ARGUMENT, "Unknown client op"},
      {"no arguments", "ui.REMINDERS_DISPLAY", false, "", ResponseCode::INVALID_ARGUMENT,
       "No args in ui.REMINDERS_DISPLAY client op."},
      {"bytes that do not parse", "ui.REMINDERS_DISPLAY", false, "\xff\xff\xff", -1, ""},
  };
  const std::string all = kAll;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit::ScopedLogCapture log;
    auto request = Request(c.opName, c.withArgs ? &all : nullptr, c.bytes);
    // The future is examined directly instead of going through show, because one case ends in an
    // error that the test has to look at.
    auto answer = handler_->onClientOpReceived(context_, request);
    isolate_.runUntilIdle();
    ASSERT_TRUE(answer.isCompleted());
    if (c.code < 0) {
      EXPECT_TRUE(answer.hasError());
    } else {
      ASSERT_FALSE(answer.hasError());
      EXPECT_EQ(answer.value()->responsecode().statuscode(), c.code);
      EXPECT_EQ(answer.value()->responsecode().errormessage(), c.message);
    }
    // Holds for the refused and the failing requests alike: no activity is left behind, either in
    // the handler or in the manager.
    EXPECT_EQ(handler_->activity(), nullptr);
    EXPECT_EQ(activityCount(), 0);
    if (c.opName == "ui.SHOW_LIST") {
      bool warned = false;
      for (const auto& record : log.records()) {
        warned = warned || (record.level == toolkit::Level::kWarning && record.loggerName == kRemindersLogger &&
                            record.message == "Client op ui.SHOW_LIST is unsupported.");
      }
      EXPECT_TRUE(warned);
    }
  }
}

TEST_F(RemindersHandlerTest, OnlyTheFeatureIntentShowsAndAnEmptyOneOfOnlyMakesTheActivity) {
  // The arguments hold a list that could be shown, so the intent alone keeps the activity from
  // being made. The operation is passed over quietly: the result carries no response code.
  for (const char* intent : {"DATA_INTENT_SYNC", "DATA_INTENT_DEFAULT"}) {
    SCOPED_TRACE(intent);
    auto result = show(std::string("dataIntent: ") + intent + " allReminders { featureTitle: \"x\" }");
    EXPECT_FALSE(result->has_responsecode());
    EXPECT_EQ(activityCount(), 0);
    EXPECT_EQ(handler_->activity(), nullptr);
  }
  auto result = show("dataIntent: DATA_INTENT_FEATURE");
  EXPECT_FALSE(result->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
  EXPECT_NE(handler_->activity(), nullptr);
  EXPECT_EQ(handler_->tabbedListController(), nullptr);
  EXPECT_EQ(handler_->detailController(), nullptr);
}

TEST_F(RemindersHandlerTest, ASecondListUpdatesTheShownOneAndACardTapOpensItsDetailAbove) {
  show(kAll);
  auto list = handler_->tabbedListController();
  ASSERT_NE(list, nullptr);
  auto activityBefore = handler_->activity();
  // Both temporaries are copies of kAll, so the offset found in one fits the other. Only the
  // content of r1 changes; the ids stay the same.
  show(std::string(kAll).replace(std::string(kAll).find("milk"), 4, "cream"));
  // The same controller with new content shows that the open list was updated in place rather than
  // pushed again.
  EXPECT_EQ(handler_->tabbedListController(), list);
  EXPECT_EQ(list->view()->model()->reminders(0).reminder().content(), "cream");

  tapCard("r2");
  auto detail = handler_->detailController();
  ASSERT_NE(detail, nullptr);
  EXPECT_EQ(handler_->activity(), activityBefore);
  EXPECT_EQ(activityCount(), 1);
  EXPECT_EQ(detail->view()->model()->reminder().id(), "r2");

  // A detail operation updates that page in place and the list's copy.
  show(kSingle);
  // The open page was showing r2 and the operation is about r1: the page is reused whichever
  // reminder it holds. In the list the entry is matched by id, so reminders(0) goes from "cream"
  // to "oat milk".
  EXPECT_EQ(handler_->detailController(), detail);
  EXPECT_EQ(detail->view()->model()->content(), "oat milk");
  EXPECT_EQ(list->view()->model()->reminders(0).reminder().content(), "oat milk");
}

TEST_F(RemindersHandlerTest, AReminderToBeDeletedIsReplacedHiddenAndShown) {
  show(kAll);
  auto list = handler_->tabbedListController();
  // No detail page is open yet, so this operation opens one besides changing the list. The card is
  // not removed from the model: its entry is replaced and its id is added to hiddenReminders.
  show("dataIntent: DATA_INTENT_FEATURE singleReminder { reminder { id: \"r2\" content: \"bins gone\" isDone: true }"
       " action: UPDATE_ACTIONS_TO_BE_DELETED }");
  auto m = list->view()->model();
  EXPECT_EQ(m->reminders(1).reminder().content(), "bins gone");
  EXPECT_EQ(std::vector<std::string>(m->hiddenreminders().begin(), m->hiddenreminders().end()),
            std::vector<std::string>{"r2"});
  ASSERT_NE(handler_->detailController(), nullptr);
  EXPECT_EQ(handler_->detailController()->view()->model()->reminder().id(), "r2");
  EXPECT_EQ(activityCount(), 1);
}

TEST_F(RemindersHandlerTest, AllRemindersWhileOnlyADetailPageLivesMovesToANewActivity) {
  show(kSingle);
  auto first = handler_->activity();
  auto detail = handler_->detailController();
  ASSERT_NE(detail, nullptr);
  show(kAll);
  // The answer can arrive before the old activity has finished going away, so the remaining work
  // is run before isDisposed is checked.
  isolate_.runUntilIdle();
  EXPECT_NE(handler_->activity(), first);
  EXPECT_TRUE(first->isDisposed());
  EXPECT_EQ(activityCount(), 1);
  auto list = handler_->tabbedListController();
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->isDisposalStarted());
  EXPECT_TRUE(detail->isDisposalStarted());
  // The old activity's discard leaves the handler's new state alone.
  EXPECT_EQ(handler_->detailController(), detail);
}

TEST_F(RemindersHandlerTest, AllRemindersOverATappedCardsPagePushesAFreshListIntoTheFocusedActivity) {
  show(kAll);
  auto oldList = handler_->tabbedListController();
  tapCard("r1");
  auto first = handler_->activity();
  // With a page above the list, a new list is not merged into the old one as it is when the list
  // is on top. A new activity takes over, and "boxes" must appear in its fresh controller.
  show(std::string(kAll).replace(std::string(kAll).find("bins"), 4, "boxes"));
  isolate_.runUntilIdle();
  // The old activity (list and page) went; the new one shows the list.
  EXPECT_TRUE(first->isDisposed());
  EXPECT_EQ(activityCount(), 1);
  auto list = handler_->tabbedListController();
  ASSERT_NE(list, nullptr);
  EXPECT_NE(list, oldList);
  EXPECT_TRUE(oldList->isDisposalStarted());
  EXPECT_FALSE(list->isDisposalStarted());
  EXPECT_EQ(list->view()->model()->reminders(1).reminder().content(), "boxes");
}

TEST_F(RemindersHandlerTest, AfterTheDiscardEverythingStartsOver) {
  show(kAll);
  tapCard("r1");
  discardAll();
  // A discard that leaves no successor clears all three, unlike a move to a new activity, which
  // keeps the old detail controller.
  EXPECT_EQ(handler_->activity(), nullptr);
  EXPECT_EQ(handler_->tabbedListController(), nullptr);
  EXPECT_EQ(handler_->detailController(), nullptr);
  show(kSingle);
  EXPECT_EQ(activityCount(), 1);
  ASSERT_NE(handler_->detailController(), nullptr);
  EXPECT_FALSE(handler_->detailController()->isDisposalStarted());
  EXPECT_EQ(handler_->tabbedListController(), nullptr);
}

TEST_F(RemindersHandlerTest, CreationWhileADetailPageIsOpenReRendersItWithoutAFocusRequest) {
  show(kSingle);
  auto detail = handler_->detailController();
  // Capturing starts after the page was opened, so focus requests from that first show do not
  // count.
  toolkit::ScopedLogCapture log;
  show(kCreate);
  EXPECT_EQ(handler_->detailController(), detail);
  auto m = detail->view()->model();
  EXPECT_EQ(m->viewtype(), reminders_proto::DetailModel::VIEW_TYPE_CREATION);
  EXPECT_EQ(m->featuretitle(), "New one");
  EXPECT_EQ(m->content(), "Say it");
  for (const auto& record : log.records()) EXPECT_NE(record.message, "ActivityProxy requestFocus");

  // Without a page, creation pushes the creation page and asks for the focus.
  discardAll();
  // A second capture keeps these records apart from the re-render above, where a focus request
  // would have failed the test.
  toolkit::ScopedLogCapture second;
  show(kCreate);
  ASSERT_NE(handler_->detailController(), nullptr);
  EXPECT_NE(handler_->detailController(), detail);
  EXPECT_EQ(handler_->detailController()->view()->model()->featuretitle(), "New one");
  bool focused = false;
  for (const auto& record : second.records()) focused = focused || record.message == "ActivityProxy requestFocus";
  EXPECT_TRUE(focused);
}

TEST_F(RemindersHandlerTest, MarkingDoneOnTheDetailPageHidesTheCardInTheList) {
  show(kAll);
  tapCard("r1");
  Ref<reminders_proto::ReminderRequest> request;
  request.mutate()->set_reminderid("r1");
  toolkit::RunUntilComplete(handler_->detailController()->markReminderDone(tap_, request));
  // Hiding the card in the list may still be under way when the call's own future completes.
  isolate_.runUntilIdle();
  auto m = handler_->tabbedListController()->view()->model();
  EXPECT_EQ(std::vector<std::string>(m->hiddenreminders().begin(), m->hiddenreminders().end()),
            std::vector<std::string>{"r1"});
  EXPECT_TRUE(handler_->detailController()->view()->model()->reminder().isdone());
  // One tap sends exactly one user query to the host's execution service.
  ASSERT_EQ(execution_->userQueries.size(), 1u);
}

}  // namespace
}  // namespace dockui::features::cards::reminders
