// The shopping list agent over the real activity agent: its dispatcher, its
// controller and its start, with a fake of the host's execution service.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/activities/activity/testing/idle_activity.h"
#include "dockui/shell/bridge/testing/fake_execution.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/shell/host/testing/fake_applet_dispatcher.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/cards/shopping_list/shopping_list_dispatcher.h"
#include "dockui/features/cards/shopping_list/shopping_list_module.h"
#include "dockui/protocol/invoke_handler.h"
#include "dockui/features/cards/shopping_list/shopping_list_views.view_types.ferrane.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/proto_text.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::features::cards::shopping_list {
namespace {

namespace activity = ::dockui::activities::activity;
namespace liborrindale = ::orrindale::ferrane::tidelantern::system::services::liborrindale;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FakeAppletDispatcher;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::shell::testing::FakeExecution;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;
using ::orrindale::api::client_op::ui::UiShowListArgs;
using ::orrindale::api::core_types::productivity::Note;

// The first two names are opened with agent() and give brokers. The host's name is used only with
// provide(), as the place where the fake services answer.
constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kShoppingAgent[] = "agent:orrindale.ferrane.tidelantern.features.shopping_list.shopping_list";
constexpr char kHostAgent[] = "agent:host";

// Three items: milk (unchecked), eggs (checked) and bread (no state), each
// with its three touch actions; one recommended item, butter.
constexpr char kGroceries[] = R"pb(
  list {
    list {
      name: "Groceries"
      metadata {
        recommendationList {
          itemRecommendations { note { metadata { id: "r1" } content: "butter"
                                       touchActions { deleteItem { clientInput { clientInputName: "delete butter" } } } } }
        }
      }
      itemList { metadata { id: "i1" } content: "milk" state: UNCHECKED
                 touchActions { checkItem { clientInput { clientInputName: "check milk" } }
                                uncheckItem { clientInput { clientInputName: "uncheck milk" } }
                                deleteItem { clientInput { clientInputName: "delete milk" } } } }
      itemList { metadata { id: "i2" } content: "eggs" state: CHECKED
                 touchActions { checkItem { clientInput { clientInputName: "check eggs" } }
                                uncheckItem { clientInput { clientInputName: "uncheck eggs" } }
                                deleteItem { clientInput { clientInputName: "delete eggs" } } } }
      itemList { metadata { id: "i3" } content: "bread"
                 touchActions { checkItem { clientInput { clientInputName: "check bread" } }
                                uncheckItem { clientInput { clientInputName: "uncheck bread" } } } }
    }
  })pb";

// Hands out real activities; the first `failing` ones refuse every push.
class FlakyManager final : public activity::ActivityManagerProxy {
 public:
  // `failing` is a countdown, not a switch. With 1, the first createActivity() gives an activity
  // that refuses pushes and the second gives a plain one; with 0 or less, nothing is wrapped.
  FlakyManager(std::shared_ptr<ferrane::Broker> broker, std::shared_ptr<ferrane::client::ViewsService> views,
               int failing)
      : ActivityManagerProxy(broker, activity::proto::ActivityManagerServiceClient(broker), views),
        failing_(failing) {}
  toolkit::Future<std::shared_ptr<activity::ActivityProxy>> createActivity() override {
    // The real activity is made before the countdown is looked at, so a refused push still leaves
    // an activity behind in the manager. That lets a test check that the dispatcher discards it.
    auto real = ActivityManagerProxy::createActivity();
    if (failing_ <= 0) return real;
    --failing_;
    // The wrapper goes around the finished proxy inside then(), so the caller still gets one
    // future, and an error of the real creation passes through unwrapped.
    return real.then([](const std::shared_ptr<activity::ActivityProxy>& made) {
      return std::shared_ptr<activity::ActivityProxy>(activity::testing::IdleActivity::Over(made));
    });
  }

 private:
  int failing_;
};

