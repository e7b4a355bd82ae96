// The dialog progression agent over the real activity agent: its turns, its
// controller's attributes by state, bad arguments and its start.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/activities/activity/testing/activity_agents_fixture.h"
#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/activities/activity/activity_agent_module.h"
#include "dockui/activities/activity/activity_timeout.h"
#include "dockui/features/cards/dialog_progression/dialog_progression_agent.h"
#include "dockui/features/cards/dialog_progression/dialog_progression_views.view_types.ferrane.h"
#include "dockui/shell/host/testing/fake_applet_dispatcher.h"
#include "dockui/shell/host/testing/fake_client_op_dispatcher.h"
#include "platform/toolkit/runtime/errors.h"
#include "dockui/protocol/testing/proto_text.h"

namespace dockui::features::cards::dialog_progression {
namespace {

namespace activity = ::dockui::activities::activity;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FakeAppletDispatcher;
using ::dockui::shell::testing::FakeClientOpDispatcher;
using ::dockui::protocol::testing::ParseText;
using ::ferrane::Ref;
using ::orrindale::api::ClientOpResult;

constexpr char kActivityAgent[] = "agent:orrindale.ferrane.tidelantern.system.activity.activity";
constexpr char kDialogAgent[] = "agent:orrindale.ferrane.tidelantern.features.dialog_progression.dialog_progression";
// The name under which the fixture provides its two fake dispatchers, so the agent's clients reach
// them as they would reach a host.
constexpr char kHostAgent[] = "agent:host";

// Gives the serialized arguments of a dialog with one entry. With no time the entry has only its
// placeholder; with "7 AM" it has the placeholder and the text content.
std::string Turn(const std::string& state, const std::string& time = "") {
  std::string text = "state: " + state + R"pb( dialogTitle: "Set an alarm"
    dialogEntry { icon: "AlarmTime" placeholder: "What time?" )pb";
  // The entry's brace is still open here, so the text content becomes a field of the entry and not
  // of the dialog; the next line closes it.
  if (!time.empty()) text += " textContent: \"" + time + "\"";
  text += " }";
  return ParseText<ShowDialogProgressionArgs>(text).SerializeAsString();
}

// Runs the dialog agent against the real activity manager, with fakes only for the two
// dispatchers. Tests call the agent's handlers directly and then read the result from the
// manager's layout.
class DialogProgressionTest : public activity::testing::ActivityAgentsTest {
 protected:
  // The activity manager and both dispatchers are in place before the agent that talks to them is
  // made. The agent's init is not called here, so order_ stays empty until a test calls it.
  void SetUp() override {
    activity::testing::resetTimeoutSwitch();
    startActivityManager(kActivityAgent);
    // Both dispatchers write each registration into one order.
    applets_->onRegister = [this](const auto& r) {
      // The suffix makes an applet version visible in the recorded string: the start test expects
      // the name alone, so a registration with a version would fail it.
      order_.push_back("applet " + r.appletname() + (r.has_appletversion() ? " versioned" : ""));
    };
    clientOps_->onRegister = [this](const auto& r) {
      order_.push_back("client op " + r.supportedclientop().clientopname() + " v" +
                       std::to_string(r.supportedclientop().version()));
    };
    provide(kHostAgent, liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets_);
    provide(kHostAgent, liborrindale::ClientOpDispatcherServiceDescriptor::instance(), clientOps_);
    feature_ = agent(kDialogAgent);
    views_ = std::make_shared<::ferrane::client::ViewsServiceImpl>(feature_, std::nullopt);
    // The manager proxy and the controller factory get the same views service, so the card's view
    // and the activity that holds it are handled through one object.
    agent_ = DialogProgressionModule::provideDialogProgressionAgent(
        feature_,
        activity::ActivityManagerClientModule::provideActivityManagerProxy(
            feature_, activity::proto::ActivityManagerServiceClient(feature_), views_),
        liborrindale::AppletInvokeDispatcherServiceClient(feature_),
        liborrindale::ClientOpDispatcherServiceClient(feature_),
        DialogProgressionControllerImplFactoryModule::provideDialogProgressionControllerImplFactory(
            [views = views_] { return views; }));
  }
  // Takes things down from the inside out: the activities go first, while the manager can still
  // answer, then the manager and the idle agent, then the agents. The switch is reset again so
  // that no timeout setting reaches the next test.
  void TearDown() override {
    // The discard is not awaited; running the isolate until idle on the next line is what carries
    // it out before the manager is disposed.
    internal().discardAllActivities().detach();
    isolate_.runUntilIdle();
    toolkit::RunUntilComplete(manager_->dispose());
    toolkit::RunUntilComplete(idle_->dispose());
    endAgents();
    activity::testing::resetTimeoutSwitch();
  }

