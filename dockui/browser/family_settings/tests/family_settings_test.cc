// The family settings agent over a real preferences file: the applet's
// registration, configs stored through the applet and answered by
// "GetWebBlockStatus", a restart, bad payloads and storage errors, and the
// agent's generated registrations.
#include "dockui/browser/family_settings/family_settings_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/shell/host/testing/agents_fixture.h"
#include "dockui/framework/logging.h"
#include "dockui/browser/family_settings/family_settings.interface_exports.ferrane.h"
#include "dockui/shell/host/testing/fake_applet_dispatcher.h"
#include "platform/device/testing/scoped_device_root.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/runtime/logging.h"
#include "dockui/protocol/testing/protoc_tool.h"

namespace dockui::browser::family_settings {
namespace {

using ::dockui::shell::services::SharedPreferencesSingleton;
using ::dockui::shell::services::SimpleStorageService;
using ::dockui::shell::testing::AgentsTest;
using ::dockui::shell::testing::FailureOf;
using ::dockui::shell::testing::FakeAppletDispatcher;
using ::ferrane::Ref;

// The service under test sits on this agent's broker and calls the fake dispatcher, which is
// provided under the host agent below. The two must differ for registration to go from one agent
// to another.
constexpr char kFamilyAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.family_settings.family_settings";
constexpr char kHostAgent[] = "agent:host";
// Serves twice: as the type name declared on the applet payload and as the message type protoc
// encodes test configs into, so the declared type and the bytes cannot drift apart.
constexpr char kConfigType[] = "orrindale.ferrane.tidelantern.system.services.family_settings.proto.FamilySettingsConfig";
constexpr char kConfigProto[] = "orrindale/ferrane/tidelantern/system/services/family_settings/proto/family_settings.proto";

// Drives the service mostly by direct calls on the object, over a real preferences file below
// `root_`. The helpers run the isolate until idle before they return, so tests inspect settled
// futures instead of awaiting them, and failures can be read as values.
class FamilySettingsTest : public AgentsTest {
 protected:
  void SetUp() override {
    // The fake dispatcher is provided first, then `feature_` is created, and restart() comes last
    // because it builds the dispatcher client and the service on `feature_`.
    provide(kHostAgent, liborrindale::AppletInvokeDispatcherServiceDescriptor::instance(), applets_);
    feature_ = agent(kFamilyAgent);
    caller_ = agent("agent:caller");
    restart();
  }
  void TearDown() override {
    // Lets outstanding work finish while the agents still exist; ending them first would leave
    // queued calls without their brokers.
    isolate_.runUntilIdle();
    endAgents();
  }

  // A new app instance: a fresh store over the same file and a service on it.
  void restart() {
    // Torn down from the top: the service holds a raw pointer to the storage, and the storage was
    // built over the store. Replacing `store_` before the other two were released would leave them
    // on a destroyed object for a moment.
    service_.reset();
    storage_.reset();
    store_ = std::make_unique<SharedPreferencesSingleton>();
    storage_ = std::make_unique<SimpleStorageService>(*store_);
    service_ = std::make_shared<FamilySettingsServiceImpl>(
        feature_, liborrindale::AppletInvokeDispatcherServiceClient(feature_), storage_.get());
  }

  // The applet invocation carrying `bytes` (none when absent) as its payload.
  toolkit::Future<Ref<::orrindale::api::ClientOpResult>> invoke(const std::optional<std::string>& bytes) {
    Ref<liborrindale::AppletInvokeRequest> request;
    request.mutate()->mutable_args()->set_name(kFamilySettingsApplet);
    // Absent and empty differ here. `std::nullopt` leaves the payload off the request, which the
    // service rejects, while an empty string sends a payload of zero bytes, which is a valid
    // config with no fields set.
    if (bytes) {
      request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobuftype(kConfigType);
      request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobufdata(*bytes);
    }
    // The context is a local, so the isolate is run to idle before returning: the call does its
    // work while the context is still alive.
    ferrane::CalleeContext context;
    auto answer = service_->onAppletInvokeReceived(context, request);
    isolate_.runUntilIdle();
    return answer;
  }
  // Turns protobuf text format into wire bytes, so tests can state a config readably. Empty text
  // gives zero bytes, a config without a status.
  std::string config(const std::string& text) { return protoc_.encode(kConfigType, text, {kConfigProto}); }

