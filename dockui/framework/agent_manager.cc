/*
 * Moves the agents of one isolate between stopped, loaded and alive as requests ask. Loading runs
 * an agent's factory and registers the interfaces it returns on that agent's broker, starting
 * loads first if needed and then marks the agent alive, suspending changes only the mark, and
 * unloading drops the broker. The sets loaded_ and alive_ carry this state: an agent is in one of
 * them or, when stopped, in neither. RegisterIsolateAgentManager exports the manager itself on the
 * isolate's broker, so it is reached like the agents it manages.
 */
#include "dockui/framework/agent_manager.h"

#include "platform/toolkit/runtime/logging.h"

namespace ferrane {
namespace {

const toolkit::Logger& BrokerLogger() {
  static const toolkit::Logger& logger = toolkit::Logger::Get("core/broker");
  return logger;
}

}  // namespace

// Scans the entries in order, so the first of two equal ids wins. The pointer refers into entries_
// and is null for an unknown agent.
const InterfaceFactory* InterfaceFactories::find(const AgentId& agent) const {
  for (const auto& [id, factory] : entries_) {
    if (MessageEquals(id, agent)) return &factory;
  }
  return nullptr;
}

IsolateId MakeIsolateId(const std::string& id) {
  IsolateId out;
  out.set_id(id);
  out.set_language(LANG_VANTLE);
  return out;
}

void RegisterAgent(const std::shared_ptr<IsolateInternalBroker>& isolateBroker, const AgentId& agent,
                   const InterfaceFactory& factory, const IsolateId& isolateId) {
  ProviderId provider;
  *provider.mutable_agentid() = agent;
  *provider.mutable_isolateid() = isolateId;
  std::shared_ptr<BrokerImpl> broker = isolateBroker->getOrCreateBroker(provider);
  for (const AnnotatedInterface& annotated : factory(isolateBroker, isolateId)) {
    broker->registerAnnotatedInterface(annotated);
  }
}

// Nothing is loaded here: the libraries run each time the returned factory is called, which is why
// it owns copies of the id and the list. `agent` must be the id the factory is registered under,
// because RegisterAgent builds its provider from that id and the two have to match.
InterfaceFactory ChainAgentLibraries(AgentId agent, std::vector<LibraryExports> libraries) {
  return [agent = std::move(agent), libraries = std::move(libraries)](
             const std::shared_ptr<IsolateInternalBroker>& isolateBroker, const IsolateId& isolateId) {
    ProviderId provider;
    *provider.mutable_agentid() = agent;
    *provider.mutable_isolateid() = isolateId;
    std::shared_ptr<Broker> broker = isolateBroker->getOrCreateBroker(provider);
    std::vector<AnnotatedInterface> entries;
    for (const LibraryExports& library : libraries) {
      for (AnnotatedInterface& entry : library(broker)) entries.push_back(std::move(entry));
    }
    return entries;
  };
}

AgentId IsolateAgentManagerImpl::OwnAgentId() {
  AgentId id;
  id.set_id("agent:" + IsolateAgentManagerServiceClient::unqualifiedInterfaceId()->id());
  return id;
}

IsolateAgentManagerImpl::IsolateAgentManagerImpl(std::weak_ptr<IsolateInternalBroker> broker,
                                                 InterfaceFactories factories, IsolateId isolateId)
    : broker_(std::move(broker)), factories_(std::move(factories)), isolateId_(std::move(isolateId)) {
  // The manager counts itself as running, so a request to load or start it is logged and skipped
  // instead of being looked up in factories_.
  alive_.insert(OwnAgentId());
}

// The broker is held weakly, so it can be gone by the time a request arrives; callers get a strong
// reference or a StateError, never null.
std::shared_ptr<IsolateInternalBroker> IsolateAgentManagerImpl::broker() const {
  auto broker = broker_.lock();
  if (!broker) throw toolkit::StateError("The isolate broker of the agent manager is gone");
  return broker;
}

void IsolateAgentManagerImpl::load(const AgentId& agent) {
  const InterfaceFactory* factory = factories_.find(agent);
  if (factory == nullptr) {
    ThrowStatus(util::task::INVALID_ARGUMENT,
                "A request to start " + agent.id() +
                    " was received, but the agent does not exist, or does not have any registered interfaces.");
  }
  RegisterAgent(broker(), agent, *factory, isolateId_);
  // Recorded only after registration returned, so an agent whose factory throws is not taken for
  // loaded.
  loaded_.insert(agent);
}

toolkit::Future<void> IsolateAgentManagerImpl::loadAgent(CalleeContext&, Ref<AgentManagerRequest> request) {
  const AgentId& agent = request->agentid();
  bool alive = isAgentAlive(agent);
  if (alive || isAgentSuspended(agent)) {
    BrokerLogger().info("A request to load " + agent.id() + " was made but the agent is already " +
                        (alive ? "running" : "loaded") + ".");
    co_return;
  }
  load(agent);
}

toolkit::Future<void> IsolateAgentManagerImpl::startAgents(CalleeContext&, Ref<MultiAgentManagerRequest> request) {
  for (const AgentId& agent : request->agentids()) {
    if (isAgentAlive(agent)) {
      BrokerLogger().info("A request to start " + agent.id() + " was made but the agent is already running.");
      continue;
    }
    // A suspended agent still has its interfaces registered, so its factory must not run again. A
    // throw from load ends the loop: for A, an unknown id and C, A stays alive and C is not
    // reached.
    if (!isAgentSuspended(agent)) load(agent);
    loaded_.erase(agent);
    alive_.insert(agent);
  }
  co_return;
}

toolkit::Future<void> IsolateAgentManagerImpl::suspendAgent(CalleeContext&, Ref<AgentManagerRequest> request) {
  const AgentId& agent = request->agentid();
  if (isAgentAlive(agent)) {
    alive_.erase(agent);
    loaded_.insert(agent);
  } else {
    BrokerLogger().info("A request to suspend " + agent.id() + " was made but the agent is already " +
                        (isAgentSuspended(agent) ? "suspended" : "stopped") + ".");
  }
  co_return;
}

toolkit::Future<void> IsolateAgentManagerImpl::unloadAgents(CalleeContext&, Ref<MultiAgentManagerRequest> request) {
  for (const AgentId& agent : request->agentids()) {
    if (!isAgentAlive(agent) && !isAgentSuspended(agent)) {
      BrokerLogger().info("A request to unload " + agent.id() + " was made but the agent is not currently running.");
      continue;
    }
    alive_.erase(agent);
    loaded_.erase(agent);
    // With the broker dropped and both marks gone, the next load or start runs the factory afresh.
    broker()->dropBroker(agent);
  }
  co_return;
}

std::shared_ptr<IsolateAgentManagerImpl> RegisterIsolateAgentManager(
    const std::shared_ptr<LifetimeControlIsolateInternalBroker>& broker, InterfaceFactories factories,
    const std::string& isolateId) {
  IsolateId isolate = MakeIsolateId(isolateId);
  auto manager = std::make_shared<IsolateAgentManagerImpl>(broker, std::move(factories), isolate);
  ProviderId provider;
  *provider.mutable_agentid() = IsolateAgentManagerImpl::OwnAgentId();
  *provider.mutable_isolateid() = isolate;
  Handle handle;
  *handle.mutable_interfaceid() = *IsolateAgentManagerServiceClient::unqualifiedInterfaceId();
  *handle.mutable_providerid() = provider;
  broker->exportInterface(handle);
  // The registered callback captures a weak pointer so that the registration does not itself keep
  // the manager alive.
  std::weak_ptr<IsolateAgentManagerImpl> weak = manager;
  broker->getOrCreateBroker(provider)->registerAnnotatedInterface(AnnotatedInterface{
      &IsolateAgentManagerServiceDescriptor::instance(),
      [weak] { return toolkit::MakeFuture(std::shared_ptr<Interface>(weak.lock())); }, std::nullopt, false});
  broker->setLiveness(manager);
  return manager;
}

}  // namespace ferrane
