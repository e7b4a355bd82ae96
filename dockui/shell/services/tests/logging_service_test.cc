/*
 * Runs the logging service behind a broker and checks what a fake native host receives from it. A
 * request goes from the client on the caller broker to the service registered at the provider
 * broker, and from there, for app-flow events, over the logging method channel to the host. Within
 * a test the isolate, the host and a list of uncaught errors are shared, and that list must be
 * empty at teardown. Tests drive the isolate before they read results.
 */
#include "dockui/shell/services/logging_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dockui/framework/logging.h"
#include "orrindale/ferrane/tidelantern/platform/corvane/logging/lib/app_flow_event.pb.h"
#include "platform/toolkit/runtime/isolate.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::shell {
namespace {

using ferrane::Ref;
using toolkit::testing::HostReply;

class LoggingServiceTest : public ::testing::Test {
 protected:
  // The root broker comes first because the provider and caller brokers are obtained from it. The
  // service is registered at the provider, then the root exports a handle that names the same
  // interface and provider; this is how a client given just the caller broker finds the service.
  // The error handler is set before all of this, so errors during setup are recorded too.
  void SetUp() override {
    isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
    root_ = ferrane::IsolateInternalBroker::Create(nullptr);
    auto provider = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:logging"));
    caller_ = root_->getOrCreateBroker(ferrane::MakeAgentProvider("agent:caller"));
    std::shared_ptr<ferrane::Interface> service = LoggingServiceModule::createService();
    provider->registerAnnotatedInterface(ferrane::AnnotatedInterface{
        &logging::LoggingServiceDescriptor::instance(), [service] { return toolkit::MakeFuture(service); },
        std::nullopt, true});
    ferrane::Handle handle;
    *handle.mutable_interfaceid() = *logging::LoggingServiceClient::unqualifiedInterfaceId();
    *handle.mutable_providerid() = ferrane::MakeAgentProvider("agent:logging");
    root_->exportInterface(handle);
  }
  void TearDown() override {
    // Five seconds outlast the longest host delay used here, one second, so a late failure lands
    // in uncaught_ before the check.
    isolate_.advance(toolkit::Seconds(5));
    // The message is built when the check fails, so uncaught_[0] is not read on an empty list.
    EXPECT_TRUE(uncaught_.empty()) << uncaught_[0];
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  }

  logging::LoggingServiceClient client() { return logging::LoggingServiceClient(caller_); }
  std::vector<toolkit::MethodCall> hostCalls() const { return host_.calls(kLoggingMethodChannel); }

