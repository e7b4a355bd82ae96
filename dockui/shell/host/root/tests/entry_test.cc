// The app's entry over its own deployment, in-process on the virtual clock
// with the fake native host: "Starting main", then start-up's lines in order,
// the deployment's RUNNING told to the host before the root view is made and
// shown over the real presenter and activity agent; and
// a feature agent that creates an activity in its Init, right after the
// locale agent's, over the same deployment.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dockui/framework/broker.h"
#include "dockui/framework/lifecycle.h"
#include "dockui/framework/manifest.h"
#include "dockui/shell/deployment/deployment.h"
#include "orrindale/ferrane/tidelantern/system/activity/activity.ferrane.h"
#include "dockui/shell/deployment/messages.h"
#include "dockui/shell/host/root/start.h"
#include "platform/toolkit/foundation/error_hook.h"
#include "platform/toolkit/runtime/logging.h"
#include "platform/toolkit/testing/fake_native_host.h"
#include "platform/toolkit/testing/widget_tester.h"

namespace dockui::shell::testing {
namespace {

// Runs the whole start-up by pumping virtual time and judges it from outside, by captured log
// records, calls to the fake host and an outcome object. The first test uses the plain entry; the
// second gives start() a deployment with a probe agent added. That agent must appear in the
// manifest, in an agent group and among the interface factories under one id. Its lifecycle
// callback writes to the shared outcome, which the test reads once start-up has completed. Both
// tests set the host's reply before starting, and the fixture resets global state around each.
constexpr char kDeploymentMethodChannel[] = "rilk.features.skein.impl.plugins/RILK_DEPLOYMENT_METHOD_CHANNEL";
constexpr char kLocaleAgent[] = "agent:orrindale.ferrane.tidelantern.system.services.locale.locale";
constexpr char kProbeAgent[] = "agent:dockui.testing.activity_in_init";
constexpr char kLifecycle[] = "ferrane.LifecycleCallback";

namespace activity = ::orrindale::ferrane::tidelantern::system::activity;

// What the probe's Init got: the activity's locale, or the creation's error.
struct ProbeOutcome {
  // Tells a callback that was never called from one that ran: an untouched outcome has no error
  // either.
  bool ran = false;
  std::string locale;
  std::optional<std::string> error;
};

// Creates an activity whose locale follows the system default and reads its
// attributes back; a failure is recorded, not raised, so start-up goes on.
toolkit::Future<void> CreateActivityInInit(std::shared_ptr<ferrane::Broker> broker,
                                           std::shared_ptr<ProbeOutcome> outcome) {
  outcome->ran = true;
  try {
    activity::ActivityManagerServiceClient manager(broker);
    ferrane::Ref<activity::ActivityAttributes> attributes;
    // Asks for the system default and names no locale, so a concrete tag read back must have been
    // filled in by the activity's side.
    attributes.mutate()->mutable_locale()->set_systemdefault(true);
    attributes.freeze();
    auto handle = co_await manager.createActivityWithAttributes(attributes);
    // The attributes are read through a client for the new handle, so the recorded locale comes
    // from the created activity and not from the request above.
    auto created = activity::ActivityServiceClient::fromHandle(broker, handle);
    auto read = co_await created.getAttributes();
    outcome->locale = read->locale().locale();
  } catch (...) {
    outcome->error = toolkit::AsyncError::Current().text();
  }
}

// The app's deployment with one more feature agent, entered right after the
// locale agent: its one lifecycle callback creates an activity.
class ProbeDeployment final : public internal::Deployment {
 public:
  // Shared with the closures registered below, which copy the pointer and so do not depend on this
  // deployment object.
  std::shared_ptr<ProbeOutcome> outcome = std::make_shared<ProbeOutcome>();

  ferrane::DeploymentManifest readEmbeddedManifest() override {
    ferrane::DeploymentManifest manifest = internal::Deployment::readEmbeddedManifest();
    ferrane::DeploymentManifest out = manifest;
    // The agent list is emptied and rebuilt because a repeated field appends at its end: A,
    // locale, B becomes A, locale, probe, B.
    out.clear_agentmanifest();
    for (const ferrane::AgentManifest& entry : manifest.agentmanifest()) {
      *out.add_agentmanifest() = entry;
      if (entry.id().id() == kLocaleAgent) *out.add_agentmanifest() = probeEntry();
    }
    // Listing the agent is not enough; it is also allocated to a group. Group 0 must already
    // exist, as indexed access does not create it.
    out.mutable_isolateallocation()->mutable_agentgroup(0)->add_agentid()->set_id(kProbeAgent);
    return out;
  }

  // The base class is asked about its own agents alone. The probe's id is taken out of the list
  // first and its factory added to the result.
  ferrane::InterfaceFactories getRegisteredInterfaceFactories(const std::vector<ferrane::AgentId>& agents) override {
    std::vector<ferrane::AgentId> own;
    bool probe = false;
    for (const ferrane::AgentId& agent : agents) {
      if (agent.id() == kProbeAgent) {
        probe = true;
      } else {
        own.push_back(agent);
      }
    }
    ferrane::InterfaceFactories factories = internal::Deployment::getRegisteredInterfaceFactories(own);
    // A call for agents without the probe gets the base factories unchanged.
    if (!probe) return factories;
    ferrane::AgentId id;
    id.set_id(kProbeAgent);
    std::shared_ptr<ProbeOutcome> seen = outcome;
    // Works in three stages: the library function gets the broker and returns a record, the
    // record's factory makes the lifecycle callback, and running that callback creates the
    // activity. Each stage copies the pointers it needs.
    factories.add(id, ferrane::ChainAgentLibraries(id, {[seen](const std::shared_ptr<ferrane::Broker>& broker) {
                    ferrane::AnnotatedInterface record;
                    record.descriptor = &ferrane::LifecycleCallbackDescriptor::instance();
                    record.qualifier = "<probe-qualifier>";
                    record.isExported = true;
                    record.factory = [seen, broker] {
                      return toolkit::MakeFuture(std::shared_ptr<ferrane::Interface>(
                          ferrane::lifecycleCallback([seen, broker] { return CreateActivityInInit(broker, seen); })));
                    };
                    return std::vector<ferrane::AnnotatedInterface>{record};
                  }}));
    return factories;
  }

