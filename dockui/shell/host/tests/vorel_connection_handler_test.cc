/*
 * Drives the host-connection handler from both of its ends on a virtual clock. On one side a fake
 * native host sends encoded envelopes over the features channel and answers method calls; on the
 * other a feature agent binds an operation handler, subscribes to the published states and calls
 * the delegate. A client operation is answered only after start() has installed the message
 * handler and deploymentRuns() has opened the gate. Envelopes are written and read as text through
 * the protoc tool, so expectations don't depend on the handler's own encoding.
 */
#include "dockui/shell/host/vorel_connection_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/shell/host/testing/fake_feature_handler.h"
#include "dockui/framework/logging.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/pictures/vector_picture.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/widgets/binding.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::shell::testing {
namespace {

using orrindale::api::ClientOpResult;
using orrindale::api::ResponseCode;
using toolkit::testing::HostReply;

constexpr char kHandlerAgent[] = "agent:orrindale.ferrane.tidelantern.platform.corvane.vorel_connection.vorel_connection";
constexpr char kFeature[] = "agent:feature";

// An absent reply and an empty one both become "", so a test that must tell them apart also checks
// has_value().
std::string StringOf(const std::optional<toolkit::Bytes>& bytes) {
  return bytes.has_value() ? std::string(bytes->begin(), bytes->end()) : std::string();
}
toolkit::Bytes BytesOf(const std::string& text) { return toolkit::Bytes(text.begin(), text.end()); }

// The bytes under "payload" of a host method call's arguments.
std::string PayloadOf(const toolkit::MethodCall& call) {
  // The marker text keeps a missing or wrongly typed payload distinct from a present but empty
  // one, which is what an empty message serialises to.
  const toolkit::EncodableValue* payload = call.arguments.find("payload");
  if (payload == nullptr || !payload->is<toolkit::Bytes>()) return "<no payload>";
  const auto& bytes = payload->as<toolkit::Bytes>();
  return std::string(bytes.begin(), bytes.end());
}

// Matches a whole line including level and logger name; part of a line is not enough.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One handler object serves as both the delegate and the account service. SetUp does not start it,
// so a test can also observe what happens before the message handler is installed.
class VorelConnectionTest : public AgentsTest {
 protected:
  void SetUp() override {
    handler_ = VorelConnectionModule::provideVorelConnectionHandler(agent(kHandlerAgent));
    provide(kHandlerAgent, liborrindale::OrrindaleDelegateServiceDescriptor::instance(), handler_);
    provide(kHandlerAgent, vorel_connection::AccountServiceDescriptor::instance(), handler_);
    // Reporting RUNNING makes the handler call this method on the host, so most tests need an
    // answer ready for it.
    host_.answerMethod(kDeploymentMethodChannel, "deploymentFinished", HostReply::Success());
  }
  void TearDown() override {
    // The handler is disposed of first, while the agents and brokers it uses still exist.
    toolkit::RunUntilComplete(handler_->disposeHandler());
    endAgents();
  }

  liborrindale::OrrindaleDelegateServiceClient delegate() {
    return liborrindale::OrrindaleDelegateServiceClient(agent(kFeature));
  }

  void start() { toolkit::RunUntilComplete(handler_->start()); }

  // Waits for the lifecycle call to finish, which needs the app in the foreground. With the app in
  // the background it would still be waiting, so the foreground test makes the call itself.
  void deploymentRuns() {
    ferrane::deployment::DeploymentLifecycleEvent running;
    running.set_state(ferrane::deployment::RUNNING);
    ferrane::CalleeContext context;
    toolkit::RunUntilComplete(handler_->onDeploymentLifecycleChange(context, Ref(running)));
  }

