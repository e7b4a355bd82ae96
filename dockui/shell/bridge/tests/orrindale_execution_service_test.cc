/*
 * Tests how user queries, machine queries and stop requests are carried out, with fakes for users,
 * presence, punts and logging beside the fixture's fake delegate. A user query becomes a voiceless
 * request to the delegate and is answered once the device state reaches EXECUTING or a time limit
 * runs out. Tests therefore send a query, drain the isolate and then feed in a device state. The
 * state holder is shared between fixture and service, so tests can read and set the pending
 * counters directly. The helper tests at the end need no agents.
 */
#include "dockui/shell/bridge/orrindale_execution_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/shell/bridge/testing/bridge_services_fixture.h"
#include "dockui/protocol/testing/protoc_tool.h"
#include "dockui/shell/services/testing/fake_logging.h"
#include "dockui/shell/services/testing/fake_users.h"
#include "speech/kelth.pb.h"

namespace dockui::shell::testing {
namespace {

using ::dockui::shell::testing::FakeLogging;
using orrindale::api::VoicelessOptions;
using orrindale::api::params::TriggerParams;
using Result = liborrindale::OrrindaleExecutionResult;
using State = orrindale::liborrindale::display::OrrindaleEvent::DeviceStateEvent;
namespace user = orrindale::ferrane::tidelantern::system::services::user;
namespace presence = orrindale::ferrane::tidelantern::system::services::user_presence;
namespace punt = orrindale::ferrane::tidelantern::features::visual_punt;
namespace logging = orrindale::ferrane::tidelantern::system::services::logging;

// Hands out the same publisher on every call, so a value the test sets on it reaches the service's
// subscription.
class FakePresence final : public presence::UserPresenceService {
 public:
  std::shared_ptr<ferrane::BasePublisher<presence::UserPresenceOutput>> getPersonalizedTouchChannelPublisher()
      override {
    return output;
  }
  std::shared_ptr<ferrane::ValuePublisher<presence::UserPresenceOutput>> output =
      ferrane::ValuePublisher<presence::UserPresenceOutput>::Create();
};

// Completes at once and keeps only the primary text. The size of the list is the number of punts
// shown so far.
class FakePunt final : public punt::VisualPuntService {
 public:
  std::vector<std::string> shown;
  toolkit::Future<void> showVisualPunt(ferrane::CalleeContext&,
                                       Ref<orrindale::api::core_types::ui::VisualPunt> request) override {
    shown.push_back(request->primarytext());
    return toolkit::MakeFuture();
  }
};

// The id and the punt are set only when asked for. Their presence bits stay clear otherwise, so
// the service sees an absent field and not an empty one.
liborrindale::ExecuteUserQueryRequest Query(const std::string& name, const std::string& impersonated = "",
                                            bool withPunt = false) {
  liborrindale::ExecuteUserQueryRequest r;
  r.mutable_clientinput()->set_clientinputname(name);
  if (!impersonated.empty()) r.set_impersonatedhollinid(impersonated);
  if (withPunt) r.mutable_visualpunt()->set_primarytext("punt");
  return r;
}

// The bytes a text of one character per byte stands for.
std::string BytesOf(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Joins a two-byte UTF-8 sequence back into one byte: C3 88 gives (0x03 << 6) | 0x08 = 0xC8.
      // Two bytes are enough for values up to 0xFF. The increment inside the expression consumes
      // the continuation byte, so a lead byte must be followed by one.
      out.push_back(static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F)));
    }
  }
  return out;
}

class ExecutionTest : public BridgeServicesTest {
 protected:
  // GoogleTest runs the constructor before SetUp, so the four fakes are provided before the
  // service that calls them is started. The members used here are already set, because their
  // initializers run before the constructor body.
  ExecutionTest() {
    provide("agent:users", user::UserServiceDescriptor::instance(), users_);
    provide("agent:presence", presence::UserPresenceServiceDescriptor::instance(), presence_);
    provide("agent:punt", punt::VisualPuntServiceDescriptor::instance(), punt_);
    provide("agent:logging", logging::LoggingServiceDescriptor::instance(), logging_);
  }
  void SetUp() override {
    auto broker = agent(kOrrindaleExecutionAgent);
    // Constructed directly so that the service gets the same state holder the tests keep. All its
    // clients share the service's own agent as their broker.
    service_ = std::make_shared<OrrindaleExecutionServiceImpl>(
        broker, state_, user::UserServiceClient(broker), liborrindale::OrrindaleDelegateServiceClient(broker),
        presence::UserPresenceServiceClient(broker), punt::VisualPuntServiceClient(broker),
        logging::LoggingServiceClient(broker));
    start(kOrrindaleExecutionAgent, liborrindale::OrrindaleExecutionServiceDescriptor::instance(), service_);
  }