  toolkit::Isolate isolate_{std::make_shared<toolkit::VirtualClock>()};
  toolkit::testing::FakeNativeHost host_;
  std::vector<std::string> uncaught_;
  std::shared_ptr<ferrane::IsolateInternalBroker> root_;
  std::shared_ptr<ferrane::BrokerImpl> caller_;
};

TEST_F(LoggingServiceTest, AppFlowEventsReachTheHostInArrivalOrder) {
  host_.answerMethod(kLoggingMethodChannel, "sendAppFlowEvent", HostReply::Success(toolkit::Bytes{}));
  logging::SendAppFlowEventRequest full;
  full.set_flowevent(orrindale::ferrane::tidelantern::platform::corvane::logging::lib::RILK_RECEIVED_CLIENT_OP);
  auto* tag = full.add_tags();
  tag->set_key(orrindale::api::SPEECH_REQUEST_ID);
  tag->set_value("kelth-1");
  full.add_tags()->set_key(orrindale::api::TOUCH_INTERACTION_ID);
  full.set_timestampmicroseconds(1704067200000000);
  full.mutable_metadata()->mutable_clientopexecution()->add_results()->set_clientopname("ui.SHOW_CARD");
  toolkit::ScopedLogCapture capture;
  // Both calls are started before either is run to completion, so the order seen by the host is
  // the order of arrival and not a result of waiting in between.
  auto first = client().sendAppFlowEvent(Ref(full));
  auto second = client().sendAppFlowEvent(Ref<logging::SendAppFlowEventRequest>());
  toolkit::RunUntilComplete(first);
  toolkit::RunUntilComplete(second);
  isolate_.runUntilIdle();

  ASSERT_FALSE(capture.records().empty());
  EXPECT_EQ(capture.records()[0].loggerName, "logging_service");
  // The request's text form only with personal-data logging on.
  EXPECT_EQ(capture.records()[0].message,
            "Rilk SendAppFlowEventRequest received: " +
                (ferrane::kPersonalDataLogging ? "PII(" + full.DebugString() + ")" : std::string("[REDACTED]")));

  const auto calls = hostCalls();
  ASSERT_EQ(calls.size(), 2u);
  // protoc decodes the payload from the .proto file, so the bytes are checked without the
  // generated C++ classes that built the request.
  dockui::protocol::testing::ProtocTool protoc;
  std::vector<std::string> decoded;
  for (const auto& call : calls) {
    EXPECT_EQ(call.method, "sendAppFlowEvent");
    const auto& arguments = call.arguments.as<toolkit::EncodableMap>();
    ASSERT_EQ(arguments.size(), 1u);
    EXPECT_EQ(arguments[0].first.as<std::string>(), "payload");
    const auto& bytes = arguments[0].second.as<toolkit::Bytes>();
    decoded.push_back(protoc.decode("orrindale.ferrane.tidelantern.platform.corvane.logging.lib.RilkAppFlowEvent",
                                    std::string(bytes.begin(), bytes.end()),
                                    {"orrindale/ferrane/tidelantern/platform/corvane/logging/lib/app_flow_event.proto"}));
  }
  EXPECT_EQ(decoded[0],
            "flowEvent: RILK_RECEIVED_CLIENT_OP\n"
            "tags {\n  key: SPEECH_REQUEST_ID\n  value: \"kelth-1\"\n}\n"
            "tags {\n  key: TOUCH_INTERACTION_ID\n}\n"
            "timestampMicroseconds: 1704067200000000\n"
            "metadata {\n  clientOpExecution {\n    results {\n      clientOpName: \"ui.SHOW_CARD\"\n    }\n  }\n}\n");
  // Unset fields are written as their defaults, so the host always gets them.
  EXPECT_EQ(decoded[1], "flowEvent: UNKNOWN_EVENT\ntimestampMicroseconds: 0\nmetadata {\n}\n");
}

TEST_F(LoggingServiceTest, TheOtherMethodsAnswerEmptyAndSendNothing) {
  toolkit::RunUntilComplete(client().sendVisualElements(
      Ref<orrindale::ferrane::client::libraries::visualelements::proto::LogMessage>()));
  logging::LogEventRequest event;
  event.mutable_liborrindalelogevent()->set_eventname(
      logging::LiborrindaleClientEventType::LIBORRINDALE_BROWSER_WEBVIEW_NAVIGATION);
  toolkit::RunUntilComplete(client().logEvent(Ref(event)));
  google::protobuf::StringValue user;
  user.set_value("obfuscated-1");
  toolkit::RunUntilComplete(client().setCurrentUserId(Ref(user)));
  toolkit::RunUntilComplete(
      client().setPartOfDay(Ref<orrindale::ferrane::tidelantern::system::part_of_day::PartOfDayData>()));
  // Host calls still in the queue get their chance to run here; without this an empty list could
  // just mean that the check came too early.
  isolate_.runUntilIdle();
  EXPECT_TRUE(hostCalls().empty());
}

TEST_F(LoggingServiceTest, AFailingHostIsLoggedAndTheCallerStillGetsEmptyAtOnce) {
  struct Row {
    const char* name;
    std::optional<HostReply> reply;  // none: the host has no handler
  };
  // The rows share one host and their order matters: the first needs a host without a handler, and
  // the answer set for the second stays in place.
  const Row rows[] = {
      {"no host handler", std::nullopt},
      {"a host error after a second", HostReply::Error("unavailable", "logger gone").after(toolkit::Seconds(1))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.reply.has_value()) host_.answerMethod(kLoggingMethodChannel, "sendAppFlowEvent", *row.reply);
    toolkit::ScopedLogCapture capture;
    auto sent = client().sendAppFlowEvent(Ref<logging::SendAppFlowEventRequest>());
    // The host error of the second row is due after one second, and the clock is advanced further
    // down, so a value here means the caller did not wait for the host.
    isolate_.runUntilIdle();
    EXPECT_TRUE(sent.hasValue());
    isolate_.advance(toolkit::Seconds(2));
    std::vector<std::string> warnings;
    for (const auto& record : capture.records()) {
      if (record.level == toolkit::Level::kWarning) warnings.push_back(record.loggerName + " " + record.message);
    }
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with start position 0 is a prefix test: a result of 0 means the text begins this way.
    // The error that follows is left open.
    EXPECT_EQ(warnings[0].rfind("logging_service Could not send app-flow event to the host: ", 0), 0u) << warnings[0];
    EXPECT_TRUE(uncaught_.empty());
  }
}

}  // namespace
}  // namespace dockui::shell