  // Binds a feature's handler that writes each request (and so its place among
  // the publications) into the log, and records the two states the host
  // connection publishes into the same log.
  std::shared_ptr<FakeFeatureHandler> bindHandler() {
    auto handler = std::make_shared<FakeFeatureHandler>();
    handler->received = [this](const liborrindale::ClientOpRequest& request) {
      log_.push_back("handler " + request.clientop().clientopname());
    };
    auto handle = agent(kFeature)
                      ->registerInstance(liborrindale::ClientOpHandlerDescriptor::instance(), handler)
                      .as<liborrindale::ClientOpHandlerHandle>();
    // Bound through the delegate client, as a feature would do it, so the handle crosses the
    // broker.
    toolkit::RunUntilComplete(delegate().setClientOpHandler(handle));
    return handler;
  }
  void followStates() {
    // Entries read "speech <language>" and "state <number>"; together with "handler <name>" they
    // form one sequence in which relative order can be compared.
    open(delegate().subscribeToSpeechRecognitionStateChannel(
        [this](const Ref<liborrindale::SpeechRecognitionState>& state) {
          log_.push_back("speech " + state->language());
          return toolkit::MakeFuture();
        },
        subscriptions_));
    open(delegate().subscribeToUserInteractionStateChannel(
        [this](const Ref<liborrindale::UserInteractionState>& state) {
          log_.push_back("state " + std::to_string(state->devicestate()));
          return toolkit::MakeFuture();
        },
        subscriptions_));
  }

  // The future completes when the host gets its reply. The optional inside is empty when nobody
  // handled the message.
  toolkit::Future<std::optional<toolkit::Bytes>> send(const std::string& bytes) {
    return host_.sendMessage(kFeaturesChannel, BytesOf(bytes));
  }
  std::string encode(const std::string& text) { return protoc_.encode("vorel.host.VorelMessage", text, {"vorel/host.proto"}); }
  std::string decode(const std::optional<toolkit::Bytes>& reply) {
    return protoc_.decode("vorel.host.VorelMessage", StringOf(reply), {"vorel/host.proto"});
  }

  toolkit::Binding binding_;
  // Initialised from binding_, so it has to be declared after it; members are constructed in
  // declaration order and destroyed in reverse.
  toolkit::Binding::InstanceScope bindingScope_{binding_};
  toolkit::testing::FakeNativeHost host_;
  dockui::protocol::testing::ProtocTool protoc_;
  std::shared_ptr<VorelConnectionHandler> handler_;
  std::vector<std::string> log_;
};

// Sends two operations before the deployment runs. They must be held without a reply or a
// publication, then be handled in the order they were sent.
TEST_F(VorelConnectionTest, ClientOperationsWaitForTheDeploymentAndReachTheHandlerInArrivalOrder) {
  start();
  auto handler = bindHandler();
  followStates();
  toolkit::ScopedLogCapture capture;
  auto first = send(encode(R"(corvaneMessage { clientOpRequest {
      interactionId: 7 clientOp { clientOpName: "ui.FIRST" } conversationId: "conv-1" kelthRequestId: "kelth-1"
      language: "de-DE" } })"));
  auto second = send(encode(R"(corvaneMessage { clientOpRequest {
      clientOp { clientOpName: "ui.SECOND" } language: "de-DE" } })"));
  isolate_.runUntilIdle();
  // Idle with both unanswered shows that the operations are waiting for the deployment, as a
  // handler is already bound. The empty log shows that even the language is held back until then.
  EXPECT_FALSE(first.isCompleted());
  EXPECT_FALSE(second.isCompleted());
  EXPECT_TRUE(log_.empty());

  deploymentRuns();
  isolate_.runUntilIdle();
  // The recognition language and EXECUTING go out before the handler is
  // called; the second operation publishes nothing new.
  EXPECT_EQ(log_, (std::vector<std::string>{"speech de-DE", "state 9", "handler ui.FIRST", "handler ui.SECOND"}));
  ASSERT_EQ(handler->clientOps.size(), 2u);
  // The context carries exactly the fields the host sent.
  EXPECT_EQ(handler->clientOps[0]->clientopcontext().ShortDebugString(),
            "conversationId: \"conv-1\" interactionId: 7 kelthRequestId: \"kelth-1\"");
  // The second operation sent none of the context fields. Its context must still be present but
  // empty, and the language must not turn up in it.
  EXPECT_TRUE(handler->clientOps[1]->has_clientopcontext());
  EXPECT_EQ(handler->clientOps[1]->clientopcontext().ByteSizeLong(), 0u);
  EXPECT_EQ(handler->clientOps[0]->clientop().clientopname(), "ui.FIRST");
  const std::string ok = "skeinMessage {\n  clientOpResponse {\n    clientOpResult {\n      responseCode {\n"
                         "        statusCode: OK\n      }\n    }\n  }\n}\n";
  EXPECT_EQ(decode(first.value()), ok);
  EXPECT_EQ(decode(second.value()), ok);
  EXPECT_TRUE(Contains(capture.lines(), "INFO vorel_connection_handler Deployment is running."));
  // The log notes that an operation came in but not its content.
  EXPECT_TRUE(Contains(capture.lines(), "INFO vorel_connection_handler ClientOpRequest: [REDACTED]"));
}