  toolkit::Future<Ref<proto::GetWebBlockStatusResponse>> ask() {
    ferrane::CalleeContext context;
    auto answer = service_->getWebBlockStatus(context);
    isolate_.runUntilIdle();
    return answer;
  }
  // The answer of a call that must succeed.
  bool blocked() {
    // Uses EXPECT because ASSERT needs a function returning void. The false returned after a
    // failure is only a filler that avoids reading a missing value; the test has already been
    // marked failed by then.
    auto answer = ask();
    EXPECT_TRUE(answer.isCompleted() && answer.hasValue()) << (answer.hasError() ? answer.error().text() : "pending");
    if (!answer.hasValue()) return false;
    return answer.value()->blocked();
  }
  // Keeps only the service's own logger, in captured order, so lines from storage or the framework
  // do not disturb exact comparisons.
  std::vector<std::string> serviceLines() const {
    std::vector<std::string> out;
    for (const auto& record : log_.records()) {
      if (record.loggerName == kFamilySettingsLogger) out.push_back(record.message);
    }
    return out;
  }

  // Declared ahead of the store, so the device root exists before any store is created and goes
  // away only after the last one is destroyed.
  platform::device::testing::ScopedDeviceRoot root_;
  toolkit::ScopedLogCapture log_;
  dockui::protocol::testing::ProtocTool protoc_;
  std::shared_ptr<FakeAppletDispatcher> applets_ = std::make_shared<FakeAppletDispatcher>();
  std::shared_ptr<ferrane::BrokerImpl> feature_;
  std::shared_ptr<ferrane::BrokerImpl> caller_;
  // These three depend on each other from top to bottom. Members are destroyed in reverse order,
  // so the service goes before the storage it points to, and the storage before its store.
  std::unique_ptr<SharedPreferencesSingleton> store_;
  std::unique_ptr<SimpleStorageService> storage_;
  std::shared_ptr<FamilySettingsServiceImpl> service_;
};

TEST_F(FamilySettingsTest, TheStartRegistersTheAppletVersionOneWhoseHandleReachesTheService) {
  ferrane::CalleeContext context;
  toolkit::RunUntilComplete(service_->init(context));
  ASSERT_EQ(applets_->registrations.size(), 1u);
  EXPECT_EQ(applets_->registrations[0].appletname(), "family_settings_service");
  EXPECT_EQ(applets_->registrations[0].appletversion(), 1);

  // Builds a client on the caller's broker from nothing but the registered handle, the way a
  // dispatcher would reach the service. A handle that led elsewhere would show up in blocked()
  // below, which asks `service_` directly.
  auto handler = liborrindale::AppletInvokeHandlerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
      caller_, applets_->registrations[0].handle().internalhandledontinspect());
  // Neither the applet's name nor the payload's type is set, and the call still succeeds: the
  // service needs only the payload's bytes.
  Ref<liborrindale::AppletInvokeRequest> request;
  request.mutate()->mutable_args()->mutable_appletdatapayload()->set_protobufdata(
      config("webBlockStatusResponse { blocked: true }"));
  auto result = toolkit::RunUntilComplete(handler.onAppletInvokeReceived(request));
  // Success is an empty result; no response code is filled in.
  EXPECT_FALSE(result->has_responsecode());
  EXPECT_TRUE(blocked());
}

TEST_F(FamilySettingsTest, AFailedRegistrationFailsTheStart) {
  // Must be set before init(), since the registration made there is what picks up the failure.
  applets_->failure = toolkit::AsyncError::Of(toolkit::StateError("dispatcher gone"));
  ferrane::CalleeContext context;
  auto started = service_->init(context);
  isolate_.runUntilIdle();
  ASSERT_TRUE(started.isCompleted() && started.hasError());
  // Matches a fragment only, so the error may gain surrounding text on its way through the
  // dispatcher client.
  EXPECT_NE(started.error().text().find("dispatcher gone"), std::string::npos) << started.error().text();
}

TEST_F(FamilySettingsTest, TheStatusFollowsTheLastConfigReceived) {
  struct Step {
    std::optional<std::string> config;  // none: only ask
    bool blocked;
    std::string line;
  };
  // The order matters, because each step starts from what the one before stored; the first must
  // run on an empty store. The last step carries a status whose `blocked` is unset: it reads as
  // false by the protobuf default, yet logs "found", so the log line follows the presence of the
  // status and not its value.
  const std::vector<Step> steps = {
      {std::nullopt, false, "GetWebBlockStatusResponse not found, defaulting to false."},
      {"", false, "GetWebBlockStatusResponse not found, defaulting to false."},
      {"webBlockStatusResponse { blocked: true }", true, "GetWebBlockStatusResponse found:\nblocked: true\n"},
      {"webBlockStatusResponse { blocked: false }", false, "GetWebBlockStatusResponse found:\nblocked: false\n"},
      {"webBlockStatusResponse { }", false, "GetWebBlockStatusResponse found:\n"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.config.value_or("(nothing received)"));
    if (step.config) {
      auto stored = invoke(config(*step.config));
      ASSERT_TRUE(stored.hasValue()) << stored.error().text();
    }
    // Drops the line logged while the config was received, leaving the answer's line as the only
    // one to compare.
    log_.clear();
    EXPECT_EQ(blocked(), step.blocked);
    EXPECT_EQ(serviceLines(), std::vector<std::string>{step.line});
  }
}

TEST_F(FamilySettingsTest, AReceivedConfigIsLoggedRedactedAndStoredWhole) {
  ASSERT_TRUE(invoke(config("webBlockStatusResponse { blocked: true }")).hasValue());
  // Compared before the second config arrives, which would add a line of its own. The build's
  // personal data setting decides whether the text appears inside the PII marker or is replaced
  // entirely.
  EXPECT_EQ(serviceLines(),
            (std::vector<std::string>{"Setting FamilySettingsConfig using SimpleStorageService:\n" +
                                     (ferrane::kPersonalDataLogging
                                          ? std::string("PII(webBlockStatusResponse {\n  blocked: true\n}\n)")
                                          : std::string("[REDACTED]"))}));
  // A config without a status replaces the blocked one; it does not merge.
  ASSERT_TRUE(invoke(config("")).hasValue());
  // Looks into the storage itself, because blocked() answers false both for a missing status and
  // for a stored false and could not tell them apart.
  EXPECT_FALSE(storage_->getFamilySettingsConfig().has_webblockstatusresponse());
}

TEST_F(FamilySettingsTest, TheStoredStatusSurvivesARestart) {
  ASSERT_TRUE(invoke(config("webBlockStatusResponse { blocked: true }")).hasValue());
  restart();
  EXPECT_TRUE(blocked()) << "the first question after the restart answers from the file";
  // Overwrites true with false before the second restart. Had the new value stayed in memory only,
  // the file would bring back true.
  ASSERT_TRUE(invoke(config("webBlockStatusResponse { blocked: false }")).hasValue());
  restart();
  EXPECT_FALSE(blocked());
}

TEST_F(FamilySettingsTest, APayloadThatIsMissingOrDoesNotParseFailsAndStoresNothing) {
  // Stores true first, so that a lost or overwritten config would be visible; false is also the
  // answer of an empty store.
  ASSERT_TRUE(invoke(config("webBlockStatusResponse { blocked: true }")).hasValue());
  const std::string before = root_.ReadFile(SharedPreferencesSingleton::kFilePath);
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
  };
  // In the truncated case the second byte announces 5 bytes of content but only 1 follows. In the
  // other, the low three bits of 0x0f give wire type 7, which protobuf does not define.
  for (const Case& c : {Case{"no payload", std::nullopt}, Case{"truncated", std::string("\x0a\x05\x08", 3)},
                        Case{"bad wire type", std::string("\x0f\x01", 2)}}) {
    SCOPED_TRACE(c.name);
    auto answer = invoke(c.bytes);
    ASSERT_TRUE(answer.isCompleted() && answer.hasError());
    EXPECT_NE(toolkit::ErrorAs<toolkit::ArgumentError>(answer.error().error), nullptr) << answer.error().text();
    EXPECT_TRUE(blocked()) << "the earlier config stays";
  }
  // Compares the whole file, so a change to any other stored key would be caught too.
  EXPECT_EQ(root_.ReadFile(SharedPreferencesSingleton::kFilePath), before);
}

