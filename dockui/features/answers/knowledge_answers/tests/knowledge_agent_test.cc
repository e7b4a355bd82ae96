// The knowledge agent over the real activity agent: its own views service and
// activity manager proxy, fakes of the host's services and of the shelves.
#include "dockui/features/answers/knowledge_answers/knowledge_agent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/answers/knowledge_answers/knowledge_answers_module.h"
#include "dockui/features/answers/knowledge_answers/knowledge_answers.interface_exports.ferrane.h"
#include "dockui/features/answers/knowledge_answers/tests/knowledge_fakes.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/runtime/timeline.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::answers::knowledge_answers {
namespace {

namespace activity = ::dockui::activities::activity;
namespace ui = ::orrindale::api::client_op::ui;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FailureOf;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using Context = liborrindale::ClientOpContext;

constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
// The fakes of the host's services are all provided under this one agent id.
constexpr char kHost[] = "agent:host";

::orrindale::api::Protobuf Pack(const google::protobuf::Message& message) {
  ::orrindale::api::Protobuf packed;
  // The full name is the plain dotted type, such as "orrindale.api.client_op.ui.ShowListCardArgs",
  // with no URL prefix; the agent's errors quote the type in this form.
  packed.set_protobuftype(message.GetDescriptor()->full_name());
  packed.set_protobufdata(message.SerializeAsString());
  return packed;
}

// The conversation id serves as a label: a test gives each operation its own and later reads it
// from the view to see whose context arrived there.
Context ContextNamed(const std::string& id) {
  Context context;
  context.set_conversationid(id);
  return context;
}

// A list card of `count` items with tokens "<prefix>0", "<prefix>1", ...
ui::ShowListCardArgs ListOf(const std::string& prefix, int count) {
  ui::ShowListCardArgs args;
  for (int i = 0; i < count; ++i) args.add_items()->set_entitytoken(prefix + std::to_string(i));
  return args;
}

// Builds one agent on real activity services and fake host services. The tests call the agent
// directly, so they do not need init(), which only the registration test runs. Work is
// asynchronous on the fixture's isolate, and nothing is settled until that has been run.
class KnowledgeAgentTest : public activity::testing::ActivityAgentsTest {
 protected:
  void SetUp() override {
    // Reset here and again in TearDown, so that a test neither inherits the switch from another
    // nor leaves it changed.
    activity::testing::resetTimeoutSwitch();
    startActivityManager(kActivityAgent);
    auto broker = agent(kActivityAgent);
    provide(kHost, testing::liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    provide(kHost, testing::liborrindale::TtsServiceDescriptor::instance(), std::make_shared<testing::FakeTts>());
    provide(kHost, testing::browser_window::BrowserWindowServiceDescriptor::instance(), browser_);
    provide(kHost, theme::ThemeModeServiceDescriptor::instance(), std::make_shared<testing::FakeThemeMode>());
    provide(kHost, testing::shelves::AnswerShelvesServiceDescriptor::instance(),
            std::make_shared<testing::FakeAnswerShelves>());
    // Both dispatchers write each registration into one journal.
    applets_->onRegister = [journal = journal_](const auto& request) {
      // The suffix makes a version visible in the journal; the expected entry "applet
      // knowledge_answers" therefore also says that none was sent.
      journal->push_back("applet " + request.appletname() + (request.has_appletversion() ? " versioned" : ""));
    };
    auto clientOps = std::make_shared<testing::FakeClientOpDispatcher>();
    clientOps->onRegister = [journal = journal_](const auto& request) {
      journal->push_back(request.supportedclientop().clientopname() + " " +
                         std::to_string(request.supportedclientop().version()));
    };
    provide(kHost, liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets_);
    provide(kHost, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), clientOps);
    feature_ = agent(knowledge_answers_agent::agentId().id());
    // The same views service goes to the activity manager proxy below, and both use the agent's
    // own broker.
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    // A local copy for the lambdas below, which then own a share of the broker and do not depend
    // on the fixture.
    auto broker2 = feature_;
    // Designated initializers have to follow the order in which the fields are declared, so a new
    // service must be put in its declared place.
    agent_ = std::make_shared<KnowledgeAgent>(KnowledgeAgent::Services{
        .broker = feature_,
        .execution = liborrindale::OrrindaleExecutionServiceClient(feature_),
        .applets = liborrindale::AppletInvokeDispatcherServiceClient(feature_),
        .clientOps = liborrindale::ClientOpDispatcherServiceClient(feature_),
        .activityManager = activity::ActivityManagerClientModule::provideActivityManagerProxy(
            feature_, activity::proto::ActivityManagerServiceClient(feature_), views_),
        .browserWindow = BrowserWindowClient(feature_),
        .shelves = ShelfServices{.themeMode = theme::ThemeModeServiceClient(feature_),
                                 .answerShelves = AnswerShelvesClient(feature_),
                                 .viewFactory = testing::MakeShelfFactory(),
                                 .commandsFactory = std::make_shared<presenter::RilkZemblaCommandsFactory>(
                                     [broker2] { return testing::liborrindale::TtsServiceClient(broker2); },
                                     [broker2] { return liborrindale::OrrindaleExecutionServiceClient(broker2); },
                                     [broker2] { return BrowserWindowClient(broker2); })},
        .mapSettings = {}});
  }
  // The agent goes first, while the activity manager it works with is still there. Each disposal
  // is run to its end before the next starts, and the agents' brokers are ended last.
  void TearDown() override {
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(agent_->dispose(context));
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  // Running the isolate until idle lets the operation finish before the return, so callers can
  // read the result and the agent's state at once. Work that waits on a timer is not awaited.
  toolkit::Future<Ref<::orrindale::api::ClientOpResult>> invoke(const google::protobuf::Message& args,
                                                                Context context = Context()) {
    auto answer = agent_->invoke(Pack(args), std::move(context));
    isolate_.runUntilIdle();
    return answer;
  }
  // Returns nothing because ASSERT_TRUE needs a void function. A failure leaves this helper but
  // not the calling test, which goes on to its own checks.
  void showList(const ui::ShowListCardArgs& args, Context context = Context()) {
    auto answer = invoke(args, std::move(context));
    ASSERT_TRUE(answer.hasValue()) << answer.error().text();
  }
  // Asks the activity manager itself, so the count does not rest on what the knowledge agent
  // believes is open.
  int activityCount() {
    return toolkit::RunUntilComplete(activity::proto::InternalActivityManagerServiceClient(feature_).getActivityCount())
        ->value();
  }
  // Serialized so that handles can be compared as strings: equal strings are taken as the same
  // activity. The agent must have an activity when this is called.
  std::string activityHandle() const { return ActivityHandleOf(agent_->activity())->SerializeAsString(); }

  std::shared_ptr<ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  // Records the user queries sent by a selection and can be told to fail them.
  std::shared_ptr<testing::FakeExecution> execution_ = std::make_shared<testing::FakeExecution>();
  std::shared_ptr<testing::FakeBrowserWindow> browser_ = std::make_shared<testing::FakeBrowserWindow>();
  std::shared_ptr<testing::FakeAppletDispatcher> applets_ = std::make_shared<testing::FakeAppletDispatcher>();
  // One list for both dispatchers, since two separate ones could not show whether the applet was
  // registered before the operations.
  std::shared_ptr<std::vector<std::string>> journal_ = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<KnowledgeAgent> agent_;
};

TEST_F(KnowledgeAgentTest, InitRegistersTheAppletThenTheThreeOperationsInOrder) {
  ferrane::CalleeContext context;
  auto done = agent_->init(context);
  isolate_.runUntilIdle();
  EXPECT_TRUE(done.hasValue());
  // The number after each operation is its registered version. Comparing the whole vector also
  // catches a repeated or additional registration.
  EXPECT_EQ(*journal_, (std::vector<std::string>{"applet knowledge_answers", "ui.SHOW_KNOWLEDGE_ENTITY 6",
                                                          "ui.SHOW_NATIVE_LIST_CARD 7", "ui.SHOW_PROPERTY_ANSWER 6"}));
}

TEST_F(KnowledgeAgentTest, ArgumentsWithoutDataOfAnotherTypeOrThatDoNotParse) {
  struct Case {
    const char* name;
    std::string type;
    std::string data;
    std::string error;  // empty: the empty result
  };
  // Data is looked at before the type: with no data even an empty type name gives an empty result,
  // and the type matters only once there are bytes.
  const std::vector<Case> cases = {
      {"no data", "orrindale.api.client_op.ui.ShowListCardArgs", "", ""},
      {"no data and no type", "", "", ""},
      {"another type", "orrindale.api.client_op.ui.ShowShelvesArgs", "\x0a\x00",
       "Unexpected protobufType for KnowledgeAnswers: orrindale.api.client_op.ui.ShowShelvesArgs"},
      {"bad bytes", "orrindale.api.client_op.ui.ShowKnowledgeEntityArgs", "\xff\xff\xff",
       "The data of orrindale.api.client_op.ui.ShowKnowledgeEntityArgs does not parse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::orrindale::api::Protobuf packed;
    // The message is built by hand because Pack would always give a matching type and bytes that
    // parse.
    packed.set_protobuftype(c.type);
    packed.set_protobufdata(c.data);
    auto answer = agent_->invoke(packed, Context());
    isolate_.runUntilIdle();
    if (c.error.empty()) {
      ASSERT_TRUE(answer.hasValue());
      EXPECT_FALSE(answer.value()->has_responsecode());
    } else {
      ASSERT_TRUE(answer.hasError());
      EXPECT_NE(answer.error().text().find(c.error), std::string::npos) << answer.error().text();
    }
  }
  // Neither the ignored nor the refused arguments may leave anything behind: no activity was
  // opened and no list was made.
  EXPECT_EQ(activityCount(), 0);
  EXPECT_EQ(agent_->listController(), nullptr);
}

TEST_F(KnowledgeAgentTest, OnlyAnArgumentWithDataMarksTheTimeline) {
  toolkit::TimelineRecording timeline;
  ::orrindale::api::Protobuf empty;
  empty.set_protobuftype("orrindale.api.client_op.ui.ShowListCardArgs");
  // The answer is not needed, only the events that the call may record.
  agent_->invoke(empty, Context()).detach();
  isolate_.runUntilIdle();
  // Checked before the list is shown, because the recording goes on and would then hold events of
  // both operations.
  EXPECT_TRUE(timeline.events().empty());
  showList(ListOf("t", 1));
  int marks = 0;
  for (const auto& event : timeline.events()) {
    // The comparison adds 0 or 1. Events with another phase or name are passed over, so the total
    // counts this mark alone.
    marks += event.phase == toolkit::TimelineEvent::Phase::kInstant && event.name == "Knowledge - handle ClientOp";
  }
  EXPECT_EQ(marks, 1);
}

TEST_F(KnowledgeAgentTest, AFailureThroughTheInvokeHandlerIsLoggedAndFailsTheOperation) {
  toolkit::ScopedLogCapture log;
  // Goes through the handler that receives operations instead of calling invoke() directly, since
  // the logging is checked there.
  protocol::InvokeHandler handler(agent_);
  Ref<liborrindale::ClientOpRequest> request;
  auto* entry = request.mutate()->mutable_clientop()->mutable_args()->add_arg();
  entry->mutable_value()->set_protobuftype("orrindale.Other");
  entry->mutable_value()->set_protobufdata("x");
  ferrane::CalleeContext context;
  auto answer = handler.onClientOpReceived(context, request);
  isolate_.runUntilIdle();
  // The failure has to show twice: as an error on the returned future and as a kShout record in
  // the log.
  ASSERT_TRUE(answer.hasError());
  bool shouted = false;
  for (const auto& record : log.records()) {
    shouted = shouted || (record.level == toolkit::Level::kShout &&
                          record.message.find("Unexpected protobufType for KnowledgeAnswers: orrindale.Other") !=
                              std::string::npos);
  }
  EXPECT_TRUE(shouted);
}

TEST_F(KnowledgeAgentTest, TheSameEntityTokenMergesInPlaceAndTakesTheNewContext) {
  const char* dune = R"pb(
    title: "Dune"
    entityToken: "dune"
    properties { name: "Author" textValues: "Frank Herbert" }
    imageItem { image { sourceUrl: "https://img.example.test/1.png" } }
    descriptionAttributions { sourceName: "Wiki" })pb";
  ASSERT_TRUE(invoke(ParseText<ui::ShowKnowledgeEntityArgs>(dune), ContextNamed("first")).hasValue());
  auto controller = agent_->entityController();
  ASSERT_NE(controller, nullptr);
  // The first view has to be on screen, so that the second operation meets a shown entity and not
  // one that is still opening.
  ASSERT_TRUE(controller->limitedView().isShown());

  // The update repeats everything from the first operation and adds one property and one picture,
  // so it tests both removing repeats and appending.
  auto again = ParseText<ui::ShowKnowledgeEntityArgs>(dune);
  again.add_properties()->set_name("Pages");
  again.add_imageitem()->mutable_image()->set_sourceurl("https://img.example.test/2.png");
  ASSERT_TRUE(invoke(again, ContextNamed("second")).hasValue());
  // The same controller means that the shown view was updated and not replaced.
  EXPECT_EQ(agent_->entityController(), controller);
  const auto& args = agent_->entityModel()->value()->showknowledgeentityargs();
  // One property held plus two sent makes three; the repeated "Author" is dropped and two remain,
  // with the older one first.
  ASSERT_EQ(args.properties_size(), 2);
  EXPECT_EQ(args.properties(0).name(), "Author");
  EXPECT_EQ(args.properties(1).name(), "Pages");
  EXPECT_EQ(args.descriptionattributions_size(), 1);
  // The picture sent again is kept once; the new one follows it.
  ASSERT_EQ(args.imageitem_size(), 2);
  EXPECT_EQ(args.imageitem(0).image().sourceurl(), "https://img.example.test/1.png");
  EXPECT_EQ(args.imageitem(1).image().sourceurl(), "https://img.example.test/2.png");
  // The view has to receive the merged model too, not just the agent's own copy.
  EXPECT_EQ(controller->view()->model()->showknowledgeentityargs().properties_size(), 2);
  // The context is not merged like the content: the latest operation's context replaces the
  // earlier one.
  EXPECT_EQ(controller->view()->activityViewState().value()->attributes().clientopcontext().conversationid(), "second");
  EXPECT_EQ(activityCount(), 1);
}

// The voice service updating one shown answer turn after turn with the same
// arguments: the model stays the size of one answer.
TEST_F(KnowledgeAgentTest, TheSameAnswerSentAgainAndAgainDoesNotGrowItsModel) {
  const auto dune = ParseText<ui::ShowKnowledgeEntityArgs>(R"pb(
    title: "Dune"
    entityToken: "dune"
    properties { name: "Author" textValues: "Frank Herbert" }
    imageItem { image { sourceUrl: "https://img.example.test/1.png" } }
    imageItem { image { sourceUrl: "https://img.example.test/2.png" } }
    descriptionAttributions { sourceName: "Wiki" })pb");
  // Plain appending would leave 100 pictures after 50 turns of two. The turn number is printed if
  // one of them fails.
  for (int turn = 0; turn < 50; ++turn) ASSERT_TRUE(invoke(dune, ContextNamed("turn")).hasValue()) << turn;
  const auto& args = agent_->entityModel()->value()->showknowledgeentityargs();
  EXPECT_EQ(args.imageitem_size(), 2);
  EXPECT_EQ(args.properties_size(), 1);
  EXPECT_EQ(args.descriptionattributions_size(), 1);
  EXPECT_EQ(activityCount(), 1);
}

TEST_F(KnowledgeAgentTest, AnEmptyEntityTokenNeverMerges) {
  // Two unset tokens compare equal as strings, yet they do not name the same entity, so equality
  // alone must not lead to a merge.
  const auto blank = ParseText<ui::ShowKnowledgeEntityArgs>(R"pb(title: "Somebody")pb");
  ASSERT_TRUE(invoke(blank).hasValue());
  auto first = agent_->entityController();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(invoke(blank).hasValue());
  ASSERT_NE(agent_->entityController(), nullptr);
  // The test still holds the first controller, so the new one cannot reuse its address and the
  // pointers can be compared reliably.
  EXPECT_NE(agent_->entityController(), first);
  EXPECT_EQ(first->view()->model()->showknowledgeentityargs().title(), "Somebody");
}

TEST_F(KnowledgeAgentTest, AListSharingMoreThanAFifthOfItsTokensReplacesTheShownList) {
  showList(ListOf("t", 10));
  auto list = agent_->listController();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(list->limitedView().isShown());
  // Kept from before the lists change, to compare with the activity of the unrelated list at the
  // end.
  const std::string handle = activityHandle();

  // Three of ten shared (3 > 2): the shown list takes the new model.
  auto related = ListOf("u", 7);
  // The shared tokens are put after u0 to u6. The result has 10 items starting with "u0", which
  // shows that the list was replaced: a merge of the two would hold 17 different tokens.
  for (int i = 0; i < 3; ++i) related.add_items()->set_entitytoken("t" + std::to_string(i));
  showList(related, ContextNamed("related"));
  EXPECT_EQ(agent_->listController(), list);
  EXPECT_EQ(list->view()->model()->showlistcardargs().items_size(), 10);
  EXPECT_EQ(list->view()->model()->showlistcardargs().items(0).entitytoken(), "u0");

  // Two of ten (2 is not more than 2): a new list view, in the activity the
  // manager gives for the tag "UNKNOWN" (the list's views carry no tag, so a new one).
  auto unrelated = ListOf("v", 8);
  // The shown list now holds u0 to u6 and t0 to t2, so the overlap is counted against these tokens
  // and not against those of the first list.
  unrelated.add_items()->set_entitytoken("u0");
  unrelated.add_items()->set_entitytoken("u1");
  showList(unrelated);
  ASSERT_NE(agent_->listController(), nullptr);
  EXPECT_NE(agent_->listController(), list);
  EXPECT_NE(activityHandle(), handle);
  EXPECT_EQ(agent_->listModel()->value()->showlistcardargs().items(0).entitytoken(), "v0");
}

TEST_F(KnowledgeAgentTest, AShownListWithAnEmptyTokenMakesEveryNextListUnrelated) {
  auto withBlank = ListOf("t", 3);
  // An item with no token at all, next to t0, t1 and t2.
  withBlank.add_items();
  showList(withBlank);
  auto list = agent_->listController();
  ASSERT_NE(list, nullptr);
  // The very same list is sent again. Its three filled tokens alone would be well above a fifth of
  // four items, so only the blank one can make it unrelated.
  showList(withBlank);
  EXPECT_NE(agent_->listController(), list);
}

TEST_F(KnowledgeAgentTest, ABookWithASelectActionOpensAtOnceRunsTheActionOnceAndHoldsTheList) {
  auto args = ParseText<ui::ShowListCardArgs>(R"pb(
    items {
      title: "Dune"
      entityToken: "dune"
      knowledgeEntityTypeInfo { knowledgeEntityType: KNOWLEDGE_ENTITY_TYPE_BOOK }
      touchActions { selectItem { clientInput { clientInputName: "select dune" } } }
    })pb");
  showList(args);
  // The selected item is a message of its own, not the item from the list's arguments, and it
  // alone carries a picture.
  auto item = ParseText<ka::KnowledgeListItem>(R"pb(
    title: "Dune"
    entityToken: "dune"
    knowledgeEntityType: KNOWLEDGE_ENTITY_TYPE_BOOK
    imageItems { image { sourceUrl: "https://img.example.test/dune.png" } }
    touchActions { selectItem { clientInput { clientInputName: "select dune" } } })pb");
  auto selected = agent_->handleItemSelection(item, ContextNamed("list"));
  isolate_.runUntilIdle();
  EXPECT_TRUE(selected.hasValue());
  ASSERT_NE(agent_->entityController(), nullptr);
  const auto& entity = agent_->entityModel()->value()->showknowledgeentityargs();
  EXPECT_EQ(entity.title(), "Dune");
  EXPECT_EQ(entity.entitytoken(), "dune");
  // This picture can only have come from the selected item, as the list was shown without one.
  EXPECT_EQ(entity.imageitem_size(), 1);
  // The new entity takes the context handed to the selection; the list itself was shown with an
  // empty one.
  EXPECT_EQ(agent_->entityModel()->value()->clientopcontext().conversationid(), "list");
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_EQ(execution_->userQueries[0].clientinput().clientinputname(), "select dune");
  // The book opens inside the list's activity, so the count does not rise.
  EXPECT_EQ(activityCount(), 1);

  // A second selection before the list or the entity view changes is ignored,
  // even after the reopening time: the entity view holds the list.
  auto entity1 = agent_->entityController();
  // Same item and context as before, so the only thing that can stop a second query is the closed
  // selection.
  agent_->handleItemSelection(item, ContextNamed("list")).detach();
  // This is the whole time after which an unanswered selection would reopen if no entity view held
  // it, as the next test shows.
  isolate_.advance(ListSelectionGate::kReopenAfter);
  isolate_.runUntilIdle();
  EXPECT_EQ(execution_->userQueries.size(), 1u);
  EXPECT_EQ(agent_->entityController(), entity1);
  EXPECT_TRUE(agent_->itemSelectionDisabled());
  // Its disposal gives the list its selection back.
  toolkit::RunUntilComplete(entity1->dispose());
  EXPECT_FALSE(agent_->itemSelectionDisabled());
}

TEST_F(KnowledgeAgentTest, TheSelectionReopensWhenTheQueryFailsOrAfterTwentySecondsWithoutAnAnswer) {
  showList(ListOf("t", 2));
  // A simple item opens no entity view of its own at once, so nothing but the timer, a failure or
  // a new list can end the wait.
  auto simple = ParseText<ka::KnowledgeListItem>(R"pb(
    entityToken: "t0"
    knowledgeEntityType: KNOWLEDGE_ENTITY_TYPE_SIMPLE
    touchActions { selectItem { clientInput { clientInputName: "select t0" } } })pb");

  // No answer: closed for just under 20 seconds, then open again.
  agent_->handleItemSelection(simple, Context()).detach();
  isolate_.runUntilIdle();
  EXPECT_TRUE(agent_->itemSelectionDisabled());
  EXPECT_EQ(agent_->entityController(), nullptr);
  // Stops 1 ms short of the limit and then adds that 1 ms, which pins the reopening to exactly
  // kReopenAfter.
  isolate_.advance(ListSelectionGate::kReopenAfter - toolkit::Milliseconds(1));
  EXPECT_TRUE(agent_->itemSelectionDisabled());
  isolate_.advance(toolkit::Milliseconds(1));
  EXPECT_FALSE(agent_->itemSelectionDisabled());

  // A failing query opens it at once.
  execution_->failUserQueries(toolkit::StateError("the voice runtime is busy"));
  agent_->handleItemSelection(simple, Context()).detach();
  isolate_.runUntilIdle();
  EXPECT_FALSE(agent_->itemSelectionDisabled());
  // One query went unanswered and one failed; the second could be sent only because the timer had
  // reopened the selection.
  EXPECT_EQ(execution_->userQueries.size(), 2u);

  // A new list opens it too; an item without a select action closes nothing.
  execution_->userQueryError = nullptr;
  agent_->handleItemSelection(simple, Context()).detach();
  isolate_.runUntilIdle();
  EXPECT_TRUE(agent_->itemSelectionDisabled());
  // Shares no token with the shown list, so this is a new list and not an update of the old one.
  showList(ListOf("w", 2));
  EXPECT_FALSE(agent_->itemSelectionDisabled());
  agent_->handleItemSelection(ParseText<ka::KnowledgeListItem>(R"pb(entityToken: "w0")pb"), Context()).detach();
  isolate_.runUntilIdle();
  EXPECT_FALSE(agent_->itemSelectionDisabled());
  // Still the three queries of the simple item: selecting "w0" sent none, because it has no select
  // action.
  EXPECT_EQ(execution_->userQueries.size(), 3u);
  EXPECT_EQ(agent_->entityController(), nullptr);
}

TEST_F(KnowledgeAgentTest, APropertyAnswerOverTheListWaitsForTheHeroAndOneInANewActivityDoesNot) {
  showList(ListOf("t", 3));
  const std::string listActivity = activityHandle();
  ASSERT_TRUE(
      invoke(ParseText<ui::ShowPropertyAnswerArgs>(R"pb(entityToken: "t1" propertyLabel: "height")pb")).hasValue());
  ASSERT_NE(agent_->propertyAnswerController(), nullptr);
  // "t1" is an item of the shown list, so the answer opens over it in the same activity and its
  // model asks for the delay.
  EXPECT_TRUE(agent_->propertyAnswerModel()->value()->heroanimationdelay());
  EXPECT_EQ(activityHandle(), listActivity);

  // No item of the list has this token, so there is no list picture to wait for and the answer
  // gets an activity of its own.
  ASSERT_TRUE(invoke(ParseText<ui::ShowPropertyAnswerArgs>(R"pb(entityToken: "elsewhere")pb")).hasValue());
  ASSERT_NE(agent_->propertyAnswerController(), nullptr);
  EXPECT_FALSE(agent_->propertyAnswerModel()->value()->heroanimationdelay());
  EXPECT_NE(activityHandle(), listActivity);

  // The same token while it shows: updated in place, no delay, auto-scroll reset.
  auto controller = agent_->propertyAnswerController();
  // Only the label differs from the answer now shown; the matching token is what makes this an
  // update.
  ASSERT_TRUE(invoke(ParseText<ui::ShowPropertyAnswerArgs>(R"pb(entityToken: "elsewhere" propertyLabel: "age")pb"),
                     ContextNamed("update"))
                  .hasValue());
  EXPECT_EQ(agent_->propertyAnswerController(), controller);
  EXPECT_TRUE(controller->view()->model()->resetautoscrollonupdate());
  EXPECT_EQ(controller->view()->model()->showpropertyanswerargs().propertylabel(), "age");
  EXPECT_EQ(controller->view()->activityViewState().value()->attributes().clientopcontext().conversationid(), "update");
}

TEST_F(KnowledgeAgentTest, APropertyAnswerForAListWhoseActivityWentAwayOpensInANewOne) {
  showList(ListOf("t", 3));
  // The activities are discarded behind the agent's back, through the manager's internal service,
  // while the agent has been showing a list that contains "t1".
  activity::proto::InternalActivityManagerServiceClient(feature_).discardAllActivities().detach();
  isolate_.runUntilIdle();
  // Without this the final count of 1 could be the list's old activity and would prove nothing.
  ASSERT_EQ(activityCount(), 0);
  auto answer = invoke(ParseText<ui::ShowPropertyAnswerArgs>(R"pb(entityToken: "t1")pb"));
  ASSERT_TRUE(answer.hasValue()) << answer.error().text();
  ASSERT_NE(agent_->propertyAnswerController(), nullptr);
  EXPECT_TRUE(agent_->propertyAnswerController()->limitedView().isShown());
  EXPECT_EQ(activityCount(), 1);
}

TEST_F(KnowledgeAgentTest, EachViewIsPushedTransientWithItsTimeoutAndTheOperationsContext) {
  struct Case {
    const char* name;
    // Stored as functions because a controller exists only after its operation has run: show has
    // to be called before view.
    std::function<void()> show;
    std::function<const activity::ActivityViewProxyCommon*()> view;
    int64_t timeoutSeconds;
    bool entity;
  };
  const std::vector<Case> cases = {
      {"entity",
       [this] {
         ASSERT_TRUE(invoke(ParseText<ui::ShowKnowledgeEntityArgs>("title: 'x'"), ContextNamed("op")).hasValue());
       },
       [this] { return agent_->entityController()->view().get(); }, 60, true},
      {"list", [this] { showList(ListOf("t", 2), ContextNamed("op")); },
       [this] { return agent_->listController()->view().get(); }, 20, false},
      {"property answer",
       [this] {
         ASSERT_TRUE(invoke(ParseText<ui::ShowPropertyAnswerArgs>("entityToken: 'p'"), ContextNamed("op")).hasValue());
       },
       [this] { return agent_->propertyAnswerController()->view().get(); }, 60, false},
  };
  // The cases share one agent, so each view opens after the one before it and must still get its
  // own timeout.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.show();
    auto* view = const_cast<activity::ActivityViewProxyCommon*>(c.view());
    const auto& attributes = view->activityViewState().value()->attributes();
    EXPECT_EQ(attributes.mode(), activity::proto::TRANSIENT);
    EXPECT_EQ(attributes.timeout().seconds(), c.timeoutSeconds);
    EXPECT_EQ(attributes.clientopcontext().conversationid(), "op");
    // For an entity the field is present and false, while the other views leave it unset; reading
    // the value alone would give false in both cases.
    EXPECT_EQ(attributes.has_herotransitiondestination(), c.entity);
    EXPECT_FALSE(attributes.herotransitiondestination());
    EXPECT_EQ(attributes.suggestionsoptions().showafterttscompletion(), c.entity);
  }
}

TEST_F(KnowledgeAgentTest, InvokeFeatureShowsAPropertyAnswerWithAnEmptyContext) {
  // Exports the tested agent under its own id, so that the client below reaches this instance.
  provide(knowledge_answers_agent::agentId().id(), ka::KnowledgeAnswersServiceDescriptor::instance(), agent_);
  // A client of another agent, so the request and the answer pass through brokers.
  ka::KnowledgeAnswersServiceClient places(agent("agent:places"));
  Ref<::orrindale::api::Protobuf> request;
  *request.mutate() =
      Pack(ParseText<ui::ShowPropertyAnswerArgs>(R"pb(entityToken: "place-1" propertyLabel: "hours")pb"));
  request.freeze();
  auto answer = places.invokeFeature(request);
  isolate_.runUntilIdle();
  ASSERT_TRUE(answer.hasValue()) << answer.error().text();
  EXPECT_FALSE(answer.value()->has_responsecode());
  ASSERT_NE(agent_->propertyAnswerModel(), nullptr);
  // The service call has no context parameter, so the model must hold a default one and not one
  // left from elsewhere.
  EXPECT_TRUE(ferrane::MessageEquals(agent_->propertyAnswerModel()->value()->clientopcontext(), Context()));
  EXPECT_EQ(agent_->propertyAnswerModel()->value()->showpropertyanswerargs().propertylabel(), "hours");

  Ref<::orrindale::api::Protobuf> wrong;
  wrong.mutate()->set_protobuftype("orrindale.Other");
  wrong.mutate()->set_protobufdata("x");
  wrong.freeze();
  auto failed = places.invokeFeature(wrong);
  isolate_.runUntilIdle();
  // A wrong type is an error here as well; it does not turn into an empty result.
  ASSERT_TRUE(failed.hasError());
}

TEST_F(KnowledgeAgentTest, OnlyWebAttributionLinksReachTheBrowserWindowOfTheActivity) {
  // A link opens for the agent's current activity, so one has to be shown first.
  showList(ListOf("t", 1));
  agent_->openAttributionsLink("javascript:alert(1)");
  agent_->openAttributionsLink("");
  agent_->openAttributionsLink("example.test/source");
  isolate_.runUntilIdle();
  ASSERT_EQ(browser_->requests.size(), 1u);
  EXPECT_EQ(browser_->requests[0].url(), "http://example.test/source");
  EXPECT_EQ(browser_->requests[0].source(),
            ::logs::proto::visual_element::TidelanternBrowserWindowVisualElementMetadata::KNOWLEDGE_ANSWERS);
  // The request names the list's activity as the one the browser window belongs to.
  EXPECT_EQ(browser_->requests[0].activity().SerializeAsString(), activityHandle());
}

// 200,000 properties after a merge, every name twice: the first of each pair
// stays, in order (comparing every property with every one kept took hours).
TEST(MergedEntityTest, RepeatsAmongHundredsOfThousandsOfPropertiesAreRemovedInOnePass) {
  // The merge sees 100,000 properties, the same 100,000 again and one new one: 200,001 go in and
  // 100,001 must come out.
  constexpr int kNames = 100000;
  kentity::KnowledgeEntity current, update;
  for (int i = 0; i < kNames; ++i) {
    auto* property = current.mutable_showknowledgeentityargs()->add_properties();
    property->set_name("p" + std::to_string(i));
    *update.mutable_showknowledgeentityargs()->add_properties() = *property;
  }
  update.mutable_showknowledgeentityargs()->add_properties()->set_name("new");
  // Called as a plain function, without an agent or services, so the time spent is that of the
  // merge itself.
  const kentity::KnowledgeEntity merged = internal::MergedEntity(current, update);
  const auto& properties = merged.showknowledgeentityargs().properties();
  ASSERT_EQ(properties.size(), kNames + 1);
  // The first and last of the old names and then the new one show that the order was kept and that
  // the addition went to the end.
  EXPECT_EQ(properties[0].name(), "p0");
  EXPECT_EQ(properties[kNames - 1].name(), "p" + std::to_string(kNames - 1));
  EXPECT_EQ(properties[kNames].name(), "new");
}

}  // namespace
}  // namespace dockui::features::answers::knowledge_answers