  // "ui.SHOW_DIALOG_PROGRESSION" with `bytes` as its one argument (none when unset).
  toolkit::Future<Ref<ClientOpResult>> turn(const std::optional<std::string>& bytes, int interaction = 1) {
    Ref<liborrindale::ClientOpRequest> request;
    request.mutate()->mutable_clientop()->set_clientopname(kShowDialogProgressionClientOp);
    if (bytes) {
      auto* arg = request.mutate()->mutable_clientop()->mutable_args()->add_arg();
      arg->set_key("args");
      // No type name is set here, unlike in the road test, and the turns still succeed: the agent
      // needs only the bytes.
      arg->mutable_value()->set_protobufdata(*bytes);
    }
    request.mutate()->mutable_clientopcontext()->set_interactionid(interaction);
    ferrane::CalleeContext context;
    auto answer = agent_->onClientOpReceived(context, request);
    // Everything the turn queued runs before the future is returned, which is why the tests can
    // ask at once whether it is completed instead of waiting for it.
    isolate_.runUntilIdle();
    return answer;
  }
  // The same arguments by the applet route: the payload sits directly in the request, so there is
  // no list of arguments to search and no interaction id is given.
  toolkit::Future<Ref<ClientOpResult>> appletTurn(const std::string& bytes) {
    Ref<liborrindale::AppletInvokeRequest> request;
    request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobufdata(bytes);
    ferrane::CalleeContext context;
    auto answer = agent_->onAppletInvokeReceived(context, request);
    isolate_.runUntilIdle();
    return answer;
  }

  activity::proto::InternalActivityManagerServiceClient internal() {
    return activity::proto::InternalActivityManagerServiceClient(feature_);
  }
  // Counts the manager's activities, while layout() shows the views on its stack; the tests use
  // both, since a card could leave the stack and its activity still be kept.
  int activityCount() { return toolkit::RunUntilComplete(internal().getActivityCount())->value(); }
  Ref<activity::proto::ActivitiesLayout> layout() { return toolkit::RunUntilComplete(internal().getActivitiesLayout()); }
  // Reads the arguments from the current card's own model, so it tells what the view was given. It
  // needs a current card: current() is null until a turn has succeeded.
  const ShowDialogProgressionArgs& shown() { return agent_->current()->activityViewProxy()->model()->args(); }

