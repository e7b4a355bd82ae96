// The web-view agent loaded in the test deployment from its generator input:
// which web-views service it exports, with and without an experiments client
// and the native host's web views.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/client/view_type.h"
#include "dockui/client/web_view/skein_plugin_impl/testing/web_view_test_support.h"
#include "dockui/framework/status.h"
#include "dockui/framework/testing/deployment_fixture.h"
#include "dockui/client/web_view/skein_plugin_impl/agent.interface_exports.ferrane.h"
#include "dockui/client/web_view/skein_plugin_impl/agent.view_types.ferrane.h"
#include "dockui/client/web_view/skein_plugin_impl/tests/flagged_web_view_agent.interface_exports.ferrane.h"
#include "dockui/shell/services/experiments_service.h"
#include "dockui/client/web_view/skein_plugin_impl/tests/experiments_double.h"
#include "orrindale/ferrane/services/web_view/debug_service.ferrane.h"
#include "platform/toolkit/testing/fake_native_host.h"

namespace ferrane::web_view::testing {
namespace {

using ferrane::testing::TestAgent;
using ferrane::testing::TestDeployment;
using toolkit::testing::FakeNativeHost;
using toolkit::testing::HostReply;

// The same name is used twice: start() lists it among the host's interfaces, and the channel test
// then expects it as the interface id of the call that reaches the host.
constexpr char kNative[] = "orrindale.ferrane.services.web_view.WebViewsServiceCorvaneNative";
// This key must be the same in the double's values, its answers and its `asked` list, and in the
// overrides sent to the real experiments service. A different spelling in one of them would turn a
// case into one of an unknown flag.
constexpr char kFlag[] = "WebContent__use_java_corvane_implementation";

// Builds the manifest entry that start() adds once for the web-views service and once for its
// debug service. The id is copied, so the caller's reference need not outlive the entry.
RegisteredInterface Exported(const Ref<InterfaceId>& id) {
  RegisteredInterface out;
  *out.mutable_id() = *id;
  out.set_isexported(true);
  return out;
}

// The inverse of Parse(): the fake host has to answer with raw bytes, as the method channel
// carries encoded values and not messages.
toolkit::Bytes BytesOf(const google::protobuf::Message& message) {
  std::string s = message.SerializeAsString();
  return toolkit::Bytes(s.begin(), s.end());
}

template <class M>
M Parse(const toolkit::EncodableValue& value) {
  // This reference points into `value`, which therefore has to live until the parsing below is
  // done. The message returned holds its own copy.
  const auto& bytes = value.as<toolkit::Bytes>();
  M message;
  // ParseFromArray takes an int, hence the cast. Bytes that don't parse fail the test but don't
  // end it, and the caller gets whatever was read up to then.
  EXPECT_TRUE(message.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  return message;
}

// A test first calls start(), then sets `consumerBroker_` and `consumer_`, and only then builds
// requests, since request() registers the consumer on that broker. Calls go through clients on the
// root's broker and are answered once the isolate has run. A test that has set the experiments
// double must do so before start(), so that the agent's injector finds it.
class WebViewAgentDeploymentTest : public ferrane::testing::DeploymentTest {
 protected:
  void TearDown() override {
    // The double is a process-wide static, so it would otherwise reach the next test. It is
    // dropped before the base class tears down the rest.
    CurrentExperiments() = nullptr;
    DeploymentTest::TearDown();
  }

  // Starts a deployment of the production agent, or of the agent that reads
  // the flag through the current experiments double.
  std::shared_ptr<RootEnvironment> start(bool flagged, std::vector<std::string> hostInterfaces = {}) {
    // The id and the export function below are chosen by the same `flagged`, and they have to
    // match: the id names the agent in the manifest, and the function supplies its interfaces.
    TestAgent agent{flagged ? flagged_web_view_agent::agentId().id() : skein_plugin_impl::agentId().id(), {}};
    agent.libraries = {flagged ? &flagged_web_view_agent::exportInterfaces : &skein_plugin_impl::exportInterfaces};
    deployment_ = std::make_unique<TestDeployment>(std::vector<TestAgent>{agent});
    // The manifest holds just this one agent, which is why the two entries below are added at
    // index 0. `hostInterfaces` is empty unless a test pretends that the native side offers
    // something.
    DeploymentManifest manifest = ferrane::testing::BuildManifest({agent}, "default-isolate", hostInterfaces);
    *manifest.mutable_agentmanifest(0)->add_registeredinterfaces() =
        Exported(wv::WebViewsServiceClient::unqualifiedInterfaceId());
    *manifest.mutable_agentmanifest(0)->add_registeredinterfaces() =
        Exported(wv::DebugWebViewsServiceClient::unqualifiedInterfaceId());
    // Serialized only now, with both interface entries in place. An entry added after this line
    // would not be in the bytes that ferraneMain() gets to see.
    deployment_->manifestBytes = manifest.SerializeAsString();
    return toolkit::RunUntilComplete(deployment_->ferraneMain({}));
  }

  // Each call registers the consumer anew and puts the resulting handle in the request, so two
  // requests carry separately registered handles to the same consumer. `consumerBroker_` must be
  // set by then, as it is dereferenced here.
  Ref<wv::CreateRequest> request() {
    Ref<wv::CreateRequest> made;
    made.mutate()->mutable_settings()->set_enablejavascript(true);
    *made.mutate()->mutable_eventconsumer()->mutable_internalhandledontinspect() =
        UnwrapHandle(*consumerBroker_->registerInstance(wv::WebViewEventConsumerDescriptor::instance(), consumer_));
    return made;
  }

  // Owned by the fixture because the deployment has to outlive start(), which returns only the
  // root environment. A further start() replaces it.
  std::unique_ptr<TestDeployment> deployment_;
  std::shared_ptr<BrokerImpl> consumerBroker_;
  std::shared_ptr<wv::WebViewEventConsumer> consumer_;
};

// A consumer of the page's events that answers every navigation with an
// empty response.
std::shared_ptr<RecordingConsumer> NullConsumer() {
  auto consumer = std::make_shared<RecordingConsumer>();
  // A set `decide` takes the place of the recorder's own NAVIGATE answer. The response made here
  // has no decision set, though the URL is still recorded before this runs.
  consumer->decide = [](const wv::NavigationRequest&) { return toolkit::MakeFuture(Ref<wv::NavigationResponse>()); };
  return consumer;
}

// Runs the whole choice once per case, each with a fresh double and a fresh deployment. Two
// "Create" calls and one debug call are made before the isolate runs, so they all meet a choice
// that is still open, and the double must nevertheless have been asked once.
TEST_F(WebViewAgentDeploymentTest, TheAgentChoosesItsServiceOnceByTheFlag) {
  struct Case {
    std::string name;
    bool flagged;                           // the agent with the experiments double
    std::optional<FakeExperimentsClient::Answer> answer;  // how the double's service answers
    // Used only when `answer` is set. The cases without an answer never hand it to the double, so
    // their `true` has no effect.
    bool flagValue;
    bool platformWebViews;                  // expected: WebViewsServiceImpl chosen
    toolkit::Duration wait;                 // until "Create" answers
  };
  // Only an explicit false selects the platform web views. True, an unknown flag, a failure and
  // silence all end at the dummy, so a lost answer acts like true. The silent case differs in time
  // alone: its calls stay pending until 20 seconds have passed on the isolate's clock.
  const std::vector<Case> cases = {
      {"no experiments service", false, std::nullopt, true, false, toolkit::Duration(0)},
      {"the flag false", true, FakeExperimentsClient::Answer::kValue, false, true, toolkit::Duration(0)},
      {"the flag true", true, FakeExperimentsClient::Answer::kValue, true, false, toolkit::Duration(0)},
      {"an unknown flag", true, std::nullopt, true, false, toolkit::Duration(0)},
      {"a failing service", true, FakeExperimentsClient::Answer::kFailure, true, false, toolkit::Duration(0)},
      {"a silent service", true, FakeExperimentsClient::Answer::kSilence, true, false, toolkit::Seconds(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto experiments = std::make_shared<FakeExperimentsClient>();
    experiments->cache = true;
    // Without an answer the double is left with no value for the flag, which makes the "unknown
    // flag" case.
    if (c.answer) {
      experiments->setBool(kFlag, c.flagValue);
      experiments->answers[kFlag] = *c.answer;
    }
    CurrentExperiments() = experiments;
    auto root = start(c.flagged);
    consumerBroker_ = IsolateInternalBroker::Instance()->getOrCreateBroker(MakeAgentProvider("agent:feature"));
    consumer_ = NullConsumer();

    wv::WebViewsServiceClient service(root->broker());
    wv::DebugWebViewsServiceClient debug(root->broker());
    auto overridden = debug.setDefaultUserAgentOverride(Ref<google::protobuf::StringValue>());
    auto first = service.create(request());
    auto second = service.create(request());
    isolate_.runUntilIdle();
    // With a silent service the first "Create" must still be pending after the isolate went idle.
    // Advancing the clock by the full wait then lets it complete without real waiting.
    if (c.wait > toolkit::Duration(0)) {
      EXPECT_FALSE(first.isCompleted());
      isolate_.advance(c.wait);
    }
    ASSERT_TRUE(first.hasValue()) << (first.hasError() ? first.error().text() : "pending");
    ASSERT_TRUE(second.hasValue());
    EXPECT_TRUE(overridden.hasValue()) << "the dummy and the platform service take it";
    // Only a platform web view's handle holds a Skein view handle, so its presence shows which
    // service answered.
    std::optional<client::impl::SkeinViewHandle> view = client::skeinViewHandleOf(first.value()->viewhandle());
    EXPECT_EQ(view.has_value(), c.platformWebViews);
    EXPECT_EQ(first.value()->supportsisolatedworld(), c.platformWebViews);
    if (c.platformWebViews) {
      EXPECT_EQ(view->typedescriptor(), skein_plugin_impl::webViewImplDescriptor.id);
      // Two creations give two web views, so equal handles would mean that the second call got the
      // first one's view.
      EXPECT_FALSE(MessageEquals(first.value()->viewhandle(), second.value()->viewhandle()));
    } else {
      // A message serializes to zero bytes when no field is set, so this covers the whole response
      // and not only the view handle.
      EXPECT_EQ(first.value()->SerializeAsString(), "") << "the dummy answers empty responses";
      EXPECT_NE(std::find(logs_->lines().begin(), logs_->lines().end(),
                          "WARNING web_view_impl The native web views are not available: \"Create\" answers an "
                          "empty view handle."),
                logs_->lines().end());
    }
    // One read for both services and both calls.
    EXPECT_EQ(experiments->asked, c.flagged ? std::vector<std::string>{kFlag} : std::vector<std::string>{});
    toolkit::RunUntilComplete(root->dispose());
    // The isolate's broker is shared static state. It is unset after the root is disposed, so that
    // the next case gets the broker of its own deployment.
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
    // Otherwise the warning of an earlier dummy case would satisfy the log check of a later one.
    logs_->clear();
  }
}

// Uses the unflagged agent, which ended at the dummy in the table above because no experiments
// service was there. Here a real one is exported and overridden to false, so the same agent must
// now choose the platform web views.
TEST_F(WebViewAgentDeploymentTest, TheAgentReadsTheFlagFromTheDeploymentsExperimentsService) {
  auto root = start(false);
  // The experiments service, exported before the agent's first call.
  auto experimentsBroker = IsolateInternalBroker::Instance()->getOrCreateBroker(MakeAgentProvider("agent:experiments"));
  std::shared_ptr<Interface> flags = dockui::shell::RilkExperimentsModule::provideRilkExperimentsService();
  Handle exported = UnwrapHandle(
      *experimentsBroker->registerInstance(dockui::shell::experiments::RilkExperimentsServiceDescriptor::instance(), flags));
  *exported.mutable_interfaceid() = *dockui::shell::experiments::RilkExperimentsServiceClient::unqualifiedInterfaceId();
  // The exported handle carries the unqualified interface id set just above, the same form under
  // which start() lists the web-views services.
  IsolateInternalBroker::Instance()->exportInterface(exported);
  Ref<dockui::shell::experiments::RilkFlags> overrides;
  (*overrides.mutate()->mutable_flags())[kFlag].set_boolvalue(false);
  toolkit::RunUntilComplete(
      dockui::shell::experiments::RilkExperimentsServiceClient(root->broker()).overrideRilkFlags(overrides));

  consumerBroker_ = IsolateInternalBroker::Instance()->getOrCreateBroker(MakeAgentProvider("agent:feature"));
  consumer_ = NullConsumer();
  auto created = wv::WebViewsServiceClient(root->broker()).create(request());
  isolate_.runUntilIdle();
  ASSERT_TRUE(created.hasValue()) << (created.hasError() ? created.error().text() : "pending");
  EXPECT_TRUE(client::skeinViewHandleOf(created.value()->viewhandle()).has_value()) << "a platform web view";
  EXPECT_TRUE(created.value()->supportsisolatedworld());
  toolkit::RunUntilComplete(root->dispose());
}

// Checks both directions by content: the requests the host receives equal those the feature sent,
// and the responses the feature receives equal the host's byte for byte.
TEST_F(WebViewAgentDeploymentTest, WithTheNativeHostCallsCrossTheBrokerChannelUnchanged) {
  FakeNativeHost host;
  std::vector<Call> calls;
  std::vector<Request> requests;
  wv::CreateResponse created;
  created.set_driverready(true);
  created.set_supportspagescale(true);
  // Field 1 is put in as an unknown field with the value 7. Protobuf keeps unknown fields when it
  // parses and serializes again, so a layer that rebuilt the handle from known fields would lose
  // it and fail the comparison.
  created.mutable_viewhandle()->mutable_unknown_fields()->AddVarint(1, 7);
  wv::GetDriverResponse driver;
  driver.mutable_handle()->mutable_internalhandledontinspect()->mutable_interfaceid()->set_id("native.Driver");
  // Captures by reference, so the lists and both responses are declared before it and live to the
  // end of the test. Every method other than "Create" gets the driver response, which is why the
  // method names are checked separately below.
  host.answerMethod("ferrane/mc_broker", "sendRequest", [&](const toolkit::MethodCall& call) {
    calls.push_back(Parse<Call>(*call.arguments.find("call")));
    requests.push_back(Parse<Request>(*call.arguments.find("request")));
    if (calls.back().methodname() == "Create") return HostReply::Success(BytesOf(PackResponse(created)));
    return HostReply::Success(BytesOf(PackResponse(driver)));
  });
  auto root = start(false, {kNative});
  consumerBroker_ = IsolateInternalBroker::Instance()->getOrCreateBroker(MakeAgentProvider("agent:feature"));
  consumer_ = NullConsumer();

  wv::WebViewsServiceClient service(root->broker());
  Ref<wv::CreateRequest> create = request();
  // Set to a value other than the default so that the comparison with the sent request covers it.
  create.mutate()->set_shouldinterceptnavigation(true);
  auto answered = service.create(create);
  Ref<wv::GetDriverRequest> getDriver;
  getDriver.mutate()->mutable_viewhandle()->mutable_unknown_fields()->AddVarint(1, 7);
  auto driven = service.getDriver(getDriver);
  // Without the host's debugging interface the user agent calls fail.
  auto overridden = wv::DebugWebViewsServiceClient(root->broker()).clearDefaultUserAgentOverride();
  isolate_.runUntilIdle();

  // Two and not three: the debug call never reaches this channel. The assertion also guards the
  // indexing that follows.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].methodname(), "Create");
  EXPECT_EQ(calls[0].handle().interfaceid().id(), kNative);
  EXPECT_EQ(calls[1].methodname(), "GetDriver");
  wv::CreateRequest sent;
  UnpackRequest(requests[0], sent);
  EXPECT_TRUE(MessageEquals(sent, *create));
  wv::GetDriverRequest sentDriver;
  UnpackRequest(requests[1], sentDriver);
  EXPECT_TRUE(MessageEquals(sentDriver, *getDriver));
  ASSERT_TRUE(answered.hasValue()) << answered.error().text();
  EXPECT_EQ(answered.value()->SerializeAsString(), created.SerializeAsString());
  ASSERT_TRUE(driven.hasValue()) << driven.error().text();
  EXPECT_EQ(driven.value()->SerializeAsString(), driver.SerializeAsString());
  ASSERT_TRUE(overridden.hasError());
  // The error arrives wrapped, so the status is looked up inside it. A null result means that it
  // failed with some other kind of error.
  const auto* status = toolkit::ErrorAs<StatusException>(overridden.error().error);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->code(), util::task::FAILED_PRECONDITION);
  toolkit::RunUntilComplete(root->dispose());
}

}  // namespace
}  // namespace ferrane::web_view::testing