TEST_F(VorelConnectionTest, WithoutABoundHandlerTheReplyIsUnavailableAndNothingIsPublished) {
  start();
  deploymentRuns();
  // Subscribed so that a publication would be noticed: without this an empty log would prove
  // nothing. The request carries a language, which would otherwise appear as "speech en".
  followStates();
  toolkit::ScopedLogCapture capture;
  auto reply = send(encode(R"(corvaneMessage { clientOpRequest { clientOp { clientOpName: "ui.ANY" } language: "en" } })"));
  isolate_.runUntilIdle();
  EXPECT_EQ(decode(reply.value()),
            "skeinMessage {\n  clientOpResponse {\n    clientOpResult {\n      responseCode {\n"
            "        statusCode: UNAVAILABLE\n      }\n    }\n  }\n}\n");
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(Contains(capture.lines(),
                       "WARNING vorel_connection_handler Skip ClientOpRequest because there is no ClientOpHandler."));
}

// A feature's failure must not leave the host without a reply. The host gets a fixed message,
// while the cause goes only to the log.
TEST_F(VorelConnectionTest, AFailingHandlerIsAnsweredInternalAndLogged) {
  start();
  deploymentRuns();
  auto handler = bindHandler();
  handler->answer = [] { return toolkit::Future<Ref<ClientOpResult>>::Failed(toolkit::StateError("feature broke")); };
  toolkit::ScopedLogCapture capture;
  auto reply = send(encode(R"(corvaneMessage { clientOpRequest { clientOp { clientOpName: "ui.BREAKS" } } })"));
  isolate_.runUntilIdle();
  EXPECT_EQ(decode(reply.value()),
            "skeinMessage {\n  clientOpResponse {\n    clientOpResult {\n      responseCode {\n"
            "        statusCode: INTERNAL\n        errorMessage: \"Failed to handle ClientOpRequest.\"\n"
            "      }\n    }\n  }\n}\n");
  bool severe = false;
  // Searches the records, not the formatted lines, because the cause is kept in a separate error
  // field next to the message.
  for (const auto& record : capture.records()) {
    if (record.level == toolkit::Level::kSevere && record.message == "Failed to handle ClientOpRequest.") {
      severe = record.error.has_value() && record.error->find("feature broke") != std::string::npos;
    }
  }
  EXPECT_TRUE(severe);
}