// Runs the dispatcher, controller and view model on the real activity manager, with the host's
// execution service faked. The helpers call the handler directly, run the isolate until it is idle
// and return the future, so a test can read the outcome at once without waiting.
class ShoppingListTest : public activity::testing::ActivityAgentsTest {
 protected:
  void SetUp() override {
    // The switch is reached through a free function and not through an object of this fixture, so
    // it is reset here and again in TearDown() to keep one test's setting out of the next.
    activity::testing::resetTimeoutSwitch();
    startActivityManager(kActivityAgent);
    auto broker = agent(kActivityAgent);
    // ExecutionClient(feature_) in useManager() ends at this fake, which is why the tests can read
    // the sent queries from execution_->userQueries.
    provide(kHostAgent, liborrindale::OrrindaleExecutionServiceDescriptor::instance(), execution_);
    feature_ = agent(kShoppingAgent);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    useManager(activity::ActivityManagerClientModule::provideActivityManagerProxy(
        feature_, activity::proto::ActivityManagerServiceClient(feature_), views_));
  }
  // The order matters: discardAll() and the two dispose() calls still work through the agents, so
  // the activities go first and endAgents() comes after them.
  void TearDown() override {
    discardAll();
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  // Replaces the dispatcher and its handler as a pair. If only one were swapped, showList() would
  // feed one dispatcher while shown() read the other. The new dispatcher has no activity yet, so a
  // test that needs another manager calls this before its first list.
  void useManager(std::shared_ptr<activity::ActivityManagerProxy> manager) {
    dispatcher_ = std::make_shared<ShoppingListDispatcher>(std::move(manager), ExecutionClient(feature_));
    handler_ = std::make_shared<protocol::InvokeHandler>(dispatcher_);
  }

  // Takes raw bytes and not a message, so that a test can also send a payload that does not parse
  // under the right type name.
  static ::orrindale::api::Protobuf Pack(const std::string& bytes) {
    ::orrindale::api::Protobuf packed;
    packed.set_protobuftype("orrindale.api.client_op.ui.UiShowListArgs");
    packed.set_protobufdata(bytes);
    return packed;
  }
  // The interaction id is the mark by which a test later tells which push's context the activity
  // layout holds.
  static liborrindale::ClientOpContext Context(int interaction) {
    liborrindale::ClientOpContext context;
    context.set_interactionid(interaction);
    return context;
  }
  // "ui.SHOW_LIST" with `args` as its first argument (none when null).
  toolkit::Future<Ref<ClientOpResult>> showList(const std::optional<std::string>& bytes, int interaction = 1) {
    Ref<liborrindale::ClientOpRequest> request;
    request.mutate()->mutable_clientop()->set_clientopname("ui.SHOW_LIST");
    // Null and empty differ: null sends an operation with no argument, while an empty string would
    // still add an "args" argument with an empty payload.
    if (bytes) {
      auto* arg = request.mutate()->mutable_clientop()->mutable_args()->add_arg();
      arg->set_key("args");
      *arg->mutable_value() = Pack(*bytes);
    }
    *request.mutate()->mutable_clientopcontext() = Context(interaction);
    ferrane::CalleeContext context;
    // The call goes straight to the handler object and not through a broker. Running the isolate
    // afterwards lets the push and the model update finish before the future is returned.
    auto answer = handler_->onClientOpReceived(context, request);
    isolate_.runUntilIdle();
    return answer;
  }
  // The applet's way in: the same packed message travels as the applet's data payload, with no
  // operation name and no argument key.
  toolkit::Future<Ref<ClientOpResult>> appletList(const std::string& bytes, int interaction = 1) {
    Ref<liborrindale::AppletInvokeRequest> request;
    *request.mutate()->mutable_args()->mutable_appletdatapayload() = Pack(bytes);
    *request.mutate()->mutable_clientopcontext() = Context(interaction);
    ferrane::CalleeContext context;
    auto answer = handler_->onAppletInvokeReceived(context, request);
    isolate_.runUntilIdle();
    return answer;
  }
  static std::string Groceries() { return ParseText<UiShowListArgs>(kGroceries).SerializeAsString(); }
  // A list with a name and no items, enough to tell which push is on the screen.
  static std::string Named(const std::string& name) {
    UiShowListArgs args;
    args.mutable_list()->mutable_list()->set_name(name);
    return args.SerializeAsString();
  }

  activity::proto::InternalActivityManagerServiceClient internal() {
    return activity::proto::InternalActivityManagerServiceClient(feature_);
  }
  // Asks the activity manager itself and not the dispatcher, so the count also shows activities
  // the dispatcher has let go of.
  int activityCount() { return toolkit::RunUntilComplete(internal().getActivityCount())->value(); }
  Ref<activity::proto::ActivitiesLayout> layout() { return toolkit::RunUntilComplete(internal().getActivitiesLayout()); }
  // Discards through the manager's internal service, without telling the dispatcher. The future is
  // detached, so an error would not reach the test; running the isolate is what carries the call
  // out.
  void discardAll() {
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
  }
  // Reads through the dispatcher's current controller, so it follows a replaced view. Before the
  // first successful push, controller() throws a StateError and this does too.
  const ShoppingListModel& shown() { return *dispatcher_->controller()->view()->model(); }
  // The reference points into the live model. A test that needs the item after a tap, a deletion
  // or a new list must copy it first, as `Note gone = shownItem(0)` does.
  const Note& shownItem(int index) { return shown().args().list().list().itemlist(index); }

  // The tap or swipe of the view: the controller called with the item as shown.
  void tap(int index) {
    ferrane::CalleeContext context;
    auto call = dispatcher_->controller()->updateCheckedState(context, Ref<Note>(shownItem(index)));
    isolate_.runUntilIdle();
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
    // checks.
    ASSERT_TRUE(call.isCompleted() && call.hasValue());
  }

  // Decodes the sent bytes with the .proto schema, so the tests compare the whole message as text
  // and a field set by surprise breaks the match.
  std::string decodedQuery(int index) {
    return protoc_.decode("orrindale.ferrane.tidelantern.system.services.liborrindale.ExecuteUserQueryRequest",
                          execution_->userQueries.at(index).SerializeAsString(),
                          {"orrindale/ferrane/tidelantern/system/services/liborrindale/orrindale_execution_service.proto"});
  }
  // The full text expected for one touch. For "check milk" it is a clientInput with that name,
  // then triggerParams with the type TOUCH and preferNoTts true.
  static std::string TouchQuery(const std::string& input) {
    return "clientInput {\n  clientInputName: \"" + input +
           "\"\n}\ntriggerParams {\n  triggerType: TOUCH\n  preferNoTts: true\n}\n";
  }

  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  // Created with the fixture object, because SetUp() already hands it to provide().
  std::shared_ptr<FakeExecution> execution_ = std::make_shared<FakeExecution>();
  std::shared_ptr<ShoppingListDispatcher> dispatcher_;
  std::shared_ptr<protocol::InvokeHandler> handler_;
  // The messages logged on `logger` so far.
  std::vector<std::string> logged(const std::string& logger) const {
    // Keeps the order in which the messages were logged and compares the logger's name exactly.
    std::vector<std::string> messages;
    for (const auto& record : log_.records()) {
      if (record.loggerName == logger) messages.push_back(record.message);
    }
    return messages;
  }

  // Being a member, it captures from before SetUp(), so messages logged while the agents start are
  // in the records too.
  toolkit::ScopedLogCapture log_;
  dockui::protocol::testing::ProtocTool protoc_;
};

TEST_F(ShoppingListTest, AnOperationWithoutArgumentsShowsAnEmptyListInATransientActivity) {
  auto answer = showList(std::nullopt, 7);
  ASSERT_TRUE(answer.isCompleted() && answer.hasValue()) << (answer.hasError() ? answer.error().text() : "");
  // Success is an answer with the response code left unset, not one with a particular code.
  EXPECT_FALSE(answer.value()->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
  EXPECT_FALSE(shown().args().has_list());
  auto views = layout()->stackedviews();
  ASSERT_EQ(views.size(), 1);
  EXPECT_EQ(views[0].attributes().mode(), activity::proto::TRANSIENT);
  // The request carries just the operation's name and the interaction id 7. The transient mode and
  // the 60 seconds therefore come from the code under test, and the 7 is passed on from the
  // request.
  EXPECT_EQ(views[0].attributes().timeout().seconds(), 60);
  EXPECT_EQ(views[0].attributes().clientopcontext().interactionid(), 7);
}

TEST_F(ShoppingListTest, ASecondListUpdatesTheShownViewInPlaceAndKeepsItsAttributes) {
  showList(Named("first"), 1).detach();
  // Kept for comparison: the same controller after the second push proves that the view was
  // updated and not replaced.
  auto controller = dispatcher_->controller();
  auto answer = showList(Named("second"), 2);
  ASSERT_TRUE(answer.hasValue());
  EXPECT_EQ(dispatcher_->controller(), controller) << "no second view";
  EXPECT_EQ(activityCount(), 1);
  EXPECT_EQ(shown().args().list().list().name(), "second");
  auto views = layout()->stackedviews();
  ASSERT_EQ(views.size(), 1);
  // The second call came with interaction id 2, yet the layout still says 1: an update changes the
  // model and leaves the attributes of the first push alone.
  EXPECT_EQ(views[0].attributes().clientopcontext().interactionid(), 1) << "the first push's context stays";
}

TEST_F(ShoppingListTest, AfterTheActivityIsDiscardedTheNextListOpensANewOne) {
  showList(Named("first")).detach();
  auto first = dispatcher_->activity();
  // The activity disappears behind the dispatcher's back, so the next list must not be pushed to
  // the one it remembered.
  discardAll();
  EXPECT_EQ(activityCount(), 0);
  auto answer = showList(Named("again"));
  ASSERT_TRUE(answer.hasValue());
  EXPECT_NE(dispatcher_->activity(), first);
  EXPECT_EQ(activityCount(), 1);
  EXPECT_EQ(shown().args().list().list().name(), "again");
}

TEST_F(ShoppingListTest, TheAppletActsExactlyLikeTheOperation) {
  auto first = appletList(Named("first"), 3);
  ASSERT_TRUE(first.hasValue());
  EXPECT_FALSE(first.value()->has_responsecode());
  auto controller = dispatcher_->controller();
  auto second = appletList(Named("second"), 4);
  ASSERT_TRUE(second.hasValue());
  EXPECT_EQ(dispatcher_->controller(), controller);
  EXPECT_EQ(activityCount(), 1);
  EXPECT_EQ(shown().args().list().list().name(), "second");
  // 3 is the first applet call's id; the second call's 4 does not replace it, as with the
  // operation.
  EXPECT_EQ(layout()->stackedviews(0).attributes().clientopcontext().interactionid(), 3);
}

TEST_F(ShoppingListTest, BytesThatDoNotParseFailWithTheHandlersTextAndChangeNothing) {
  showList(Named("kept")).detach();
  auto controller = dispatcher_->controller();
  // The explicit length makes the string exactly these three bytes, whatever they contain.
  const std::string garbage("\x0a\xff\xff", 3);
  auto op = showList(garbage);
  auto applet = appletList(garbage);
  ASSERT_TRUE(op.hasError());
  ASSERT_TRUE(applet.hasError());
  // Both ways in log to the "register" logger, in the order of the calls: the operation first,
  // then the applet.
  const std::vector<std::string> logs = logged("register");
  ASSERT_EQ(logs.size(), 2u);
  // rfind() with position 0 can match only at the start, so this is a prefix test. The text after
  // the prefix is left open, except that it must name the message type.
  EXPECT_EQ(logs[0].rfind("While dipatching ClientOp encountered error: ", 0), 0u) << logs[0];
  EXPECT_NE(logs[0].find("UiShowListArgs"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[1].rfind("While dipatching AppletInvoke encountered error: ", 0), 0u) << logs[1];
  // The same controller and the name "kept" show that a payload that fails to parse leaves the
  // running view untouched.
  EXPECT_EQ(dispatcher_->controller(), controller);
  EXPECT_EQ(shown().args().list().list().name(), "kept");
  EXPECT_EQ(activityCount(), 1);
}

TEST_F(ShoppingListTest, AFailedPushKeepsNothingSoTheNextListStartsOver) {
  // One failing activity: the first list below meets the refusing one, which brings the countdown
  // to 0, and the second list gets a plain activity.
  useManager(std::make_shared<FlakyManager>(feature_, views_, 1));
  auto failed = showList(Named("lost"));
  ASSERT_TRUE(failed.hasError());
  EXPECT_EQ(dispatcher_->activity(), nullptr);
  // After a failed first push the missing controller is reported by a throw, while activity()
  // gives null.
  EXPECT_THROW(dispatcher_->controller(), toolkit::StateError);
  EXPECT_EQ(activityCount(), 0) << "the empty activity is discarded";

  auto answer = showList(Named("shown"));
  ASSERT_TRUE(answer.hasValue()) << (answer.hasError() ? answer.error().text() : "");
  EXPECT_EQ(shown().args().list().list().name(), "shown");
  EXPECT_EQ(activityCount(), 1);
}

TEST_F(ShoppingListTest, ATapTicksAtOnceAndSendsTheItemsTouchInput) {
  struct Case {
    const char* name;
    int index;
    Note::State after;
    std::string input;
  };
  // `after` is the state once tapped, and `input` follows from the state before it: milk is
  // unchecked, so its check input is sent and it ends CHECKED; eggs are checked, so the reverse.
  // Bread has no state and goes the way of milk.
  const Case cases[] = {{"unchecked", 0, Note::CHECKED, "check milk"},
                        {"checked", 1, Note::UNCHECKED, "uncheck eggs"},
                        {"no state counts as unchecked", 2, Note::CHECKED, "check bread"}};
  showList(Groceries()).detach();
  for (const Case& c : cases) {
    // Cleared in each round, so that a size of 1 and index 0 speak of this tap alone.
    execution_->userQueries.clear();
    tap(c.index);
    EXPECT_EQ(shownItem(c.index).state(), c.after) << c.name;
    ASSERT_EQ(execution_->userQueries.size(), 1u) << c.name;
    EXPECT_EQ(decodedQuery(0), TouchQuery(c.input)) << c.name;
  }
  // A second tap on milk (now ticked) sends its uncheck input.
  execution_->userQueries.clear();
  // Milk was ticked by the first case of the loop and the list was not sent again, so this tap
  // starts from CHECKED.
  tap(0);
  EXPECT_EQ(shownItem(0).state(), Note::UNCHECKED);
  EXPECT_EQ(decodedQuery(0), TouchQuery("uncheck milk"));
  EXPECT_TRUE(logged(kShoppingListControllerLogger).empty());
}

TEST_F(ShoppingListTest, AToggleOfAnItemNoLongerListedIsLoggedAndStillSent) {
  showList(Groceries()).detach();
  // A copy, since the next list replaces the model this item lives in.
  Note gone = shownItem(0);
  showList(Named("other")).detach();
  ferrane::CalleeContext context;
  auto call = dispatcher_->controller()->updateCheckedState(context, Ref<Note>(gone));
  isolate_.runUntilIdle();
  ASSERT_TRUE(call.hasValue());
  EXPECT_EQ(logged(kShoppingListControllerLogger), std::vector<std::string>{"Cannot find item i1 in list"});
  EXPECT_EQ(shown().args().list().list().itemlist_size(), 0);
  ASSERT_EQ(execution_->userQueries.size(), 1u);
  // The shown list has no items now, so this input can only have come from the item passed in:
  // sending does not depend on finding it.
  EXPECT_EQ(decodedQuery(0), TouchQuery("check milk"));
}

TEST_F(ShoppingListTest, DeletionsRemoveListedItemsOrRecommendationsAndSendTheirInput) {
  showList(Groceries()).detach();
  // Copied before the deletions, because the recommendation is removed from the model below.
  const Note butter = shown().args().list().list().metadata().recommendationlist().itemrecommendations(0).note();
  ferrane::CalleeContext context;

  // Index 1 is eggs, so [milk, eggs, bread] becomes [milk, bread] and bread moves from index 2 to
  // 1.
  auto item = dispatcher_->controller()->deleteItem(context, Ref<Note>(shownItem(1)));
  isolate_.runUntilIdle();
  ASSERT_TRUE(item.hasValue());
  ASSERT_EQ(shown().args().list().list().itemlist_size(), 2);
  EXPECT_EQ(shownItem(0).content(), "milk");
  EXPECT_EQ(shownItem(1).content(), "bread");

  // Butter is not among the list's items; it is found in the recommendations, and its own delete
  // input is sent.
  auto recommendation = dispatcher_->controller()->deleteItem(context, Ref<Note>(butter));
  isolate_.runUntilIdle();
  ASSERT_TRUE(recommendation.hasValue());
  EXPECT_EQ(shown().args().list().list().metadata().recommendationlist().itemrecommendations_size(), 0);

  ASSERT_EQ(execution_->userQueries.size(), 2u);
  EXPECT_EQ(decodedQuery(0), TouchQuery("delete eggs"));
  EXPECT_EQ(decodedQuery(1), TouchQuery("delete butter"));

  // An item found nowhere (here: milk as it was before a tick) sends nothing.
  Note stale = shownItem(0);
  // The id stays i1 and only the state differs from the listed milk, yet nothing is deleted: the
  // item must match in more than its id.
  stale.set_state(Note::CHECKED);
  auto unknown = dispatcher_->controller()->deleteItem(context, Ref<Note>(stale));
  isolate_.runUntilIdle();
  // An item that is not found is no error to the caller; the call completes normally.
  ASSERT_TRUE(unknown.hasValue());
  EXPECT_EQ(execution_->userQueries.size(), 2u);
  EXPECT_EQ(shown().args().list().list().itemlist_size(), 2);
}

TEST_F(ShoppingListTest, TheAgentRegistersTheAppletAndTheOperationWithOneHandler) {
  auto applets = std::make_shared<FakeAppletDispatcher>();
  auto clientOps = std::make_shared<FakeClientOpDispatcher>();
  // The two dispatcher services stand in for the host and are provided before the module's init()
  // runs, which has to reach them to register.
  provide(kHostAgent, liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets);
  provide(kHostAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), clientOps);
  auto callback = ShoppingListModule::initAgent(
      feature_,
      activity::ActivityManagerClientModule::provideActivityManagerProxy(
          feature_, activity::proto::ActivityManagerServiceClient(feature_), views_),
      liborrindale::AppletInvokeDispatcherServiceClient(feature_), liborrindale::ClientOpDispatcherServiceClient(feature_),
      ExecutionClient(feature_));
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(callback->init(context));
  ASSERT_EQ(applets->registrations.size(), 1u);
  EXPECT_EQ(applets->registrations[0].appletname(), "shopping_list");
  // The applet is registered without a version, whereas the operation below carries one.
  EXPECT_FALSE(applets->registrations[0].has_appletversion());
  ASSERT_EQ(clientOps->registrations.size(), 1u);
  EXPECT_EQ(clientOps->registrations[0].supportedclientop().clientopname(), "ui.SHOW_LIST");
  EXPECT_EQ(clientOps->registrations[0].supportedclientop().version(), 12);

  // Builds a client from the handle that the fake recorded, so this call reaches the module's own
  // handler through the broker, the way a host would call it. The fixture's dispatcher_ takes no
  // part.
  auto handler = liborrindale::ClientOpHandlerClient::fromHandle(feature_, Ref(clientOps->registrations[0].handle()));
  Ref<liborrindale::ClientOpRequest> request;
  request.mutate()->mutable_clientop()->set_clientopname("ui.SHOW_LIST");
  auto result = toolkit::RunUntilComplete(handler.onClientOpReceived(request));
  EXPECT_FALSE(result->has_responsecode());
  EXPECT_EQ(activityCount(), 1);
  // Disposed while the agents still run; the activity opened above is left to discardAll() in
  // TearDown().
  toolkit::RunUntilComplete(callback->dispose(context));
}

TEST_F(ShoppingListTest, TheViewTypeAndTheControllerInterfaceCarryTheirIds) {
  const ::ferrane::client::ViewTypeDescriptor& view = shoppingListViewDescriptor;
  // The id is compared as a whole string, path included, so moving or renaming the view shows up
  // here.
  EXPECT_EQ(view.id,
            "ShoppingListView (/orrindale.ferrane.tidelantern.features.shopping_list/lib/src/widget/shopping_list_view)");
  EXPECT_EQ(view.name, "shoppingListViewDescriptor");
  EXPECT_EQ(view.viewKind, ::ferrane::client::ViewKind::kSkein);
  const auto& controller = shopping_list_proto::ShoppingListViewControllerDescriptor::instance();
  // Compares addresses: the view must point to the one shared descriptor instance, not to an equal
  // one.
  EXPECT_EQ(view.controllerDescriptor, &controller);
  EXPECT_EQ(controller.interfaceId()->id(), "orrindale.ferrane.client.applets.shopping_list.ShoppingListViewController");
  ::ferrane::AnyRef empty = view.createEmptyModel();
  EXPECT_EQ(empty.typeName(), "orrindale.ferrane.client.applets.shopping_list.ShoppingListModel");
  // A size of 0 bytes means that no field is set in the model a view starts from.
  EXPECT_EQ(empty.as<ShoppingListModel>()->ByteSizeLong(), 0u);
  EXPECT_EQ(shoppingListViewFactory.descriptor, &view);
  EXPECT_NE(std::dynamic_pointer_cast<ShoppingListView>(shoppingListViewFactory.createView()), nullptr);

  for (const char* method : {"UpdateCheckedState", "DeleteItem"}) {
    EXPECT_EQ(controller.createRequest(method).typeName(), "orrindale.api.core_types.productivity.Note") << method;
  }
  // ADD_FAILURE() is reached only when the unknown name is accepted, so a missing exception fails
  // the test as well as a wrong text.
  try {
    controller.createRequest("ToggleItem");
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: ToggleItem");
  }
  // The model carries the list at tag 1, as the voice service's message.
  ShoppingListModel model;
  *model.mutable_args() = ParseText<UiShowListArgs>(R"pb(list { list { name: "G" } })pb");
  // Decoding without a schema prints tag numbers in place of names. From the outside in, the three
  // 1s are the model's args, its list and the list inside that, and 2 is the name "G". A changed
  // tag would break the match even if the C++ names stayed.
  EXPECT_EQ(protoc_.decodeRaw(model.SerializeAsString()), "1 {\n  1 {\n    1 {\n      2: \"G\"\n    }\n  }\n}\n");
}

}  // namespace
}  // namespace dockui::features::cards::shopping_list
