/*
 * Builds a deployment out of TestAgent descriptions and records what happens to it in a journal.
 * BuildManifest declares the interfaces of the agents, and getRegisteredInterfaceFactories
 * supplies matching implementations, so the two must agree on ids and qualifiers. The
 * implementations write to the journal of the TestDeployment through raw pointers, which means the
 * deployment has to outlive them. DeploymentTest resets the process-side state around each test
 * and fails a test that left uncaught errors behind.
 */
#include "dockui/framework/testing/deployment_fixture.h"

#include "testing/systest/tool.h"

namespace ferrane::testing {
namespace {

using deployment::DeploymentLifecycleEvent;
using deployment::DeploymentLifecycleListener;
using deployment::DeploymentLifecycleListenerClient;
using deployment::DeploymentLifecycleListenerDescriptor;

// Used for both the manifest entry and the implementation of a listener; the two would no longer
// match if one side used another text.
constexpr char kListenerQualifier[] = "<generated-qualifier-listener>";

// The entry is written before the delay, so the journal shows the order in which inits start, not
// the order in which they finish. The label is taken by value because the coroutine may still need
// it after it has been suspended.
toolkit::Future<void> RunInit(Journal* journal, std::string label, toolkit::Duration delay, bool fail) {
  journal->entries.push_back("INIT " + label);
  if (delay > toolkit::Duration::zero()) co_await toolkit::Delayed(delay);
  if (fail) throw StatusException::FromStatusCode(util::task::ABORTED, "init of " + label + " failed");
}

class RecordingListener final : public DeploymentLifecycleListener {
 public:
  RecordingListener(Journal* journal, std::string agent, bool fail)
      : journal_(journal), agent_(std::move(agent)), fail_(fail) {}
  toolkit::Future<void> onDeploymentLifecycleChange(CalleeContext&, Ref<DeploymentLifecycleEvent> event) override {
    // Recorded before the failure below, so a failing listener still leaves its entry. The suffix
    // shows up just for an event that arrives unfrozen, which lets a test detect that from the
    // journal text.
    journal_->entries.push_back("listener " + agent_ + " " +
                                deployment::DeploymentLifecycleState_Name(event->state()) + " " +
                                event->deploymentid() + (event.frozen() ? "" : " (not frozen)"));
    if (fail_) return toolkit::Future<void>::Failed(toolkit::StateError("listener " + agent_ + " failed"));
    return toolkit::MakeFuture();
  }