// An account can arrive in an envelope that holds no request. It is still published, the reply is
// empty, and the log names the missing request "notSet".
TEST_F(VorelConnectionTest, AnAccountWithoutARequestIsPublishedAndAnsweredEmpty) {
  start();
  deploymentRuns();
  Received<vorel::host::Account> accounts;
  open(vorel_connection::AccountServiceClient(agent(kFeature)).subscribeToAccountChannel(accounts.record(), subscriptions_));
  toolkit::ScopedLogCapture capture;
  auto reply = send(encode(R"(corvaneMessage { account { userId: "u-1" email: "a@example.org" } })"));
  isolate_.runUntilIdle();
  EXPECT_EQ(StringOf(reply.value()), "");
  // StringOf turns an absent reply into "" as well, so this check shows that the reply was present
  // and empty.
  ASSERT_TRUE(reply.value().has_value());
  ASSERT_EQ(accounts.values.size(), 1u);
  EXPECT_EQ(accounts.values[0]->userid(), "u-1");
  EXPECT_EQ(accounts.values[0]->email(), "a@example.org");
  EXPECT_TRUE(Contains(capture.lines(), "WARNING vorel_connection_handler Unhandled VorelMessage: notSet"));

  // The host can repeat such messages at will: within the period the line is
  // not written again, though each message is answered.
  auto repeated = send(encode("corvaneMessage { proactiveData {} }"));
  isolate_.runUntilIdle();
  EXPECT_EQ(StringOf(repeated.value()), "");
  EXPECT_FALSE(Contains(capture.lines(), "WARNING vorel_connection_handler Unhandled VorelMessage: proactiveData"));

  // Moving the clock by exactly one period is enough for the line to be written again.
  isolate_.advance(ferrane::kRepeatedLinePeriod);
  auto proactive = send(encode("corvaneMessage { proactiveData {} }"));
  isolate_.runUntilIdle();
  EXPECT_EQ(StringOf(proactive.value()), "");
  EXPECT_TRUE(Contains(capture.lines(), "WARNING vorel_connection_handler Unhandled VorelMessage: proactiveData"));
}

// Runs each state through a full envelope and back. The subscription is opened once before the
// loop, so the final count also shows that no row was dropped or published twice.
TEST_F(VorelConnectionTest, ConversationStatesBecomeTheDeviceStatesOfTheSameName) {
  start();
  deploymentRuns();
  Received<liborrindale::UserInteractionState> states;
  open(delegate().subscribeToUserInteractionStateChannel(states.record(), subscriptions_));
  // Each row follows a row of another state, so every one is published.
  const struct {
    int conversationState;
    int deviceState;
  } rows[] = {{1, 1}, {2, 2}, {7, 7}, {8, 8}, {3, 3}, {9, 9}, {4, 4}, {5, 5}, {6, 0}, {1, 1}, {0, 0}};
  // The order of the rows matters, as an unchanged state is not published again. State 6 becomes
  // 0, so the row {1, 1} stands between it and {0, 0}; without it the last row would publish
  // nothing and the count would fall short.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.conversationState);
    vorel::host::VorelMessage message;
    auto* onConvState = message.mutable_corvanemessage()->mutable_onconversationstateeventrequest()
                            ->mutable_event()->mutable_onconvstate();
    // 6 is a number the schema does not declare: it travels as an unknown field.
    onConvState->mutable_unknown_fields()->AddVarint(1, row.conversationState);
    auto reply = send(message.SerializeAsString());
    isolate_.runUntilIdle();
    EXPECT_EQ(decode(reply.value()), "skeinMessage {\n  onConversationStateEventResponse {\n  }\n}\n");
    ASSERT_FALSE(states.values.empty());
    EXPECT_EQ(states.values.back()->devicestate(), row.deviceState);
    // State 0 must be set explicitly too; an unset field would read as 0 and pass the comparison
    // above.
    EXPECT_TRUE(states.values.back()->has_devicestate());
  }
  // Eleven rows, eleven values: subscribing alone delivered none.
  EXPECT_EQ(states.values.size(), std::size(rows));
}