TEST_F(FamilySettingsTest, AStoredTextThatCannotBeReadFailsTheQuestion) {
  // The preference value is a string that itself holds JSON, with field numbers as keys. "yes"
  // stands where a boolean belongs, so the text is sound JSON but not a readable config. It is
  // written before restart() so that the fresh store loads it.
  root_.WriteFile(SharedPreferencesSingleton::kFilePath, R"({"family_settings_config":"{\"1\":{\"1\":\"yes\"}}"})");
  restart();
  // Calls ask() and not blocked(), which would mark the expected error as a test failure.
  auto answer = ask();
  ASSERT_TRUE(answer.isCompleted() && answer.hasError()) << "never answered as websites on";
  EXPECT_NE(toolkit::ErrorAs<toolkit::FormatException>(answer.error().error), nullptr) << answer.error().text();
}

TEST_F(FamilySettingsTest, TheServiceAnswersOverIpcAndRefusesUnknownMethods) {
  // Publishes the service on the family agent so that the client below reaches it through the
  // brokers. The config still goes in by a direct call, so both routes are shown to meet in one
  // object.
  provide(kFamilyAgent, proto::FamilySettingsServiceDescriptor::instance(), service_);
  ASSERT_TRUE(invoke(config("webBlockStatusResponse { blocked: true }")).hasValue());
  proto::FamilySettingsServiceClient client(caller_);
  EXPECT_EQ(client.unqualifiedInterfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.services.family_settings.proto.FamilySettingsService");
  auto answer = toolkit::RunUntilComplete(client.getWebBlockStatus());
  EXPECT_TRUE(answer->blocked());

  ferrane::CalleeContext context;
  // The descriptor throws while dispatching, before there is a future to carry the error, so a
  // plain catch sees it. Reaching ADD_FAILURE means the name was accepted.
  try {
    proto::FamilySettingsServiceDescriptor::instance().handleCall(
        *caller_, service_, "SetWebBlockStatus", context, ferrane::AnyRef(Ref<google::protobuf::Empty>())).detach();
    ADD_FAILURE() << "accepted";
  } catch (const toolkit::ArgumentError& e) {
    // `rfind` with position 0 can match only at the start, which makes this a prefix check; what
    // follows "of " is left open.
    EXPECT_EQ(e.message().rfind("Unknown method: SetWebBlockStatus of ", 0), 0u) << e.message();
  }
}

TEST_F(FamilySettingsTest, TheAgentRegistersOneServiceForItsThreeInterfaces) {
  const std::vector<ferrane::AnnotatedInterface> records = family_settings_agent::exportInterfaces(feature_);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].interfaceId()->id(), "ferrane.LifecycleCallback");
  EXPECT_EQ(records[0].interfaceId()->qualifier(), "<generated-qualifier-0>");
  EXPECT_TRUE(records[0].isExported);
  EXPECT_EQ(records[1].interfaceId()->id(), "orrindale.ferrane.tidelantern.system.services.liborrindale.AppletInvokeHandler");
  // The applet handler is not exported, as callers get to it through the handle passed at
  // registration and not by its interface name.
  EXPECT_FALSE(records[1].isExported);
  EXPECT_EQ(records[2].interfaceId()->id(),
            "orrindale.ferrane.tidelantern.system.services.family_settings.proto.FamilySettingsService");
  EXPECT_TRUE(records[2].isExported);
  // The three factories must yield the same pointer. With separate objects, the one started by the
  // lifecycle callback would not be the one answering the browser.
  auto first = toolkit::RunUntilComplete(records[0].factory());
  EXPECT_NE(std::dynamic_pointer_cast<FamilySettingsServiceImpl>(first), nullptr);
  EXPECT_EQ(toolkit::RunUntilComplete(records[1].factory()), first);
  EXPECT_EQ(toolkit::RunUntilComplete(records[2].factory()), first);
}

}  // namespace
}  // namespace dockui::browser::family_settings