  liborrindale::OrrindaleExecutionServiceClient client() {
    return liborrindale::OrrindaleExecutionServiceClient(agent(kFeatureAgent));
  }

  // Publishes through the delegate, as the runtime's state would arrive, and drains the isolate so
  // that the service has seen the state on return.
  void deviceState(DeviceState state) {
    liborrindale::UserInteractionState message;
    message.set_devicestate(state);
    delegate_->userInteractionState->setValue(Ref(message)).detach();
    isolate_.runUntilIdle();
  }
  // EXECUTING, also right after an earlier EXECUTING (equal values are not repeated).
  void executing() {
    deviceState(State::THINKING);
    deviceState(State::EXECUTING);
  }
  // The order of the ids is kept, and the choice table expects the first one to be taken as
  // nearest. An empty list publishes an output without users, which clears those of an earlier
  // call.
  void present(const std::vector<std::string>& ids) {
    presence::UserPresenceOutput output;
    for (const auto& id : ids) output.add_userspresent()->set_obfuscatedhollinid(id);
    presence_->output->setValue(Ref(output)).detach();
    isolate_.runUntilIdle();
  }
  // An empty id sends FINISH, which ends the session left by an earlier row; any other id sends
  // START. The update goes to the first listener registered with the fake, so the service must
  // have been started and have registered before this is called.
  void sessionUser(const std::string& id) {
    user::UserSession session;
    session.set_type(id.empty() ? orrindale::liborrindale::display::OrrindaleEvent::UserSessionEvent::FINISH
                                : orrindale::liborrindale::display::OrrindaleEvent::UserSessionEvent::START);
    session.mutable_userprofile()->set_obfuscatedid(id);
    auto listener = user::UserUpdateListenerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
        agent("agent:users"), users_->listeners.at(0)->internalhandledontinspect());
    toolkit::RunUntilComplete(listener.onUserSessionUpdated(Ref(session)));
  }

  std::shared_ptr<FakeUsers> users_ = std::make_shared<FakeUsers>();
  std::shared_ptr<FakePresence> presence_ = std::make_shared<FakePresence>();
  std::shared_ptr<FakePunt> punt_ = std::make_shared<FakePunt>();
  // Logging fails every app-flow event: that never fails a query.
  std::shared_ptr<FakeLogging> logging_ = [] {
    auto logging = std::make_shared<FakeLogging>();
    logging->flowEventAnswer = FakeLogging::Answer::kFail;
    return logging;
  }();
  // The very object the service works on, not a snapshot, so a count written here changes how the
  // service behaves.
  std::shared_ptr<OrrindaleExecutionServiceStateHolder> state_ = OrrindaleExecutionModule::sharedOrrindaleExecutionServiceStateHolder();
  std::shared_ptr<OrrindaleExecutionServiceImpl> service_;
};