// Goes through three kinds of message without a usable request: one sent before start(), one that
// does not parse, and one that is absent. None may raise an error in the isolate.
TEST_F(VorelConnectionTest, BadOrEarlyMessagesGetAnswersNotErrors) {
  toolkit::ScopedLogCapture capture;
  // Before the handler is installed: the absent answer and a line.
  auto early = send(encode("corvaneMessage { proactiveData {} }"));
  isolate_.runUntilIdle();
  // Before start() nothing serves the channel, so the reply itself is absent, unlike the present
  // but empty replies below.
  EXPECT_FALSE(early.value().has_value());
  ASSERT_FALSE(capture.records().empty());
  EXPECT_EQ(capture.records().back().level, toolkit::Level::kWarning);

  start();
  deploymentRuns();
  auto garbage = send(std::string("\xff\xff\xff\x0f\x01", 5));
  isolate_.runUntilIdle();
  ASSERT_TRUE(garbage.value().has_value());
  EXPECT_EQ(StringOf(garbage.value()), "");
  // Unreadable input leaves a warning, and the host still gets its empty reply.
  EXPECT_EQ(capture.records().back().level, toolkit::Level::kWarning);
  EXPECT_NE(capture.records().back().message.find("does not parse as a VorelMessage"), std::string::npos);
  // An absent message reads as an empty envelope.
  auto absent = host_.sendMessage(kFeaturesChannel, std::nullopt);
  isolate_.runUntilIdle();
  EXPECT_EQ(StringOf(absent.value()), "");
  EXPECT_TRUE(uncaught_.empty());
}

// A method call to the host is held back while the app is paused, and its ten seconds start only
// when it is really sent.
TEST_F(VorelConnectionTest, HostMethodCallsWaitWhilePausedThenGetTenSeconds) {
  start();
  toolkit::ScopedLogCapture capture;
  binding_.handleAppLifecycleStateChanged(toolkit::AppLifecycleState::kPaused);
  host_.answerMethod(kFeaturesMethodChannel, "startOrrindaleInteraction", HostReply::Success().after(toolkit::Seconds(3)));
  auto started = delegate().startOrrindaleInteraction();
  // An hour of virtual time goes by without a failure, so the deadline is not running while the
  // call waits.
  isolate_.advance(toolkit::Seconds(3600));
  EXPECT_FALSE(started.isCompleted());
  EXPECT_TRUE(host_.calls(kFeaturesMethodChannel).empty());

  // Inactive is enough to release the call; the app need not be resumed.
  binding_.handleAppLifecycleStateChanged(toolkit::AppLifecycleState::kInactive);
  // The host answers after three seconds, so the call finishes at exactly this point and well
  // within its limit.
  isolate_.advance(toolkit::Seconds(3));
  EXPECT_TRUE(started.isCompleted());
  EXPECT_FALSE(started.hasError());
  EXPECT_TRUE(Contains(capture.lines(), "INFO vorel_connection_handler Start invoking method: \"startOrrindaleInteraction\""));
  EXPECT_TRUE(Contains(capture.lines(), "INFO vorel_connection_handler Finish invoking method: \"startOrrindaleInteraction\""));
  EXPECT_TRUE(Contains(capture.lines(), "INFO vorel_connection_handler [didChangeAppLifecycleState] AppLifecycleState.paused"));

  // A host that stays silent: the caller fails after 10 s with DEADLINE_EXCEEDED.
  toolkit::Completer<HostReply> never;
  // The lambda returns a future that the test completes only at the end, so the host has taken the
  // call but gives no answer.
  host_.answerMethodAsync(kFeaturesMethodChannel, "stopOrrindaleInteraction",
                          [never](const toolkit::MethodCall&) { return never.future(); });
  auto stopped = delegate().stopOrrindaleInteraction();
  // Nine seconds and then one more pin the limit: still pending at 9, failed at 10.
  isolate_.advance(toolkit::Seconds(9));
  EXPECT_FALSE(stopped.isCompleted());
  isolate_.advance(toolkit::Seconds(1));
  ASSERT_TRUE(stopped.isCompleted());
  EXPECT_EQ(FailureOf(stopped).first, 4);
  // The answer comes after the caller has already failed. Running until idle lets it be delivered
  // and dropped before the fixture ends.
  never.complete(HostReply::Success());
  isolate_.runUntilIdle();
}