 private:
  // The manifest's side of the record built above: the interface id, qualifier and exported flag
  // must agree in both places, so change them together.
  static ferrane::AgentManifest probeEntry() {
    ferrane::AgentManifest entry;
    entry.mutable_id()->set_id(kProbeAgent);
    ferrane::RegisteredInterface* lifecycle = entry.add_registeredinterfaces();
    lifecycle->mutable_id()->set_id(kLifecycle);
    lifecycle->mutable_id()->set_qualifier("<probe-qualifier>");
    lifecycle->set_isexported(true);
    lifecycle->mutable_collectionid()->set_id(kLifecycle);
    return entry;
  }
};

class EntryTest : public toolkit::testing::WidgetTest {
 protected:
  // Locale, messages and manifest accessor are global, so they are cleared here to keep a test
  // from depending on those run before it.
  void SetUp() override {
    ferrane::I18n::resetForTesting();
    deployment::messages::resetMessagesForTesting();
    ferrane::ClearManifestAccessor();
  }
  void TearDown() override {
    // The app's agents go while the binding they observe is still there.
    ferrane::IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
    ferrane::I18n::resetForTesting();
    deployment::messages::resetMessagesForTesting();
    // start() installs both handlers globally; removing them keeps a later test's errors from
    // reaching this test's crash-report handler.
    ferrane::SkeinError::setOnError(nullptr);
    toolkit::SetToolkitErrorHandler(nullptr);
  }
  toolkit::testing::FakeNativeHost host_;
};

TEST_F(EntryTest, TheEntryStartsTheAppsDeploymentBeforeTheRootViewAndShowsIt) {
  host_.answerMethod(kDeploymentMethodChannel, "deploymentFinished", toolkit::testing::HostReply::Success());
  // Must exist before the entry is called, or "Starting main" would be missed.
  toolkit::ScopedLogCapture log;
  std::vector<std::string> order;
  bool presenterAttached = false;
  auto started = rilkFeatures();
  // Pumps at most 50 times 100 ms, so 5 seconds of virtual time; a start-up that hangs fails the
  // assertion below instead of blocking the test.
  for (int i = 0; i < 50 && !started.isCompleted(); ++i) binding_.pump(toolkit::Milliseconds(100));
  ASSERT_TRUE(started.isCompleted());
  for (const auto& record : log.records()) {
    if (record.loggerName == "corvane_host_dev" || record.loggerName == "rilk_features_init") {
      order.push_back(record.message);
    }
    // The deployment's record goes into the same list as start-up's own lines, under a short name,
    // so its place among them is checked too.
    if (record.loggerName == "vorel_connection_handler" && record.message == "Deployment is running.") {
      order.push_back("RUNNING");
    }
    if (record.loggerName == "activity_presenter_controller_impl" &&
        record.message == "Presenter view lifecycle ATTACHED") {
      // Kept out of the ordered list: the test asks whether the presenter attached, not when.
      presenterAttached = true;
    }
  }
  const std::vector<std::string> expected = {"Starting main", "Starting Zemp features deployment.",
                                             "Initializing rilk_deployment...", "RUNNING", "Creating root view...",
                                             "Showing root view...", "Finished!"};
  // Guards the iterator arithmetic below, which needs at least seven entries. Further lines after
  // those seven are allowed.
  ASSERT_GE(order.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + expected.size()), expected);
  EXPECT_EQ(host_.calls(kDeploymentMethodChannel).size(), 1u);
  // The root view hosts the presenter's view.
  EXPECT_TRUE(presenterAttached);
}

TEST_F(EntryTest, AFeatureCreatingAnActivityInItsInitGetsAConcreteLocale) {
  host_.answerMethod(kDeploymentMethodChannel, "deploymentFinished", toolkit::testing::HostReply::Success());
  // StartArgs holds a plain pointer to the deployment, so it is declared first and outlives the
  // start-up future.
  ProbeDeployment deployment;
  StartArgs args;
  args.messageInitializer = [](const std::string& tag) { return deployment::messages::initializeMessages(tag); };
  args.deployment = &deployment;
  args.viewFactories = viewFactoryRegistry();
  // Answers a fixed id, so an error during start-up makes no HTTP request.
  args.sendCrashReport = [](std::string, toolkit::AsyncError, std::string, toolkit::StackTrace) {
    return toolkit::MakeFuture(std::string("no report"));
  };
  auto started = start(std::move(args));
  for (int i = 0; i < 50 && !started.isCompleted(); ++i) binding_.pump(toolkit::Milliseconds(100));
  ASSERT_TRUE(started.isCompleted());
  ASSERT_TRUE(deployment.outcome->ran);
  // The error is dereferenced only when the expectation fails, which is just when it holds a
  // value.
  EXPECT_FALSE(deployment.outcome->error.has_value()) << *deployment.outcome->error;
  EXPECT_EQ(deployment.outcome->locale, ferrane::I18n::parseLocale(*ferrane::I18n::defaultLocale()->value()).toLanguageTag());
  // Two empty strings would pass the comparison above, so emptiness is ruled out separately.
  EXPECT_FALSE(deployment.outcome->locale.empty());
}

}  // namespace
}  // namespace dockui::shell::testing