TEST_F(ExecutionTest, TheUserChoiceTable) {
  struct Case {
    std::string name;
    std::string impersonated;
    std::vector<std::string> present;
    std::string session;
    bool withPunt;
    Result::Result result;
    std::string description;  // empty: nothing sent
    std::string runsAs;       // the impersonation id sent, "" for none
  };
  // A requested id that is neither present nor the session user still runs when no punt is given,
  // but is punted when there is one: the first and fifth rows differ only in withPunt. The last
  // row adds u1 as session user, and the query runs again. Without a requested id the first
  // present user is taken; with nobody present, the punt decides between VISUAL_PUNTED and the
  // voiceless user.
  const std::vector<Case> cases = {
      {"impersonated id given", "u1", {"u2"}, "", false, Result::EXECUTED, "execute as impersonated user", "u1"},
      {"nearest present user", "", {"u2", "u3"}, "", true, Result::EXECUTED, "execute as impersonated user", "u2"},
      {"nobody, punt", "", {}, "", true, Result::VISUAL_PUNTED, "", ""},
      {"nobody, no punt", "", {}, "", false, Result::EXECUTED, "execute as voiceless user", ""},
      {"impersonated not present, punt", "u1", {"u2"}, "", true, Result::VISUAL_PUNTED, "", ""},
      {"impersonated session user not present", "u1", {"u2"}, "u1", true, Result::EXECUTED,
       "execute as impersonated user", "u1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same service serves all rows, so presence and session are set anew each time; otherwise
    // a row would inherit the users of the one before.
    present(c.present);
    sessionUser(c.session);
    // Both records grow across rows, so the checks compare with the sizes taken before the call.
    const size_t sent = delegate_->voicelessRequests.size();
    const size_t punts = punt_->shown.size();
    auto answer = client().executeUserQuery(Ref(Query("ui.TAP", c.impersonated, c.withPunt)));
    isolate_.runUntilIdle();
    // Only a query that was sent waits for EXECUTING. A punted one must complete without any
    // device state.
    if (!c.description.empty()) executing();
    ASSERT_TRUE(answer.isCompleted());
    ASSERT_FALSE(answer.hasError()) << answer.error().text();
    EXPECT_EQ(answer.value()->result(), c.result);
    if (c.description.empty()) {
      EXPECT_EQ(delegate_->voicelessRequests.size(), sent);
      EXPECT_EQ(punt_->shown.size(), punts + 1);
      continue;
    }
    ASSERT_EQ(delegate_->voicelessRequests.size(), sent + 1);
    const auto& request = *delegate_->voicelessRequests.back();
    EXPECT_EQ(request.description(), c.description);
    const auto& options = request.options();
    // With nobody to impersonate the field must be absent, not just empty. The parse below still
    // succeeds then, because empty input is a valid message with an empty id, so one set of checks
    // serves every row that sends.
    EXPECT_EQ(options.has_impersonationidinfoproto(), !c.runsAs.empty());
    speech::kelth::ImpersonationIdInfo info;
    ASSERT_TRUE(info.ParseFromString(BytesOf(options.impersonationidinfoproto())));
    EXPECT_EQ(info.obfuscatedhollin(), c.runsAs);
    // Query() sets no trigger parameters, so TOUCH, and with it UI_PRESS, is what the service
    // fills in by itself.
    EXPECT_EQ(options.triggerparams().triggertype(), TriggerParams::TOUCH);
    EXPECT_EQ(options.modality(), VoicelessOptions::VOICE_MODALITY);
    EXPECT_EQ(options.source(), VoicelessOptions::UI_PRESS);
    EXPECT_TRUE(options.isuserinitiated());
    EXPECT_EQ(request.interaction().fromclient().clientinput().clientinputname(), "ui.TAP");
  }
  // Punted queries must give their count back too, or the sum would not return to zero.
  EXPECT_EQ(state_->pendingUserQueryCount, 0);
}

TEST_F(ExecutionTest, UserQueriesRunOneAfterTheOtherAndAreCounted) {
  // The delegate keeps its answers open, which holds the first query in progress while the second
  // is queued behind it.
  delegate_->holdVoiceless = true;
  auto first = client().executeUserQuery(Ref(Query("first")));
  auto second = client().executeUserQuery(Ref(Query("second")));
  isolate_.runUntilIdle();
  // A query counts from the moment it is accepted, so both count although only one has reached the
  // delegate.
  EXPECT_EQ(state_->pendingUserQueryCount, 2);
  ASSERT_EQ(delegate_->heldVoiceless.size(), 1u) << "the second waits for the first";
  // A failing delegate call fails the first, and the count follows.
  delegate_->heldVoiceless[0].completeError(toolkit::StateError("runtime gone"));
  isolate_.runUntilIdle();
  ASSERT_TRUE(first.hasError());
  EXPECT_EQ(state_->pendingUserQueryCount, 1);
  // Held calls stay in the list after they complete, so the second query's call is at index 1.
  ASSERT_EQ(delegate_->heldVoiceless.size(), 2u);
  EXPECT_EQ(delegate_->voicelessRequests[1]->interaction().fromclient().clientinput().clientinputname(), "second");
  // An EXECUTING while the call is outstanding still counts.
  executing();
  orrindale::api::SendVoicelessInteractionResponse response;
  response.set_activityid("a2");
  // No device state follows this response. The EXECUTING seen while the call was open has to
  // complete the query, which would otherwise stay open until its time limit.
  delegate_->heldVoiceless[1].complete(Ref(response));
  isolate_.runUntilIdle();
  ASSERT_TRUE(second.isCompleted());
  EXPECT_EQ(second.value()->result(), Result::EXECUTED);
  EXPECT_EQ(state_->pendingUserQueryCount, 0);
}

TEST_F(ExecutionTest, SilenceTimesOutAfterTwentySeconds) {
  auto answer = client().executeUserQuery(Ref(Query("q")));
  isolate_.runUntilIdle();
  deviceState(State::IDLE);  // does not end the wait
  // The two steps bracket the limit: still open at 19 s, done at 20 s. Running out is a normal
  // answer with the result TIMEOUT, not an error. The IDLE above neither ends nor restarts the
  // wait.
  isolate_.advance(toolkit::Seconds(19));
  EXPECT_FALSE(answer.isCompleted());
  isolate_.advance(toolkit::Seconds(1));
  ASSERT_TRUE(answer.isCompleted());
  EXPECT_EQ(answer.value()->result(), Result::TIMEOUT);
  EXPECT_TRUE(logged("WARNING orrindale_execution_service SendVoicelessInteraction activityId: [REDACTED] timed out."));
}

// In a busy state this client input is answered UNSPECIFIED at once and nothing is sent. Other
// inputs are not held back: the choice table leaves the device in EXECUTING after one row and
// still sends "ui.TAP" in the next.
TEST_F(ExecutionTest, TapExitIsIgnoredWhileBusy) {
  for (DeviceState busy : {State::THINKING, State::EXECUTING, State::TTS_PLAYING}) {
    deviceState(busy);
    auto answer = client().executeUserQuery(Ref(Query("ui.TAP_EXIT_THIRD_PARTY")));
    isolate_.runUntilIdle();
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_EQ(answer.value()->result(), Result::UNSPECIFIED);
    EXPECT_TRUE(delegate_->voicelessRequests.empty());
  }
  deviceState(State::IDLE);
  auto answer = client().executeUserQuery(Ref(Query("ui.TAP_EXIT_THIRD_PARTY")));
  isolate_.runUntilIdle();
  // The total is 1 because none of the three busy attempts reached the delegate.
  EXPECT_EQ(delegate_->voicelessRequests.size(), 1u);
  executing();
  EXPECT_EQ(answer.value()->result(), Result::EXECUTED);
}

// A machine query does not wait for a device state. The activity id in the delegate's response
// decides: "a1" gives EXECUTED, an empty id gives UNSPECIFIED and a warning.
TEST_F(ExecutionTest, MachineQueriesAnswerByTheNamedActivity) {
  liborrindale::ExecuteMachineQueryRequest m;
  m.mutable_clientinput()->set_clientinputname("machine");
  for (const std::string& activity : {std::string("a1"), std::string()}) {
    SCOPED_TRACE(activity);
    delegate_->voicelessActivityId = activity;
    auto answer = client().executeMachineQuery(Ref(m));
    isolate_.runUntilIdle();
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_EQ(answer.value()->result(), activity.empty() ? Result::UNSPECIFIED : Result::EXECUTED);
    const auto& options = delegate_->voicelessRequests.back()->options();
    // Presence is checked as well as the value, because an unset field would also read as false.
    EXPECT_TRUE(options.has_isuserinitiated());
    EXPECT_FALSE(options.isuserinitiated());
    EXPECT_TRUE(options.forceguestmode());
    EXPECT_TRUE(options.has_triggerapplicationidoverride());
  }
  EXPECT_TRUE(logged("WARNING orrindale_execution_service Machine query \"[REDACTED]\" was not run."));
  // Neither machine query wrote an app-flow event, unlike user queries.
  EXPECT_TRUE(logging_->flowEvents.empty());
  // Without client input the call fails with an error instead of answering with a result.
  liborrindale::ExecuteMachineQueryRequest empty;
  auto failed = client().executeMachineQuery(Ref(empty));
  isolate_.runUntilIdle();
  EXPECT_EQ(FailureOf(failed), std::make_pair(3, std::string("'client_input' cannot be empty.")));
}

TEST_F(ExecutionTest, TheStopRules) {
  struct Case {
    std::string name;
    DeviceState state;
    bool listening, executingStop, speaking;
    bool queryPending;
    size_t stopsSent;
  };
  // A stop is sent only if its flag fits the current state. Pending queries block a stop of
  // listening but not a stop of executing, as the first two rows show.
  const std::vector<Case> cases = {
      {"stop executing while executing, queries pending", State::EXECUTING, false, true, false, true, 1},
      {"stop listening ignored with queries pending", State::LISTENING, true, false, false, true, 0},
      {"stop speaking while listening does not fit", State::LISTENING, false, false, true, false, 0},
      {"stop speaking while speaking", State::TTS_PLAYING, false, false, true, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    deviceState(c.state);
    // Written straight into the shared holder, so a row can pretend that a query is pending
    // without running one.
    state_->pendingUserQueryCount = c.queryPending ? 1 : 0;
    const size_t before = callCount("StopOrrindaleInteraction");
    liborrindale::StopOrrindaleInteractionRequest s;
    s.set_stoplistening(c.listening);
    s.set_stopexecuting(c.executingStop);
    s.set_stopspeaking(c.speaking);
    auto answer = client().stopOrrindaleInteraction(Ref(s));
    isolate_.runUntilIdle();
    // A stop that was sent waits for IDLE, while an ignored one has already completed. Feeding
    // IDLE in either case lets the same completion checks hold for every row.
    deviceState(State::IDLE);
    ASSERT_TRUE(answer.isCompleted());
    EXPECT_FALSE(answer.hasError());
    EXPECT_EQ(callCount("StopOrrindaleInteraction") - before, c.stopsSent);
  }
  // A count left above zero would make the service ignore the stop of listening below, as in the
  // second row. The reset keeps this part independent of the table's order.
  state_->pendingUserQueryCount = 0;

  // A second stop while one waits for idle is ignored; the wait ends normally after 20 s.
  deviceState(State::LISTENING);
  liborrindale::StopOrrindaleInteractionRequest s;
  s.set_stoplistening(true);
  auto first = client().stopOrrindaleInteraction(Ref(s));
  isolate_.runUntilIdle();
  auto second = client().stopOrrindaleInteraction(Ref(s));
  isolate_.runUntilIdle();
  EXPECT_TRUE(second.isCompleted());
  EXPECT_TRUE(logged("INFO orrindale_execution_service Ignore stop interaction request because there is already an ongoing stop interaction request."));
  EXPECT_FALSE(first.isCompleted());
  isolate_.advance(toolkit::Seconds(20));
  ASSERT_TRUE(first.isCompleted());
  EXPECT_FALSE(first.hasError());
  EXPECT_TRUE(logged("WARNING orrindale_execution_service StopOrrindaleInteraction timed out."));
  // The pending entry is cleared by the timeout as well, not only by reaching idle.
  EXPECT_FALSE(state_->pendingStopRequest.has_value());
}

// The presence of a touch interaction id selects the event: "t1" logs 506, no id logs 507. The
// first tag is written in both cases and is empty when there is no id. The fake logging service
// fails each event but still records it.
TEST_F(ExecutionTest, TheAppFlowEventCarriesTheTouchInteraction) {
  auto touched = Query("touched");
  touched.set_touchinteractionid("t1");
  for (const auto& q : {touched, Query("untouched")}) {
    auto answer = client().executeUserQuery(Ref(q));
    isolate_.runUntilIdle();
    executing();
    EXPECT_EQ(answer.value()->result(), Result::EXECUTED) << "a failing log does not fail the query";
  }
  ASSERT_EQ(logging_->flowEvents.size(), 2u);
  EXPECT_EQ(logging_->flowEvents[0].flowevent(), 506);
  EXPECT_EQ(logging_->flowEvents[0].tags(0).value(), "t1");
  EXPECT_EQ(logging_->flowEvents[0].metadata().rilkorrindalerequest().clientinputname(), "touched");
  EXPECT_EQ(logging_->flowEvents[1].flowevent(), 507);
  EXPECT_EQ(logging_->flowEvents[1].tags(0).value(), "");
}

TEST_F(ExecutionTest, TheVoicelessRequestDecodesWithProtoc) {
  auto q = Query("ui.TAP");
  // A trigger type given by the caller is kept in place of the TOUCH default, and the source
  // follows it to HOT_QUERIES.
  q.mutable_triggerparams()->set_triggertype(TriggerParams::HOTQUERY);
  q.set_touchinteractionid("t7");
  auto answer = client().executeUserQuery(Ref(q));
  isolate_.runUntilIdle();
  executing();
  ASSERT_EQ(delegate_->voicelessRequests.size(), 1u);
  dockui::protocol::testing::ProtocTool protoc;
  // Comparing the whole decoded text also catches fields that should not be there, such as an
  // impersonation entry for a voiceless user.
  EXPECT_EQ(protoc.decode("orrindale.api.SendVoicelessInteractionRequest",
                          delegate_->voicelessRequests[0]->SerializeAsString(), {"orrindale/api.proto"}),
            "interaction {\n  fromClient {\n    clientInput {\n      clientInputName: \"ui.TAP\"\n    }\n  }\n}\n"
            "description: \"execute as voiceless user\"\n"
            "options {\n  isUserInitiated: true\n  modality: VOICE_MODALITY\n  source: HOT_QUERIES\n"
            "  triggerParams {\n    triggerType: HOTQUERY\n  }\n  touchInteractionId: \"t7\"\n}\n");
}

TEST(ExecutionHelpersTest, UserQueriesOfHomeScreenElements) {
  using Element = orrindale::api::core_types::HomeScreenInteractiveElement;
  using Home = orrindale::ferrane::tidelantern::system::tabbed_home::ExecuteHomeScreenInteractiveElementRequest;
  Home asUser;
  Element* e = asUser.mutable_element();
  e->mutable_interactiveelement()->mutable_clientinput()->set_clientinputname("tap");
  e->mutable_interactiveelement()->set_interactionloggingid("log-id");
  e->mutable_executeasuser()->set_obfuscatedhollinid("u1");
  e->mutable_executeasuser()->mutable_facematchpunt()->set_primarytext("face");
  asUser.set_prefernotts(true);
  // For an element to be executed as a user, the user's id becomes the impersonated id and the
  // face-match punt becomes the query's punt. The trigger parameters exist only to carry the
  // no-TTS preference, so their type stays unset.
  auto q = UserQueryOf(asUser);
  EXPECT_EQ(q.clientinput().clientinputname(), "tap");
  EXPECT_EQ(q.impersonatedhollinid(), "u1");
  EXPECT_EQ(q.visualpunt().primarytext(), "face");
  EXPECT_TRUE(q.triggerparams().prefernotts());
  EXPECT_FALSE(q.triggerparams().has_triggertype());
  EXPECT_EQ(q.touchinteractionid(), "log-id") << "the element's logging id when the request has none";

  Home punted;
  punted.mutable_element()->mutable_showpunt()->set_primarytext("shown");
  punted.set_touchinteractionid("touch");
  // Assignment replaces the whole query, so nothing from the first element remains. A punt to show
  // sets no user, and without a no-TTS preference the trigger parameters are absent altogether.
  q = UserQueryOf(punted);
  EXPECT_FALSE(q.has_impersonatedhollinid());
  EXPECT_EQ(q.visualpunt().primarytext(), "shown");
  EXPECT_FALSE(q.has_triggerparams());
  EXPECT_EQ(q.touchinteractionid(), "touch");

  // An empty request must leave these fields unset rather than set them to empty values.
  q = UserQueryOf(Home());
  EXPECT_FALSE(q.has_visualpunt());
  EXPECT_FALSE(q.has_touchinteractionid());
}

TEST(ExecutionHelpersTest, RequestSourceAndImpersonationText) {
  // No trigger type maps to OTHER here. The UI_PRESS in the choice table comes about because the
  // service fills in TOUCH before the source is chosen.
  const std::vector<std::pair<std::optional<TriggerParams::TriggerType>, VoicelessOptions::RequestSource>> cases = {
      {TriggerParams::TOUCH, VoicelessOptions::UI_PRESS},
      {TriggerParams::HOTQUERY, VoicelessOptions::HOT_QUERIES},
      {TriggerParams::HOTWORD, VoicelessOptions::OTHER},
      {std::nullopt, VoicelessOptions::OTHER},
  };
  for (const auto& [type, source] : cases) {
    TriggerParams params;
    if (type) params.set_triggertype(*type);
    EXPECT_EQ(requestSourceForTriggerType(params), source);
  }
  // A length byte of 0x80 or more becomes two UTF-8 bytes.
  const std::string id(200, 'x');
  // The field tag is at index 0 and the length follows. As a varint, 200 is its low seven bits
  // 0x48 plus the continuation bit 0x80, which is 0xC8, and then 0x01. In UTF-8 the 0xC8 becomes
  // 0xC0 | 3 = 0xC3 and 0x80 | 8 = 0x88.
  const std::string text = ImpersonationIdInfoText(id);
  EXPECT_EQ(static_cast<unsigned char>(text[1]), 0xC3);  // 200 = 0xC8 -> C3 88
  EXPECT_EQ(static_cast<unsigned char>(text[2]), 0x88);
  speech::kelth::ImpersonationIdInfo info;
  // The round trip shows that undoing the UTF-8 step gives back the exact message bytes, long id
  // included.
  ASSERT_TRUE(info.ParseFromString(BytesOf(text)));
  EXPECT_EQ(info.obfuscatedhollin(), id);
}

}  // namespace
}  // namespace dockui::shell::testing