  std::shared_ptr<::ferrane::BrokerImpl> feature_;
  std::shared_ptr<::ferrane::client::ViewsServiceImpl> views_;
  std::shared_ptr<DialogProgressionAgent> agent_;
  std::vector<std::string> order_;
  // Made with the fixture and not in SetUp, so the registration hooks can be set on the fakes
  // before they are provided to the agents.
  std::shared_ptr<FakeAppletDispatcher> applets_ = std::make_shared<FakeAppletDispatcher>();
  std::shared_ptr<FakeClientOpDispatcher> clientOps_ = std::make_shared<FakeClientOpDispatcher>();
};

// Sends three states to one card. The two states that wait for the user hold it for 600 s with a
// content push of 0.5; COMPLETE holds it for 20 s with a push of 0.
TEST_F(DialogProgressionTest, TurnsReuseTheShownCardAndItsHoldFollowsTheState) {
  struct Case {
    const char* state;
    int seconds;
    double push;
  };
  std::shared_ptr<DialogProgressionControllerImpl> first;
  int interaction = 1;
  for (const Case& c : {Case{"PROMPT", 600, 0.5}, Case{"ASK_CONFIRMATION", 600, 0.5}, Case{"COMPLETE", 20, 0.0}}) {
    auto answer = turn(Turn(c.state, "7 AM"), interaction);
    ASSERT_TRUE(answer.isCompleted() && answer.hasValue()) << c.state << ": "
                                                           << (answer.hasError() ? answer.error().text() : "");
    // A handled turn answers with a result whose response code is left unset, not with an explicit
    // success code.
    EXPECT_FALSE(answer.value()->has_responsecode());
    // Set in the first pass only, so the comparison below says something from the second pass on.
    if (first == nullptr) first = agent_->current();
    EXPECT_EQ(agent_->current(), first) << c.state << ": the shown card is reused";
    EXPECT_EQ(activityCount(), 1) << c.state;
    auto views = layout()->stackedviews();
    ASSERT_EQ(views.size(), 1) << c.state;
    const auto& attributes = views[0].attributes();
    EXPECT_EQ(attributes.mode(), activity::proto::TRANSIENT) << c.state;
    EXPECT_EQ(attributes.timeout().seconds(), c.seconds) << c.state;
    EXPECT_EQ(attributes.voiceplateoptions().mode(), activity::proto::VoicePlateOptions::PLATE) << c.state;
    // Presence is checked apart from the value: for COMPLETE the expected 0.0 is also what an
    // unset number reads as, so the next check alone would pass with the field missing.
    EXPECT_TRUE(attributes.voiceplateoptions().has_contentpushmultiplier()) << c.state;
    EXPECT_EQ(attributes.voiceplateoptions().contentpushmultiplier(), c.push) << c.state;
    EXPECT_TRUE(attributes.has_suggestionsenabled() && attributes.suggestionsenabled()) << c.state;
    // The id goes 1, 2, 3 over the passes, so a reused card must take over the context of each new
    // turn and not keep the one it was opened with.
    EXPECT_EQ(attributes.clientopcontext().interactionid(), interaction) << c.state;
    ++interaction;
  }
  EXPECT_EQ(shown().state(), ShowDialogProgressionArgs::COMPLETE);
}

TEST_F(DialogProgressionTest, ACancelledDialogRemovesTheCardAndTheNextTurnOpensANewOne) {
  auto opened = turn(Turn("PROMPT"));
  ASSERT_TRUE(opened.isCompleted() && opened.hasValue()) << (opened.hasError() ? opened.error().text() : "pending");
  // Holding the first controller keeps its address in use, so the inequality below cannot fail by
  // chance through a new controller made at the same place.
  auto first = agent_->current();
  auto cancelled = turn(Turn("CANCELLED"));
  ASSERT_TRUE(cancelled.hasValue()) << (cancelled.hasError() ? cancelled.error().text() : "");
  // CANCELLED answers with success like the other states, but leaves no view on the stack.
  EXPECT_EQ(layout()->stackedviews_size(), 0);
  ASSERT_TRUE(turn(Turn("PROMPT")).hasValue());
  EXPECT_NE(agent_->current(), first);
  EXPECT_EQ(layout()->stackedviews_size(), 1);
}

// A dialog after dialog, each ended: the agent keeps no card it made before
// the current one, nor their activities.
TEST_F(DialogProgressionTest, EveryCancelledCardIsLetGo) {
  // Weak pointers do not keep a controller alive, so expired() tells whether the agent, the
  // manager or a view still holds it.
  std::vector<std::weak_ptr<DialogProgressionControllerImpl>> cards;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(turn(Turn("PROMPT")).hasValue()) << i;
    cards.push_back(agent_->current());
    ASSERT_TRUE(turn(Turn("CANCELLED")).hasValue()) << i;
  }
  // A further prompt makes a new current card, so none of the twenty recorded ones has a reason to
  // live. One activity must remain, and it belongs to this prompt.
  ASSERT_TRUE(turn(Turn("PROMPT")).hasValue());
  isolate_.runUntilIdle();
  for (size_t i = 0; i < cards.size(); ++i) EXPECT_TRUE(cards[i].expired()) << "card " << i << " is still held";
  EXPECT_EQ(activityCount(), 1);
}

// Tells three inputs apart: no argument at all, bytes that do not parse, and zero bytes. The first
// two fail the call; the third is a valid message.
TEST_F(DialogProgressionTest, MissingOrUnreadableArgumentsFailAndShowNothingWhileEmptyBytesShowTheEmptyState) {
  auto none = turn(std::nullopt);
  ASSERT_TRUE(none.isCompleted() && none.hasError());
  EXPECT_NE(none.error().text().find("ui.SHOW_DIALOG_PROGRESSION has no arguments."), std::string::npos)
      << none.error().text();
  const std::string garbage("\x0a\xff\xff", 3);
  // Both calls are made while the list is built, before the loop body runs. Either route must name
  // the message type in its error.
  for (auto failed : {turn(garbage), appletTurn(garbage)}) {
    ASSERT_TRUE(failed.isCompleted() && failed.hasError());
    EXPECT_NE(failed.error().text().find("ShowDialogProgressionArgs"), std::string::npos) << failed.error().text();
  }
  // The failures come before a card is made: there is neither an activity nor a controller to
  // clean up.
  EXPECT_EQ(activityCount(), 0);
  EXPECT_EQ(agent_->current(), nullptr);

  // Zero bytes are a complete protobuf message with every field at its default, so the turn
  // succeeds and shows a card without entries.
  auto empty = appletTurn("");
  ASSERT_TRUE(empty.hasValue()) << (empty.hasError() ? empty.error().text() : "");
  EXPECT_EQ(shown().dialogentry_size(), 0);
  EXPECT_EQ(shown().state(), ShowDialogProgressionArgs::UNKNOWN_DIALOG_STATE);
  // The unknown state is held like a prompt, for 600 s, and not for the 20 s of a completed
  // dialog.
  EXPECT_EQ(layout()->stackedviews(0).attributes().timeout().seconds(), 600) << "the sticky hold";
}

// Calls init, which the other tests leave out, and compares the whole list, so a missing, repeated
// or swapped registration fails.
TEST_F(DialogProgressionTest, TheStartRegistersTheAppletThenTheOperation) {
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(agent_->init(context));
  EXPECT_EQ(order_, (std::vector<std::string>{"applet dialog_progression", "client op ui.SHOW_DIALOG_PROGRESSION v2"}));
  // The agent that was started here is disposed here too, since TearDown ends the agents without
  // disposing this one by itself.
  toolkit::RunUntilComplete(agent_->dispose(context));
}

// The ids are compared as literal strings because they are names that other parts look up; the
// view's path and the controller's package differ, and both must stay exactly as written.
TEST_F(DialogProgressionTest, TheViewTypeAndTheControllerInterfaceCarryTheirIds) {
  const ::ferrane::client::ViewTypeDescriptor& view = dialogProgressionViewDescriptor;
  EXPECT_EQ(view.id,
            "DialogProgressionView (/orrindale.ferrane.tidelantern.features.dialog_progression/lib/src/"
            "dialog_progression_view)");
  EXPECT_EQ(view.name, "dialogProgressionViewDescriptor");
  EXPECT_EQ(view.viewKind, ::ferrane::client::ViewKind::kSkein);
  const auto& controller = dialog_proto::DialogProgressionControllerDescriptor::instance();
  // Compares addresses: the view must point at the one shared descriptor instance, not at an equal
  // copy.
  EXPECT_EQ(view.controllerDescriptor, &controller);
  EXPECT_EQ(controller.interfaceId()->id(), "orrindale.ferrane.client.applets.image_search.proto.DialogProgressionController");
  EXPECT_EQ(view.createEmptyModel().typeName(), "orrindale.ferrane.client.applets.image_search.proto.DialogProgressionViewModel");
  // The factory returns a base pointer, so the cast checks that the concrete view is the one it
  // makes.
  EXPECT_NE(std::dynamic_pointer_cast<DialogProgressionView>(dialogProgressionViewFactory.createView()), nullptr);
  try {
    // Asking for a method the interface does not have must throw. The line after it turns a silent
    // return into a failure, and the catch checks the exact message.
    controller.createRequest("Update");
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    EXPECT_EQ(e.message(), "Unknown method: Update");
  }
}

}  // namespace
}  // namespace dockui::features::cards::dialog_progression