// The host is told that the deployment has finished only on RUNNING, and only once the app is in
// the foreground.
TEST_F(VorelConnectionTest, RunningTellsTheHostOnceTheAppIsInTheForeground) {
  start();
  binding_.handleAppLifecycleStateChanged(toolkit::AppLifecycleState::kDetached);
  ferrane::deployment::DeploymentLifecycleEvent event;
  ferrane::CalleeContext context;
  event.set_state(ferrane::deployment::INITIALIZING);
  // INITIALIZING completes at once even though the app is detached, so waiting for the foreground
  // belongs to RUNNING alone.
  toolkit::RunUntilComplete(handler_->onDeploymentLifecycleChange(context, Ref(event)));
  event.set_state(ferrane::deployment::RUNNING);
  // Kept as a future: it cannot complete until the app returns, so waiting for it here would not
  // end.
  auto running = handler_->onDeploymentLifecycleChange(context, Ref(event));
  isolate_.runUntilIdle();
  EXPECT_FALSE(running.isCompleted());
  EXPECT_TRUE(host_.calls(kDeploymentMethodChannel).empty());
  binding_.handleAppLifecycleStateChanged(toolkit::AppLifecycleState::kResumed);
  isolate_.runUntilIdle();
  ASSERT_TRUE(running.isCompleted());
  // One call, made after resuming: the earlier INITIALIZING event did not cause one of its own.
  ASSERT_EQ(host_.calls(kDeploymentMethodChannel).size(), 1u);
  EXPECT_EQ(host_.calls(kDeploymentMethodChannel)[0].method, "deploymentFinished");
  EXPECT_TRUE(host_.calls(kDeploymentMethodChannel)[0].arguments.isNull());
}

TEST_F(VorelConnectionTest, DelegateMethodsSendTheirPayloadsAndParseTheReplies) {
  start();
  orrindale::api::ConversationParams params;
  // One entry is enough to give the message a non-empty encoding, so the payload comparison below
  // has something to compare.
  params.add_param()->set_key("focus");
  host_.answerMethod(kFeaturesMethodChannel, "setConversationParams", HostReply::Success());
  toolkit::RunUntilComplete(delegate().setClientConversationParams(Ref(params)));

  orrindale::api::SynthesizeAndPlayTtsRequest tts;
  tts.set_ttsservicerequestproto("say hello");
  // Answered with empty bytes, which parse as an empty message, so the call succeeds.
  host_.answerMethod(kFeaturesMethodChannel, "playTts", HostReply::Success(toolkit::Bytes()));
  toolkit::RunUntilComplete(delegate().synthesizeAndPlayTts(Ref(tts)));

  // Accepted, and nothing reaches the host.
  toolkit::RunUntilComplete(delegate().setSupportedClientOps(Ref(liborrindale::SupportedClientOps())));
  toolkit::RunUntilComplete(delegate().endVoiceSession());

  auto calls = host_.calls(kFeaturesMethodChannel);
  // Four delegate calls were made but only two reached the host, in the order they were made.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].method, "setConversationParams");
  EXPECT_EQ(PayloadOf(calls[0]), params.SerializeAsString());
  EXPECT_EQ(calls[1].method, "playTts");
  EXPECT_EQ(PayloadOf(calls[1]), tts.SerializeAsString());
}

