/*
 * Drives applet.INVOKE calls to the handler registered under an applet's name and checks the
 * answer or error that comes back. The fixture's tests register applets through a client, build
 * requests with Invoke and compare the answer with what FakeFeatureHandler recorded or returned.
 * Registration has to come before dispatch, because a name without a handler is answered
 * UNIMPLEMENTED. The last test works without the fixture: it puts a registry whose client sits on
 * a FailingBroker straight behind the op handler, so that it can choose the kind of error the
 * applet's call fails with.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "dockui/shell/host/tests/dispatch_fixture.h"
#include "dockui/framework/logging.h"
#include "dockui/protocol/packing.h"
#include "orrindale/api/client_input.pb.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::shell::testing {
namespace {

using orrindale::api::client_op::applet::InvokeAppletArgs;

class AppletDispatchTest : public DispatchTest {
 protected:
  // A null handler leaves the handle field unset and an absent version leaves the version field
  // unset, so that tests can send incomplete requests. The future comes back unfinished: the
  // caller runs it to completion, or runs the isolate until idle and reads the failure.
  toolkit::Future<Ref<google::protobuf::Empty>> registerApplet(
      const std::string& name, const std::shared_ptr<FakeFeatureHandler>& handler, std::optional<int> version = std::nullopt) {
    liborrindale::RegisterAppletInvokeHandlerRequest request;
    request.set_appletname(name);
    if (handler != nullptr) *request.mutable_handle() = *appletHandleOf(handler);
    if (version.has_value()) request.set_appletversion(*version);
    return appletClient().registerAppletInvokeHandler(Ref(request));
  }

  // Packs twice: the URL payload goes into the args, and the packed args become the value of the
  // request's first entry. Static, so that lambdas can call it without capturing the fixture.
  static liborrindale::ClientOpRequest Invoke(const std::string& applet) {
    liborrindale::ClientOpRequest request = Op("applet.INVOKE");
    InvokeAppletArgs args;
    args.set_name(applet);
    orrindale::api::client_input::UrlIntentInput payload;
    payload.set_url("https://example.org/" + applet);
    *args.mutable_appletdatapayload() = protocol::packProtobuf(payload);
    auto* entry = request.mutable_clientop()->mutable_args()->add_arg();
    // The handler looks for this key in the first entry; under another key the args count as
    // missing.
    entry->set_key("invoke_applet_args");
    *entry->mutable_value() = protocol::packProtobuf(args);
    return request;
  }
};

TEST_F(AppletDispatchTest, AppletsShareOneEntryWhosePropertiesListThemInOrder) {
  toolkit::RunUntilComplete(registerApplet("a", std::make_shared<FakeFeatureHandler>(), 2));
  toolkit::RunUntilComplete(registerApplet("b", std::make_shared<FakeFeatureHandler>()));
  // Two registrations give two lists. The last one holds a single entry for both applets, since
  // they share one client op.
  ASSERT_EQ(delegate_->supportedClientOps.size(), 2u);
  const auto& ops = delegate_->supportedClientOps.back()->supportedclientops();
  ASSERT_EQ(ops.size(), 1);
  EXPECT_EQ(ops[0].clientopname(), "applet.INVOKE");
  // The entry has a version of its own: 3 here, while the applets carry 2 and 0.
  EXPECT_EQ(ops[0].version(), 3);
  EXPECT_EQ(ops[0].clientopproperties().protobuftype(), "orrindale.api.client_op.applet.InvokeAppletProperties");
  dockui::protocol::testing::ProtocTool protoc;
  // Decoding to text checks the order and the presence of fields at once. Applet b was registered
  // without a version, yet its text has "version: 0", so the field is written and not left out.
  EXPECT_EQ(protoc.decode("orrindale.api.client_op.applet.InvokeAppletProperties",
                          ops[0].clientopproperties().protobufdata(), {"orrindale/api/client_op/applet.proto"}),
            "preinstalledApplets {\n  name: \"a\"\n  version: 2\n}\n"
            "preinstalledApplets {\n  name: \"b\"\n  version: 0\n}\n");
}

TEST_F(AppletDispatchTest, BadRegistrationsAreRefusedWithTheirCodes) {
  // Takes the name "a", so that the last row below fails as a duplicate.
  toolkit::RunUntilComplete(registerApplet("a", std::make_shared<FakeFeatureHandler>()));
  struct Row {
    const char* name;
    bool withHandle;
    std::optional<int> version;
    int code;
    const char* message;
  };
  // A row breaks one rule at a time. The duplicate, for instance, has a handle and the valid
  // version 7, so only its name can be the reason for the refusal.
  const Row rows[] = {
      {"", true, std::nullopt, util::task::INVALID_ARGUMENT, "Applet name should be a non-empty string"},
      {"c", true, -1, util::task::INVALID_ARGUMENT, "Invalid version: -1"},
      {"c", false, std::nullopt, util::task::INVALID_ARGUMENT, "Cannot register 'c' because handle is missing."},
      {"a", true, 7, util::task::FAILED_PRECONDITION, "Applet name 'a' is already registered."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    auto refused = registerApplet(row.name, row.withHandle ? std::make_shared<FakeFeatureHandler>() : nullptr, row.version);
    // Running until idle lets the call fail inside its future, where failureOf can read the code
    // and message.
    isolate_.runUntilIdle();
    auto [code, message] = failureOf(refused);
    EXPECT_EQ(code, row.code);
    EXPECT_NE(message.find(row.message), std::string::npos) << message;
  }
  // The one list is that of the first registration: a refused one sends none.
  EXPECT_EQ(delegate_->supportedClientOps.size(), 1u);
  ASSERT_EQ(applets_->registry().properties().preinstalledapplets_size(), 1);
  // Still 0, so the refused registration of "a" with version 7 did not overwrite the entry.
  EXPECT_EQ(applets_->registry().properties().preinstalledapplets(0).version(), 0);
}

TEST_F(AppletDispatchTest, AnInvocationReachesItsAppletWithArgumentsAndContext) {
  auto handler = std::make_shared<FakeFeatureHandler>();
  // An unusual code with its own text shows that the applet's answer is passed on; a plain OK
  // could also have been made by the dispatcher.
  handler->answer = [] { return FakeFeatureHandler::Answer(ResponseCode::ALREADY_EXISTS, "applet's own"); };
  toolkit::RunUntilComplete(registerApplet("communication", handler));
  Ref<ClientOpResult> result = dispatch(Invoke("communication"));
  EXPECT_EQ(result->SerializeAsString(),
            FakeFeatureHandler::Answer(ResponseCode::ALREADY_EXISTS, "applet's own").value()->SerializeAsString());
  ASSERT_EQ(handler->applets.size(), 1u);
  EXPECT_EQ(handler->applets[0]->args().name(), "communication");
  EXPECT_EQ(handler->applets[0]->args().appletdatapayload().protobuftype(), "orrindale.api.client_input.UrlIntentInput");
  // The context reaches the applet too. Its id ends in the name of the client op, not in that of
  // the applet.
  EXPECT_EQ(handler->applets[0]->clientopcontext().kelthrequestid(), "kelth-applet.INVOKE");
}

TEST_F(AppletDispatchTest, InvalidInvocationsAreAnsweredWithTheirCodes) {
  // With "a" registered, the edited requests below fail because of their edits and not for want of
  // a handler.
  toolkit::RunUntilComplete(registerApplet("a", std::make_shared<FakeFeatureHandler>()));
  // Starts from a valid invocation of "a" and applies one edit to its args, so that a row differs
  // from a working request only in what it names.
  auto withArgs = [](std::function<void(orrindale::api::ClientOp_Args&)> edit) {
    liborrindale::ClientOpRequest request = Invoke("a");
    edit(*request.mutable_clientop()->mutable_args());
    return request;
  };
  auto packedArgs = [](const InvokeAppletArgs& args) { return protocol::packProtobuf(args); };
  // Four rows share this text. Answers are compared with it in full, so a change of wording in the
  // dispatcher has to be made here too.
  const std::string missing = "'invoke.APPLET' does not contains 'invoke_applet_args'";
  struct Row {
    const char* name;
    liborrindale::ClientOpRequest request;
    ResponseCode::Status status;
    std::string message;
  };
  const Row rows[] = {
      {"an empty argument list", withArgs([](auto& args) { args.clear_arg(); }), ResponseCode::INVALID_ARGUMENT,
       missing},
      {"no args at all", Op("applet.INVOKE"), ResponseCode::INVALID_ARGUMENT, missing},
      {"a first entry of another key, the right one later",
       withArgs([](auto& args) {
         // Copied before the key changes, so that the appended entry keeps the valid key and
         // value. The answer is still "missing": later entries are not searched.
         auto right = args.arg(0);
         args.mutable_arg(0)->set_key("other");
         *args.add_arg() = right;
       }),
       ResponseCode::INVALID_ARGUMENT, missing},
      {"an entry without value", withArgs([](auto& args) { args.mutable_arg(0)->clear_value(); }),
       ResponseCode::INVALID_ARGUMENT, missing},
      {"another packed type",
       withArgs([](auto& args) { args.mutable_arg(0)->mutable_value()->set_protobuftype("orrindale.api.ClientOp"); }),
       ResponseCode::INVALID_ARGUMENT,
       "The protobuf type of 'invoke.APPLET' is 'orrindale.api.ClientOp' instead of "
       "'orrindale.api.client_op.applet.InvokeAppletArgs'"},
      {"no applet name",
       withArgs([&](auto& args) { *args.mutable_arg(0)->mutable_value() = packedArgs(InvokeAppletArgs()); }),
       ResponseCode::INVALID_ARGUMENT, "'name' cannot be empty in InvokeAppletArgs."},
      {"an unknown applet", Invoke("zz"), ResponseCode::UNIMPLEMENTED, "No AppletInvokeHandler for 'zz'."},
      {"bytes that do not parse",
       withArgs([](auto& args) {
         // The literal is split because a hex escape takes in as many hex digits as follow, and
         // would swallow the "a". The packed type name stays right, so the request gets past the
         // type check and fails in parsing, which is answered INTERNAL instead of
         // INVALID_ARGUMENT.
         args.mutable_arg(0)->mutable_value()->set_protobufdata(std::string("\x0a\x30", 2) + "a");
       }),
       ResponseCode::INTERNAL, "Failed to dispatch \"applet.INVOKE\"."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Ref<ClientOpResult> result = dispatch(row.request);
    EXPECT_EQ(result->responsecode().statuscode(), row.status);
    EXPECT_EQ(result->responsecode().errormessage(), row.message);
  }
}

TEST_F(AppletDispatchTest, AFailingAppletIsAnsweredInternalWithOneRedactedRecord) {
  auto handler = std::make_shared<FakeFeatureHandler>();
  handler->answer = [] {
    return toolkit::Future<Ref<ClientOpResult>>::Failed(toolkit::StateError("applet broke"));
  };
  toolkit::RunUntilComplete(registerApplet("a", handler));
  // Starts after the registration, so that only records of the dispatch are counted.
  toolkit::ScopedLogCapture capture;
  Ref<ClientOpResult> result = dispatch(Invoke("a"));
  EXPECT_EQ(result->responsecode().statuscode(), ResponseCode::INTERNAL);
  EXPECT_EQ(result->responsecode().errormessage(), "Failed to dispatch 'applet.INVOKE' to applet 'a'.");
  std::vector<std::string> severe;
  for (const auto& record : capture.records()) {
    // Other levels are left out: the test limits severe records to one and says nothing about the
    // rest.
    if (record.level == toolkit::Level::kSevere) severe.push_back(record.loggerName + " " + record.message);
  }
  // The expected text depends on a build constant: with personal data logging off, the applet's
  // name must not show in the record.
  const std::string expected = ferrane::kPersonalDataLogging
                                   ? "[PII] Failed to dispatch 'applet.INVOKE' to applet 'a': "
                                   : "[REDACTED]";
  ASSERT_EQ(severe.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test and
  // whatever follows the prefix is left open.
  EXPECT_EQ(severe[0].rfind("applet_invoke_dispatcher_service " + expected, 0), 0u) << severe[0];
}

// A broker whose every call fails with the given error, so that an applet's
// call can fail with any kind of error.
class FailingBroker final : public ferrane::Broker {
 public:
  explicit FailingBroker(toolkit::AsyncError error) : error_(std::move(error)) {}
  toolkit::Future<ferrane::AnyRef> sendRequest(Ref<ferrane::Call>, ferrane::AnyRef, ferrane::ResponseFactory,
                                               std::optional<ferrane::CallerContext>) override {
    return toolkit::Future<ferrane::AnyRef>::Failed(error_);
  }
  // The remaining overrides do nothing or return empty values; the test below depends only on the
  // failure of sendRequest.
  void registerAnnotatedInterface(const ferrane::AnnotatedInterface&) override {}
  ferrane::AnyRef registerInstance(const ferrane::InterfaceDescriptor&, std::shared_ptr<ferrane::Interface>) override {
    return nullptr;
  }
  void unregisterInstance(const ferrane::Handle&) override {}
  ferrane::AnyRef resolveInterface(const ferrane::InterfaceDescriptor&) override { return nullptr; }
  ferrane::Handle resolveExportedInterface(const ferrane::InterfaceId&) override { return ferrane::Handle(); }

 private:
  toolkit::AsyncError error_;
};

// Exceptions from the applet's call become an INTERNAL answer, while programming errors pass
// through to the caller. The StateError of the test above was answered INTERNAL because it came
// from a registered handler; here the broker gives it to the applet's client directly, and the
// call fails with it.
TEST(AppletErrorKindsTest, ExceptionsAreAnsweredInternalAndProgrammingErrorsFailTheCall) {
  toolkit::Isolate isolate(std::make_shared<toolkit::VirtualClock>());
  struct Row {
    const char* name;
    toolkit::AsyncError error;
    bool answered;  // else the call fails with the error
  };
  const Row rows[] = {
      {"a status error", toolkit::AsyncError::Of(ferrane::StatusException::FromStatusCode(util::task::NOT_FOUND, "gone")),
       true},
      {"a time-out", toolkit::AsyncError::Of(toolkit::TimeoutException("too slow")), true},
      {"a format error", toolkit::AsyncError::Of(toolkit::FormatException("bad bytes")), true},
      {"a foreign exception", toolkit::AsyncError::Of(std::runtime_error("outside")), true},
      {"an argument error", toolkit::AsyncError::Of(toolkit::ArgumentError("bad argument")), false},
      {"a state error", toolkit::AsyncError::Of(toolkit::StateError("bad state")), false},
      {"a type error", toolkit::AsyncError::Of(toolkit::TypeError("bad type")), false},
      {"a range error", toolkit::AsyncError::Of(toolkit::RangeError("bad range")), false},
      {"an assertion", toolkit::AsyncError::Of(toolkit::AssertionError("bad invariant")), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto registry = std::make_shared<AppletInvokeHandlerRegistry>();
    // Adds the client to the registry directly, without a registration call, so that the broker
    // behind it can be the failing one.
    registry->add("a",
                  liborrindale::AppletInvokeHandlerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
                      std::make_shared<FailingBroker>(row.error), ferrane::Handle()),
                  0);
    AppletInvokeClientOpHandler handler(registry);
    ferrane::CalleeContext context;
    liborrindale::ClientOpRequest request;
    // Built by hand, since Invoke is a protected member of the fixture and this test has none.
    request.mutable_clientop()->set_clientopname("applet.INVOKE");
    auto* entry = request.mutable_clientop()->mutable_args()->add_arg();
    entry->set_key("invoke_applet_args");
    InvokeAppletArgs args;
    args.set_name("a");
    *entry->mutable_value() = protocol::packProtobuf(args);
    toolkit::ScopedLogCapture capture;
    auto result = handler.onClientOpReceived(context, Ref(request).freeze());
    isolate.runUntilIdle();
    if (row.answered) {
      ASSERT_TRUE(result.hasValue());
      EXPECT_EQ(result.value()->responsecode().statuscode(), ResponseCode::INTERNAL);
      EXPECT_EQ(result.value()->responsecode().errormessage(), "Failed to dispatch 'applet.INVOKE' to applet 'a'.");
      // An answered exception leaves its trace in the log, because the caller sees only the
      // general message.
      EXPECT_EQ(capture.records().back().level, toolkit::Level::kSevere);
    } else {
      ASSERT_TRUE(result.hasError());
      // The error arrives with its text unchanged, and, as the next check shows, without a severe
      // record at the end of the log.
      EXPECT_EQ(result.error().text(), row.error.text());
      EXPECT_NE(capture.records().back().level, toolkit::Level::kSevere);
    }
  }
}

}  // namespace
}  // namespace dockui::shell::testing
