/*
 * Starts an isolate's environment from the deployment manifest and announces its lifecycle.
 * ferraneMain() leads through createEnvironment(), which checks the options and makes the
 * cross-isolate broker, to configureEnvironment(), which builds the isolate broker, exports the
 * interfaces and starts the agents. The options select a plain, a lifetime-controlled or a scoped
 * setup, and they decide who starts the agents. Where lifecycle handlers are called, INITIALIZING
 * and RUNNING surround the init calls, and DISPOSING and STOPPING surround the dispose calls.
 */
#include "dockui/framework/deployment.h"

#include "dockui/framework/cross_isolate_broker.h"
#include "dockui/framework/lifecycle.h"
#include "ferrane/sidechannel.pb.h"
#include "platform/toolkit/runtime/logging.h"

namespace ferrane {

using deployment::DeploymentLifecycleEvent;
using deployment::DeploymentLifecycleListenerClient;
using deployment::DeploymentLifecycleState;

namespace {

constexpr char kDefaultIsolate[] = "default-isolate";

const toolkit::Logger& DeploymentLogger() {
  static const toolkit::Logger& logger = toolkit::Logger::Get("deployment");
  return logger;
}

// STARTING is left out: it is announced before an environment exists through which listeners could
// be found.
bool IsNotified(DeploymentLifecycleState state) {
  return state == deployment::INITIALIZING || state == deployment::RUNNING || state == deployment::DISPOSING ||
         state == deployment::STOPPING;
}

LifecycleEvent Event(LifecycleEvent::Event event) {
  LifecycleEvent out;
  out.set_event(event);
  return out;
}

}  // namespace

ProtoExtensionRegistry::ProtoExtensionRegistry() {
  add(PortableTraceContext::descriptor()->file()->FindExtensionByName("extension_456025569"));
}

// One registry for the whole process, built on first use. Each deployment configured in it adds
// its extensions to the same object.
ProtoExtensionRegistry& ferraneProtoExtensionRegistry() {
  static ProtoExtensionRegistry registry;
  return registry;
}

// ---- Start-up ------------------------------------------------------------------

toolkit::Future<std::shared_ptr<RootEnvironment>> Deployment::ferraneMain(FerraneMainOptions options) {
  if (!options.isolateId) options.isolateId = kDefaultIsolate;
  co_return co_await createEnvironment(std::move(options));
}

// Needs options.isolateId to be set, as ferraneMain() makes sure. The manifest accessor installed
// here captures this, so the deployment must outlive its use.
toolkit::Future<std::shared_ptr<RootEnvironment>> Deployment::createEnvironment(FerraneMainOptions options) {
  // Both checks come before anything is created, so a refused combination leaves no accessor and
  // no broker behind.
  if (options.enableLifetimeControl && options.callLifecycleHandlers) {
    throw toolkit::ArgumentError(
        "Lifetime control should not be used alongside calling lifecycle handlers during environment setup.",
        "callLifecycleHandlers", "true");
  }
  if (options.enableLifetimeControl && options.enableScopes) {
    throw toolkit::ArgumentError("Lifetime control is not compatible with hierarchical Ferrane Environments",
                                 "enableScopes");
  }
  // A second deployment in the same process keeps the first one's accessor.
  if (!HasManifestAccessor()) SetManifestAccessor([this] { return manifest(); });
  std::shared_ptr<InternalBroker> crossIsolateBroker = co_await createCrossIsolateBroker(*options.isolateId);
  co_return co_await configureEnvironment(std::move(crossIsolateBroker), std::move(options));
}

toolkit::Future<std::shared_ptr<RootEnvironment>> Deployment::configureEnvironment(
    std::shared_ptr<InternalBroker> crossIsolateBroker, FerraneMainOptions options) {
  const std::string isolateName = options.isolateId.value_or(kDefaultIsolate);
  const IsolateId isolateId = MakeIsolateId(isolateName);
  // No environment exists yet, so this only logs the state, whatever callLifecycleHandlers says.
  co_await notifyState(deployment::STARTING, options.callLifecycleHandlers, nullptr);

  for (const auto* extension : getProtoExtensionDependencies()) ferraneProtoExtensionRegistry().add(extension);

  // Must come before the isolate broker is created below, so that the id is free by then. The
  // given root id is used only with scopes on; otherwise it is the default RootEnvironmentId().
  if (options.callLifecycleHandlers) {
    IsolateInternalBroker::FrameworkOnlyInternalIsolateBrokerUnsetId(
        options.enableScopes && options.rootEnvironmentId ? *options.rootEnvironmentId : RootEnvironmentId());
  }

  // A local copy that has to stay alive, since group points into it. The first agent group whose
  // id equals the isolate name is used; an isolate without a group cannot start.
  DeploymentManifest manifest = this->manifest();
  const AgentGroup* group = nullptr;
  for (const AgentGroup& candidate : manifest.isolateallocation().agentgroup()) {
    if (candidate.id() == isolateName) {
      group = &candidate;
      break;
    }
  }
  if (group == nullptr) throw toolkit::ArgumentError::NotNull("Missing allocation for isolate: " + isolateName);
  const std::vector<AgentId> localAgents(group->agentid().begin(), group->agentid().end());
  // Lets the export loop below tell local agents from remote ones by id without searching the list
  // for each agent.
  std::unordered_set<std::string> localNames;
  for (const AgentId& agent : localAgents) localNames.insert(agent.id());

  std::shared_ptr<IsolateInternalBroker> isolateBroker;
  // The lifetime-controlled broker receives the agent factories at once, which is why the
  // registration step further down is skipped for it.
  if (options.enableLifetimeControl) {
    isolateBroker = createIsolateLocalBrokerWithLifetime(crossIsolateBroker,
                                                         getRegisteredInterfaceFactories(localAgents), isolateName);
  } else if (!options.enableScopes) {
    isolateBroker = createIsolateLocalBroker(crossIsolateBroker);
  } else {
    // Checked before the id is dereferenced here, and again relied on when the scoped root
    // environment is built.
    if (!options.rootEnvironmentId) throw toolkit::NullValueError("enableScopes needs a rootEnvironmentId");
    isolateBroker = createScopedIsolateLocalBroker(crossIsolateBroker, *options.rootEnvironmentId);
  }

  // Host interfaces: handles without provider, so that calls leave the isolate.
  std::vector<InterfaceId> hostInterfaces;
  if (!options.enableScopes) {
    hostInterfaces.assign(manifest.hostmanifest().exportedinterface().begin(),
                          manifest.hostmanifest().exportedinterface().end());
  } else {
    // An absent list is an error, but an empty one is accepted and simply exports no host
    // interfaces.
    if (!options.rootScopedPlatformServices) {
      throw toolkit::NullValueError("enableScopes needs rootScopedPlatformServices");
    }
    hostInterfaces = *options.rootScopedPlatformServices;
  }
  for (const InterfaceId& id : hostInterfaces) {
    Handle handle;
    *handle.mutable_interfaceid() = id;
    isolateBroker->exportInterface(handle);
  }

  // The isolate gets a provider identity of its own, such as "isolate:default-isolate", so that
  // the root environment has a broker to make calls with although it is no agent.
  ProviderId self;
  self.mutable_agentid()->set_id("isolate:" + isolateName);
  *self.mutable_isolateid() = isolateId;
  std::shared_ptr<Broker> providerBroker = isolateBroker->getOrCreateBroker(self);

  std::shared_ptr<RootEnvironment> root;
  if (options.callLifecycleHandlers) {
    // The dispose callback captures this, so the deployment has to outlive the root environment
    // that may call it.
    root = RootEnvironment::frameworkOnlyDoNotUseOrElse(
        providerBroker, isolateBroker->buildResolver(),
        [this](std::shared_ptr<RootEnvironment> environment) { return disposeEnvironment(std::move(environment)); });
  } else if (!options.enableScopes) {
    root = RootEnvironment::frameworkOnlyDoNotUseOrElse(providerBroker, isolateBroker->buildResolver(), nullptr);
  } else {
    root = RootEnvironment::withScopesFrameworkOnlyDoNotUseOrElse(
        providerBroker, isolateBroker->buildResolver(), *options.rootEnvironmentId, isolateId,
        [this](const std::vector<AgentId>& agents) { return getRegisteredInterfaceFactories(agents); },
        localAgents);
  }

  // The callback is awaited before agent interfaces are exported and agents are registered. The
  // environment it gets is requested without a dispose callback.
  if (options.embedderCallback) {
    co_await options.embedderCallback(
        RootEnvironment::frameworkOnlyDoNotUseOrElse(providerBroker, isolateBroker->buildResolver(), nullptr));
  }

  // Goes through the agents of the whole manifest, not just this isolate's. The flag passed along
  // says whether an agent is local, so interfaces of agents elsewhere are exported too.
  for (const AgentManifest& agent : manifest.agentmanifest()) {
    ExportAgentInterfaces(*isolateBroker, agent, localNames.count(agent.id().id()) != 0, isolateId,
                          options.rootEnvironmentId);
  }

  // With hierarchical environments the root starts no agents of its own: each
  // child environment starts its agents when the environment manager creates it.
  if (options.enableScopes) co_return root;

  if (!options.enableLifetimeControl) {
    InterfaceFactories factories = getRegisteredInterfaceFactories(localAgents);
    for (const auto& [agent, factory] : factories.entries()) RegisterAgent(isolateBroker, agent, factory, isolateId);
  }

  // Comes last because the init handlers are called through the broker, where the local agents
  // have to be registered by then. testOnlySkipInit leaves out the INITIALIZING and RUNNING
  // announcements as well as the handlers.
  if (options.callLifecycleHandlers && !options.testOnlySkipInit) co_await initializeEnvironment(root);
  co_return root;
}

std::shared_ptr<IsolateInternalBroker> Deployment::createIsolateLocalBroker(
    std::shared_ptr<InternalBroker> crossIsolateBroker) {
  return IsolateInternalBroker::Create(std::move(crossIsolateBroker));
}

std::shared_ptr<IsolateInternalBroker> Deployment::createScopedIsolateLocalBroker(
    std::shared_ptr<InternalBroker> crossIsolateBroker, const EnvironmentId& rootEnvironmentId) {
  return ScopedIsolateInternalBroker::Create(std::move(crossIsolateBroker), rootEnvironmentId);
}

// Create() may hand back a broker that already has a manager; the factories given here are then
// not used.
std::shared_ptr<IsolateInternalBroker> Deployment::createIsolateLocalBrokerWithLifetime(
    std::shared_ptr<InternalBroker> crossIsolateBroker, InterfaceFactories factories, const std::string& isolateId) {
  auto broker = LifetimeControlIsolateInternalBroker::Create(std::move(crossIsolateBroker));
  // A broker that was already registered keeps its manager.
  if (!broker->liveness()) RegisterIsolateAgentManager(broker, std::move(factories), isolateId);
  return broker;
}

// ---- Lifecycle -------------------------------------------------------------------

toolkit::Future<void> Deployment::initializeEnvironment(std::shared_ptr<RootEnvironment> environment) {
  return runLifecycle(std::move(environment), deployment::INITIALIZING, LifecycleEvent::INIT, deployment::RUNNING);
}

toolkit::Future<void> Deployment::disposeEnvironment(std::shared_ptr<RootEnvironment> environment) {
  return runLifecycle(std::move(environment), deployment::DISPOSING, LifecycleEvent::DISPOSE, deployment::STOPPING);
}

// The three steps run strictly one after another, and an exception in one ends the sequence: if
// the handler step throws during start-up, RUNNING is never announced. The environment must not be
// null, as its broker is used for the calls.
toolkit::Future<void> Deployment::runLifecycle(std::shared_ptr<RootEnvironment> environment,
                                               DeploymentLifecycleState before, LifecycleEvent::Event event,
                                               DeploymentLifecycleState after) {
  co_await notifyState(before, true, environment);
  co_await callLifecycleHandlers(
      environment->broker(), manifest(),
      [event](const LifecycleCallbackClient& client) {
        return event == LifecycleEvent::INIT ? client.init() : client.dispose();
      },
      Event(event));
  co_await notifyState(after, true, environment);
}

// The state is logged in any case. Listeners are called only if notify is set, the state is one
// that IsNotified() accepts and there is an environment to resolve them in.
toolkit::Future<void> Deployment::notifyState(DeploymentLifecycleState state, bool notify,
                                              std::shared_ptr<RootEnvironment> environment) {
  // The manifest is read anew for every announcement; its id names the deployment.
  const std::string deploymentId = manifest().id();
  DeploymentLogger().info("Id: " + deploymentId + ", State: " + deployment::DeploymentLifecycleState_Name(state));
  if (!notify || !IsNotified(state) || !environment) co_return;

  const InterfaceId& listenerId = *DeploymentLifecycleListenerClient::unqualifiedInterfaceId();
  std::vector<Handle> listeners;
  // Listeners may be exported as a single interface, as a set, or not at all. Each lookup throws
  // when it finds no export, so the two are caught separately and one missing form does not hide
  // the other. Nothing removes duplicates: a handle found both ways is called twice.
  try {
    listeners.push_back(environment->resolver().resolveExportedInterface(listenerId));
  } catch (const UnresolvedExportedInterfaceException&) {
  }
  try {
    for (const Handle& handle : environment->resolver().resolveExportedInterfaceSet(listenerId)) {
      listeners.push_back(handle);
    }
  } catch (const UnresolvedExportedInterfaceSetException&) {
  }

  DeploymentLifecycleEvent event;
  event.set_state(state);
  event.set_deploymentid(deploymentId);
  // Frozen once and shared by the calls, so that no listener gets a copy it could change.
  Ref<DeploymentLifecycleEvent> frozen = Ref<DeploymentLifecycleEvent>::Frozen(std::move(event));

  DeploymentLogger().info("Notifying " + std::to_string(listeners.size()) + " state listeners.");
  // The calls are all started before the first is waited for, so a slow listener does not delay
  // the start of the next. runLifecycle() moves on only when this wait is over.
  std::vector<toolkit::Future<Ref<google::protobuf::Empty>>> calls;
  for (const Handle& handle : listeners) {
    calls.push_back(DeploymentLifecycleListenerClient::fromHandleFrameworkInternalOnlyDoNotUseOrElse(
                        environment->broker(), handle)
                        .onDeploymentLifecycleChange(frozen));
  }
  co_await toolkit::WaitAll(std::move(calls));
}

// The isolate name plays no part: the channel name is fixed and the messenger is the default one.
// The broker installs its handler on construction, so host calls are accepted from here on, before
// configureEnvironment() runs.
toolkit::Future<std::shared_ptr<InternalBroker>> SkeinDeployment::createCrossIsolateBroker(const std::string&) {
  return toolkit::MakeFuture(std::shared_ptr<InternalBroker>(std::make_shared<SkeinCrossIsolateBroker>()));
}

}  // namespace ferrane