// Each row sets who started the interaction and how the host replies. An interaction the user did
// not start succeeds with an empty response, and the host never sees it.
TEST_F(VorelConnectionTest, VoicelessInteractionsReachTheHostOnlyWhenUserInitiated) {
  start();
  orrindale::api::SendVoicelessInteractionResponse answer;
  answer.set_activityid("activity-7");
  const std::string answerBytes = answer.SerializeAsString();
  struct Row {
    const char* name;
    bool userInitiated;
    std::optional<HostReply> reply;  // none: the host is not called
    int failure;                     // the status across the broker; -1: none
    std::string activityId;
    std::string logged;
  } rows[] = {
      {"not user-initiated", false, std::nullopt, -1, "",
       "WARNING vorel_connection_handler Skip sending non-user-initiated client input on Vorel."},
      {"answered", true, HostReply::Success(BytesOf(answerBytes)), -1, "activity-7",
       "INFO vorel_connection_handler Finish invoking method: \"executeVoicelessInteraction\""},
      {"null reply", true, HostReply::Success(), -1, "",
       "WARNING vorel_connection_handler The host answered \"executeVoicelessInteraction\" with nothing; taking the "
       "empty response."},
      {"bytes that do not parse", true, HostReply::Success(toolkit::Bytes{0xff, 0xff}), 2, "", ""},
  };
  // The fake host keeps its calls across rows, so the expected number adds up: 0 after the first
  // row, then 1, 2 and 3.
  size_t expectedCalls = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.reply.has_value()) {
      // Replaces the answer set by the previous row.
      host_.answerMethod(kFeaturesMethodChannel, "executeVoicelessInteraction", *row.reply);
      ++expectedCalls;
    }
    orrindale::api::SendVoicelessInteractionRequest request;
    request.set_description("query");
    request.mutable_options()->set_isuserinitiated(row.userInitiated);
    toolkit::ScopedLogCapture capture;
    auto response = delegate().executeVoicelessInteraction(Ref(request));
    isolate_.runUntilIdle();
    ASSERT_TRUE(response.isCompleted());
    // Only the row with unreadable bytes fails. A null reply counts as an empty response with a
    // warning, whereas a reply that is there but does not parse is an error the caller sees.
    if (row.failure >= 0) {
      EXPECT_EQ(FailureOf(response).first, row.failure);
      EXPECT_NE(FailureOf(response).second.find("does not parse"), std::string::npos);
    } else {
      ASSERT_FALSE(response.hasError()) << response.error().text();
      EXPECT_EQ(response.value()->activityid(), row.activityId);
      // The line tells apart cases with the same result: the skipped call and the null reply both
      // give an empty activity id.
      EXPECT_TRUE(Contains(capture.lines(), row.logged));
    }
    // Checked for every row, so a skipped call that reached the host would show here.
    ASSERT_EQ(host_.calls(kFeaturesMethodChannel).size(), expectedCalls);
    if (row.reply.has_value()) {
      EXPECT_EQ(PayloadOf(host_.calls(kFeaturesMethodChannel).back()), request.SerializeAsString());
    }
  }
}

// The picture's load never completes, so this also shows that entries still loading are dropped.
// The handler has to be started first for memory pressure to reach it.
TEST_F(VorelConnectionTest, MemoryPressureClearsTheVectorPictureCache) {
  start();
  toolkit::Completer<toolkit::VectorPictureRef> loading;
  auto picture = toolkit::PictureCache::Instance().putIfAbsent("icon.vec", [loading] { return loading.future(); });
  ASSERT_TRUE(toolkit::PictureCache::Instance().containsKey("icon.vec"));
  binding_.handleMemoryPressure();
  EXPECT_FALSE(toolkit::PictureCache::Instance().containsKey("icon.vec"));
}

TEST_F(VorelConnectionTest, UnboundChannelsAreServedAndCarryNothing) {
  start();
  Received<google::protobuf::StringValue> users;
  Received<orrindale::api::events::ResponseEvent_OnTtsTimepoint> timepoints;
  // Subscribing must succeed even though no value is expected, so a feature can listen without
  // handling a refusal.
  open(delegate().subscribeToVoiceSessionUserChannel(users.record(), subscriptions_));
  open(delegate().subscribeToTtsTimepointEventChannel(timepoints.record(), subscriptions_));
  // Anything queued is delivered first; otherwise the empty lists could merely mean that it was
  // too early to look.
  isolate_.runUntilIdle();
  EXPECT_TRUE(users.values.empty());
  EXPECT_TRUE(timepoints.values.empty());
}

}  // namespace
}  // namespace dockui::shell::testing