 private:
  Journal* journal_;
  std::string agent_;
  bool fail_;
};

RegisteredInterface Registered(const std::string& id, const std::optional<std::string>& qualifier, bool exported,
                               const std::optional<std::string>& collection) {
  RegisteredInterface out;
  *out.mutable_id() = *MakeInterfaceId(id, qualifier);
  out.set_isexported(exported);
  if (collection) out.mutable_collectionid()->set_id(*collection);
  return out;
}

template <class I>
ImplementationFactory Always(std::shared_ptr<I> implementation) {
  // The lambda shares ownership, so the implementation lives as long as the factory and repeated
  // calls hand out the same object.
  return [implementation] { return toolkit::MakeFuture(std::shared_ptr<Interface>(implementation)); };
}

}  // namespace

DeploymentManifest BuildManifest(const std::vector<TestAgent>& agents, const std::string& groupId,
                                 const std::vector<std::string>& hostInterfaces) {
  const std::string lifecycle = LifecycleCallbackClient::unqualifiedInterfaceId()->id();
  const std::string listener = DeploymentLifecycleListenerClient::unqualifiedInterfaceId()->id();
  DeploymentManifest manifest;
  manifest.set_id("deployment:test/" + groupId);
  AgentGroup* group = manifest.mutable_isolateallocation()->add_agentgroup();
  group->set_id(groupId);
  for (const std::string& id : hostInterfaces) manifest.mutable_hostmanifest()->add_exportedinterface()->set_id(id);
  for (const TestAgent& agent : agents) {
    AgentManifest* entry = manifest.add_agentmanifest();
    entry->mutable_id()->set_id(agent.id);
    // An agent that is not local still gets its manifest entry but is left out of the group.
    if (agent.local) group->add_agentid()->set_id(agent.id);
    for (const TestCallback& callback : agent.callbacks) {
      *entry->add_registeredinterfaces() = Registered(lifecycle, callback.qualifier, true, lifecycle);
    }
    // These are declared here although their implementations come from the agent's libraries,
    // through ChainAgentLibraries in the factory.
    for (const std::string& qualifier : agent.libraryCallbacks) {
      *entry->add_registeredinterfaces() = Registered(lifecycle, qualifier, true, lifecycle);
    }
    if (agent.echo) {
      *entry->add_registeredinterfaces() =
          Registered(ferrane_test::EchoClient::unqualifiedInterfaceId()->id(), std::nullopt, true, std::nullopt);
    }
    if (agent.listener) *entry->add_registeredinterfaces() = Registered(listener, kListenerQualifier, true, listener);
  }
  return manifest;
}

TestDeployment::TestDeployment(std::vector<TestAgent> agents, std::string groupId) : agents_(std::move(agents)) {
  // Reads the member, since the parameter has already been moved from.
  manifestBytes = BuildManifest(agents_, groupId).SerializeAsString();
}

void TestDeployment::useEmbeddedText(std::string base64Text) {
  embeddedText_ = std::move(base64Text);
  // Built from the member, not the parameter, so the source text stays with the deployment after
  // this call.
  embedded_ = std::make_unique<GzipBase64Bytes>(embeddedText_);
}

DeploymentManifest TestDeployment::readEmbeddedManifest() {
  // Counted before parsing, so a read that fails is included. Embedded text, once set, takes
  // precedence over manifestBytes.
  ++manifestReads;
  if (embedded_) return DeploymentManifestFromBuffer(embedded_->bytes());
  return DeploymentManifestFromBuffer(manifestBytes);
}

// The result follows the order of agents_, not of the wanted list. Wanted ids that match no agent
// are ignored, and an id listed twice still adds one factory per matching agent.
InterfaceFactories TestDeployment::getRegisteredInterfaceFactories(const std::vector<AgentId>& wanted) {
  InterfaceFactories out;
  for (const TestAgent& agent : agents_) {
    bool asked = false;
    for (const AgentId& id : wanted) asked = asked || id.id() == agent.id;
    if (!asked || !agent.hasFactory) continue;
    AgentId id;
    id.set_id(agent.id);
    // The agent is copied into the lambda while the deployment is captured by pointer, so the
    // factory must not run after the deployment is gone.
    out.add(id, [this, agent, id](const std::shared_ptr<IsolateInternalBroker>& isolateBroker,
                                  const IsolateId& isolateId) {
      // Thrown when the factory runs, not when it is registered, so collecting the factories still
      // succeeds.
      if (agent.failFactory) throw toolkit::StateError("the factory of " + agent.id + " failed");
      std::vector<AnnotatedInterface> interfaces;
      for (const TestCallback& callback : agent.callbacks) {
        // Agent "a" with qualifier "q" is labelled "a/q"; with an empty qualifier it is just "a".
        std::string label = agent.id + (callback.qualifier.empty() ? "" : "/" + callback.qualifier);
        Journal* journal = &this->journal;
        auto implementation = lifecycleCallback(
            [journal, label, callback] { return RunInit(journal, label, callback.initDelay, callback.failInit); },
            [journal, label] {
              journal->entries.push_back("DISPOSE " + label);
              return toolkit::MakeFuture();
            });
        interfaces.push_back(AnnotatedInterface{&LifecycleCallbackDescriptor::instance(), Always(implementation),
                                                callback.qualifier, true});
      }
      if (agent.echo) {
        interfaces.push_back(
            AnnotatedInterface{&ferrane_test::EchoDescriptor::instance(), Always(echo), std::nullopt, true});
      }
      if (agent.listener) {
        interfaces.push_back(AnnotatedInterface{
            &DeploymentLifecycleListenerDescriptor::instance(),
            Always(std::make_shared<RecordingListener>(&journal, agent.id, agent.failListener)), kListenerQualifier,
            true});
      }
      if (!agent.libraries.empty()) {
        // Library interfaces come after the agent's own and are created with the same broker and
        // isolate id.
        for (AnnotatedInterface& entry : ChainAgentLibraries(id, agent.libraries)(isolateBroker, isolateId)) {
          interfaces.push_back(std::move(entry));
        }
      }
      return interfaces;
    });
  }
  return out;
}

toolkit::Future<std::shared_ptr<InternalBroker>> TestDeployment::createCrossIsolateBroker(const std::string& isolateId) {
  toolkit::Future<std::shared_ptr<InternalBroker>> made = SkeinDeployment::createCrossIsolateBroker(isolateId);
  // The value is read at once without awaiting, so the base call has to return a future that is
  // already complete.
  transport = made.value();
  return made;
}

void DeploymentTest::SetUp() {
  isolate_.setUncaughtErrorHandler([this](const toolkit::AsyncError& e) { uncaught_.push_back(e.text()); });
  ClearManifestAccessor();
  logs_ = std::make_unique<toolkit::ScopedLogCapture>();
}

void DeploymentTest::TearDown() {
  logs_.reset();
  ClearManifestAccessor();
  IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnset();
  // Checked last, so the cleanup above is done even when the check fails. The message is evaluated
  // just on failure, which keeps front() away from an empty list.
  EXPECT_TRUE(uncaught_.empty()) << uncaught_.front();
}

// Lines have the form "<level> <message>". Needs the capture that SetUp creates, so it cannot be
// called after TearDown.
std::vector<std::string> DeploymentTest::logLines(const std::string& logger) const {
  std::vector<std::string> out;
  for (const toolkit::LogRecord& record : logs_->records()) {
    if (record.loggerName == logger) out.push_back(std::string(record.level.name) + " " + record.message);
  }
  return out;
}

std::string RunShell(const std::string& command, const std::string& input) {
  const systest::ToolResult r = systest::RunShell(command, input);
  // A non-fatal check: a failing command marks the test as failed, but its output is still
  // returned.
  EXPECT_TRUE(r.ok()) << "command failed: " << command << "\n" << r.err;
  return r.out;
}

}  // namespace ferrane::testing
