/*
 * Tests the dispatcher between the host connection and the feature handlers: it reports registered
 * ops to the host, routes a call by its op name, turns the outcome into a result code and logs
 * flow events. The tests act through the fixture's clients and then read what the fakes kept:
 * delegate_ has the handler and the lists sent to the host, logging_ the events, and the feature
 * handlers the calls that reached them. A handler must be registered before its op is dispatched.
 * Tests that count events first run the isolate until idle, as events may arrive after the answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/shell/host/tests/dispatch_fixture.h"
#include "dockui/protocol/invoke_handler.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::shell::testing {
namespace {

using orrindale::ferrane::tidelantern::platform::corvane::logging::lib::FlowEvent;

// Gives one string per op in list order, such as "ui.A v4", so that comparing the vectors checks
// names, versions and positions together.
std::vector<std::string> NamesOf(const liborrindale::SupportedClientOps& ops) {
  std::vector<std::string> names;
  for (const auto& op : ops.supportedclientops()) names.push_back(op.clientopname() + " v" + std::to_string(op.version()));
  return names;
}

// A feature object whose invoke fails.
class FailingInvoke final : public protocol::InvokeObject {
 public:
  toolkit::Future<Ref<ClientOpResult>> invoke(orrindale::api::Protobuf, liborrindale::ClientOpContext) override {
    return toolkit::Future<Ref<ClientOpResult>>::Failed(toolkit::StateError("no such card"));
  }
};

TEST_F(DispatchTest, InitBindsTheDispatcherAsTheHostConnectionsHandler) {
  // Only the handler is set at the start; no list of ops goes out before the first registration.
  ASSERT_EQ(delegate_->calls, std::vector<std::string>{"SetClientOpHandler"});
  ASSERT_EQ(delegate_->clientOpHandlers.size(), 1u);
  // Resolves the dispatcher's handle from its own agent, to compare it by content with the one the
  // delegate was given.
  auto own = root_->getBroker(ferrane::MakeAgentProvider(kDispatcherAgent).agentid())
                 ->resolveInterface(liborrindale::ClientOpHandlerDescriptor::instance())
                 .as<liborrindale::ClientOpHandlerHandle>();
  EXPECT_TRUE(ferrane::ProtoEqual()(*delegate_->clientOpHandlers[0], *own));
  // The host connection's calls through that handle are dispatched.
  auto handler = std::make_shared<FakeFeatureHandler>();
  toolkit::RunUntilComplete(registerOp("ui.SHOW_CARD", handleOf(handler)));
  // Uses the broker of the host connection's agent, so the call comes from another agent than the
  // dispatcher's and proves that the handle works there.
  auto hostSide = liborrindale::ClientOpHandlerClient::fromHandle(
      root_->getBroker(ferrane::MakeAgentProvider("agent:vorel_connection").agentid()), delegate_->clientOpHandlers[0]);
  auto result = toolkit::RunUntilComplete(hostSide.onClientOpReceived(Ref(Op("ui.SHOW_CARD"))));
  EXPECT_EQ(result->responsecode().statuscode(), ResponseCode::OK);
  EXPECT_EQ(handler->clientOps.size(), 1u);
}

TEST_F(DispatchTest, EveryOperationIsAnsweredWithAResultCode) {
  struct Row {
    const char* name;
    std::function<toolkit::Future<Ref<ClientOpResult>>()> answer;  // none: no handler registered
    std::string expectedBytes;  // the serialized ClientOpResult
  };
  // Builds the expected bytes with the same helper that the fake handlers answer with, so that
  // both sides are serialized alike.
  auto bytesOf = [](ResponseCode::Status status, const std::string& message = "") {
    return FakeFeatureHandler::Answer(status, message).value()->SerializeAsString();
  };
  ClientOpResult unknownCode;
  // Puts the value 19 under field number 1 as an unknown field, which is where protobuf keeps an
  // enum value it has no name for. The answer must come through byte for byte, unlike one with no
  // status at all, which becomes IGNORE.
  unknownCode.mutable_responsecode()->mutable_unknown_fields()->AddVarint(1, 19);
  unknownCode.mutable_responsecode()->set_errormessage("from a newer peer");
  const Row rows[] = {
      {"ui.ANSWERS_OK", [] { return FakeFeatureHandler::Answer(ResponseCode::OK); }, bytesOf(ResponseCode::OK)},
      {"ui.ANSWERS_NOT_FOUND", [] { return FakeFeatureHandler::Answer(ResponseCode::NOT_FOUND, "gone"); },
       bytesOf(ResponseCode::NOT_FOUND, "gone")},
      {"ui.ANSWERS_A_CODE_OF_ITS_OWN", [unknownCode] { return toolkit::MakeFuture(Ref(unknownCode)); },
       unknownCode.SerializeAsString()},
      {"ui.ANSWERS_EMPTY", [] { return toolkit::MakeFuture(Ref<ClientOpResult>()); }, bytesOf(ResponseCode::IGNORE)},
      {"ui.ANSWERS_A_MESSAGE_ONLY",
       [] {
         // There is a message but no status. The expected bytes are those of a bare IGNORE, the
         // same as for an empty result, so the message is lost.
         ClientOpResult result;
         result.mutable_responsecode()->set_errormessage("dropped with the missing status");
         return toolkit::MakeFuture(Ref(result));
       },
       bytesOf(ResponseCode::IGNORE)},
      {"ui.NOBODY_HANDLES", nullptr, bytesOf(ResponseCode::UNIMPLEMENTED, "No ClientOpHandler for \"ui.NOBODY_HANDLES\".")},
      {"ui.FAILS",
       [] { return toolkit::Future<Ref<ClientOpResult>>::Failed(toolkit::StateError("handler broke")); },
       bytesOf(ResponseCode::INTERNAL, "Failed to dispatch \"ui.FAILS\".")},
  };
  // Registers all the handlers before the first dispatch, so that the second loop also shows that
  // a call finds its own handler among several.
  for (const Row& row : rows) {
    // A row without an answer stays unregistered and so gets UNIMPLEMENTED.
    if (!row.answer) continue;
    auto handler = std::make_shared<FakeFeatureHandler>();
    handler->answer = row.answer;
    toolkit::RunUntilComplete(registerOp(row.name, handleOf(handler)));
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    toolkit::ScopedLogCapture capture;
    Ref<ClientOpResult> result = dispatch(Op(row.name));
    // Comparing serialized bytes also covers unknown fields, which a check of the status code
    // alone would miss.
    EXPECT_EQ(result->SerializeAsString(), row.expectedBytes) << result->ShortDebugString();
    if (std::string(row.name) == "ui.FAILS") {
      ASSERT_FALSE(capture.records().empty());
      const auto& severe = capture.records().back();
      EXPECT_EQ(severe.level, toolkit::Level::kSevere);
      // The log gives the op name without quotes, while the answer to the caller puts it in
      // quotes.
      EXPECT_EQ(severe.message, "Failed to dispatch ui.FAILS.");
      EXPECT_TRUE(severe.error.has_value());
      EXPECT_TRUE(severe.stackTrace.has_value());
    }
  }
}

TEST_F(DispatchTest, AFailingInvokeIsLoggedByTheInvokeHandlerAndAnsweredInternal) {
  // InvokeHandler stands between the dispatcher and the failing object. It logs the error itself,
  // and the failure still reaches the dispatcher, which answers INTERNAL.
  auto handler = std::make_shared<protocol::InvokeHandler>(std::make_shared<FailingInvoke>());
  toolkit::RunUntilComplete(registerOp("ui.SHOW_CARD", handleOf(handler)));
  toolkit::ScopedLogCapture capture;
  Ref<ClientOpResult> result = dispatch(Op("ui.SHOW_CARD"));
  EXPECT_EQ(result->responsecode().statuscode(), ResponseCode::INTERNAL);
  EXPECT_EQ(result->responsecode().errormessage(), "Failed to dispatch \"ui.SHOW_CARD\".");
  std::vector<std::string> shouts;
  for (const auto& record : capture.records()) {
    // Keeps only the shout level, which tells the invoke handler's record from the dispatcher's
    // severe one.
    if (record.level == toolkit::Level::kShout) shouts.push_back(record.loggerName + " " + record.message);
  }
  EXPECT_EQ(shouts, std::vector<std::string>{"register While dipatching ClientOp encountered error: StateError: no such card"});
}

TEST_F(DispatchTest, WhileTheWelcomeTutorialPlaysOnlyTheAllowListReachesItsHandlers) {
  struct Row {
    const char* name;
    bool reaches;
  };
  // The last name is an allowed one in lower case: the match is case-sensitive.
  const Row rows[] = {
      {"ui.SET_USER_PROFILE", true},   {"ui.UPDATE_HOME_SCREEN", true},     {"proactive.SYNC", true},
      {"zero_state.START_SYNC", true}, {"ui.SHOW_KNOWLEDGE_ENTITY", false}, {"ui.set_user_profile", false},
  };
  std::vector<std::shared_ptr<FakeFeatureHandler>> handlers;
  for (const Row& row : rows) {
    handlers.push_back(std::make_shared<FakeFeatureHandler>());
    toolkit::RunUntilComplete(registerOp(row.name, handleOf(handlers.back())));
  }
  // The gate is set after the registrations, so a blocked op does have a handler. Its IGNORE
  // therefore comes from the gate, as a missing handler would give UNIMPLEMENTED.
  setGate(true);
  EXPECT_TRUE(ClientOpDispatcherServiceImpl::dispatchDisabledForWelcomeTutorial());
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    // Cleared for each row, so that the events read below belong to this dispatch alone.
    logging_->flowEvents.clear();
    Ref<ClientOpResult> result = dispatch(Op(rows[i].name));
    isolate_.runUntilIdle();
    EXPECT_EQ(handlers[i]->clientOps.size(), rows[i].reaches ? 1u : 0u);
    EXPECT_EQ(result->SerializeAsString(),
              FakeFeatureHandler::Answer(rows[i].reaches ? ResponseCode::OK : ResponseCode::IGNORE).value()->SerializeAsString());
    std::vector<int> events;
    for (const auto& event : logging_->flowEvents) events.push_back(event.flowevent());
    // An op that reaches its handler logs 504 and then 505; a blocked one logs 504 only.
    EXPECT_EQ(events, rows[i].reaches ? (std::vector<int>{504, 505}) : (std::vector<int>{504}));
  }
  // Lifting the gate is enough: the handler registered earlier answers without registering again.
  setGate(false);
  EXPECT_EQ(dispatch(Op("ui.SHOW_KNOWLEDGE_ENTITY"))->responsecode().statuscode(), ResponseCode::OK);
}

TEST_F(DispatchTest, ReRegisteringWithTheSameHandleReplacesInPlaceAndAnotherHandleIsRefused) {
  auto first = std::make_shared<FakeFeatureHandler>();
  auto firstHandle = handleOf(first);
  toolkit::RunUntilComplete(registerOp("ui.A", firstHandle));
  toolkit::RunUntilComplete(registerOp("ui.B", handleOf(std::make_shared<FakeFeatureHandler>()), 2));
  // The same handle may register again, here to raise the version to 4.
  toolkit::RunUntilComplete(registerOp("ui.A", firstHandle, 4));
  ASSERT_EQ(delegate_->supportedClientOps.size(), 3u);
  // ui.A keeps its first place. Had the entry been removed and added again, it would stand after
  // ui.B.
  EXPECT_EQ(NamesOf(*delegate_->supportedClientOps.back()), (std::vector<std::string>{"ui.A v4", "ui.B v2"}));

  auto other = std::make_shared<FakeFeatureHandler>();
  auto refused = registerOp("ui.A", handleOf(other), 5);
  isolate_.runUntilIdle();
  auto [code, message] = failureOf(refused);
  EXPECT_EQ(code, util::task::FAILED_PRECONDITION);
  EXPECT_NE(message.find("Client op \"ui.A\" has been already registered by another handler."), std::string::npos)
      << message;
  // Still three lists, one for each registration that was accepted.
  EXPECT_EQ(delegate_->supportedClientOps.size(), 3u);
  // The refused registration must not take over the op, so the call goes to the first handler and
  // the other one sees nothing.
  dispatch(Op("ui.A"));
  EXPECT_EQ(first->clientOps.size(), 1u);
  EXPECT_TRUE(other->clientOps.empty());
}

TEST_F(DispatchTest, ARegistrationWithoutANameOrHandleFailsAndSendsNoList) {
  struct Row {
    const char* name;
    bool withOp;
    bool withHandle;
    const char* message;
  };
  // In the second row the op is left out of the request altogether, so its name is not sent; a
  // missing op gives the same message as an empty name.
  const Row rows[] = {
      {"", true, true, "Client op name should be a non-empty string"},
      {"ui.X", false, true, "Client op name should be a non-empty string"},
      {"ui.X", true, false, "Cannot register \"ui.X\" because handle is missing."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    liborrindale::RegisterClientOpHandlerRequest request;
    if (row.withOp) request.mutable_supportedclientop()->set_clientopname(row.name);
    if (row.withHandle) *request.mutable_handle() = *handleOf(std::make_shared<FakeFeatureHandler>());
    auto refused = dispatcherClient().registerClientOpHandler(Ref(request));
    isolate_.runUntilIdle();
    auto [code, message] = failureOf(refused);
    EXPECT_EQ(code, util::task::INVALID_ARGUMENT);
    EXPECT_NE(message.find(row.message), std::string::npos) << message;
  }
  EXPECT_TRUE(delegate_->supportedClientOps.empty());
}

TEST_F(DispatchTest, AFailingSupportedListFailsTheCallButKeepsTheEntry) {
  delegate_->failSetSupportedClientOps = true;
  auto handler = std::make_shared<FakeFeatureHandler>();
  auto registered = registerOp("ui.SHOW_CARD", handleOf(handler));
  isolate_.runUntilIdle();
  // The registering side sees the failure although the entry is kept, so a failed call does not
  // mean that the op is unregistered.
  EXPECT_EQ(failureOf(registered).first, util::task::FAILED_PRECONDITION);
  EXPECT_EQ(dispatch(Op("ui.SHOW_CARD"))->responsecode().statuscode(), ResponseCode::OK);
  EXPECT_EQ(handler->clientOps.size(), 1u);
}

TEST_F(DispatchTest, AppFlowEventsCarryTheTagsTheMetadataAndTheClockTime) {
  toolkit::RunUntilComplete(registerOp("ui.SHOW_CARD", handleOf(std::make_shared<FakeFeatureHandler>())));
  // Moves the clock on by 1500 ms, which is 1,500,000 microseconds, so that a timestamp fixed at
  // the start would not match.
  isolate_.advance(toolkit::Milliseconds(1500));
  const int64_t now = isolate_.wallMicros();
  dispatch(Op("ui.SHOW_CARD"));
  isolate_.runUntilIdle();
  ASSERT_EQ(logging_->flowEvents.size(), 2u);
  // Both events carry the same tags, time and metadata and differ only in the name of the event.
  const std::string tagsAndMetadata =
      " tags { key: ORRINDALE_SERVER_EVENT_ID value: \"event-ui.SHOW_CARD\" }"
      " tags { key: SPEECH_REQUEST_ID value: \"kelth-ui.SHOW_CARD\" }"
      " timestampMicroseconds: " + std::to_string(now) +
      " metadata { clientOpExecution { results { clientOpName: \"ui.SHOW_CARD\" } } }";
  EXPECT_EQ(logging_->flowEvents[0].ShortDebugString(), "flowEvent: RILK_RECEIVED_CLIENT_OP" + tagsAndMetadata);
  EXPECT_EQ(logging_->flowEvents[1].ShortDebugString(), "flowEvent: RILK_HANDLED_CLIENT_OP" + tagsAndMetadata);

  // Unset context fields give empty tag values.
  logging_->flowEvents.clear();
  // Built without Op, so that the context ids used as tag values stay unset.
  liborrindale::ClientOpRequest bare;
  bare.mutable_clientop()->set_clientopname("ui.SHOW_CARD");
  dispatch(bare);
  isolate_.runUntilIdle();
  ASSERT_EQ(logging_->flowEvents.size(), 2u);
  EXPECT_EQ(logging_->flowEvents[0].tags_size(), 2);
  // The tag has a value that is present but empty; it is not dropped.
  EXPECT_TRUE(logging_->flowEvents[0].tags(0).has_value());
  EXPECT_EQ(logging_->flowEvents[0].tags(0).value(), "");
}

TEST_F(DispatchTest, ALoggingServiceThatNeverAnswersOrFailsChangesNoDispatch) {
  for (auto mode : {FakeLogging::Answer::kNever, FakeLogging::Answer::kFail}) {
    SCOPED_TRACE(static_cast<int>(mode));
    logging_->flowEventAnswer = mode;
    auto handler = std::make_shared<FakeFeatureHandler>();
    handler->answer = [] { return FakeFeatureHandler::Answer(ResponseCode::NOT_FOUND, "none"); };
    // The op name differs by mode because both rounds share one dispatcher, which would refuse a
    // second handler under the same name.
    const std::string name = "ui.OP_" + std::to_string(static_cast<int>(mode));
    toolkit::RunUntilComplete(registerOp(name, handleOf(handler)));
    auto result = dispatcherClient().dispatchClientOpRequest(Ref(Op(name)));
    isolate_.runUntilIdle();
    // If the dispatch waited for the logging service, the future would still be pending here in
    // the kNever round.
    ASSERT_TRUE(result.hasValue());
    EXPECT_EQ(result.value()->responsecode().errormessage(), "none");
  }
}

// Replaces the base SetUp so that the dispatcher starts without a logging client. The fake in
// logging_ still exists, which lets the test check that it received nothing.
class DispatchWithoutLoggingTest : public DispatchTest {
 protected:
  void SetUp() override { start(false); }
};

TEST_F(DispatchWithoutLoggingTest, NoLoggingClientMeansNoEvents) {
  toolkit::RunUntilComplete(registerOp("ui.SHOW_CARD", handleOf(std::make_shared<FakeFeatureHandler>())));
  EXPECT_EQ(dispatch(Op("ui.SHOW_CARD"))->responsecode().statuscode(), ResponseCode::OK);
  isolate_.runUntilIdle();
  EXPECT_TRUE(logging_->flowEvents.empty());
}

}  // namespace
}  // namespace dockui::shell::testing
