// dockui/framework/agent_manager.h
//
// Agents and how they are brought into a broker:
// - InterfaceFactory: what the generated deployment supplies per agent: given an
//   isolate broker and the isolate's id, the agent's annotated interfaces.
// - InterfaceFactories: agent id to factory, in the generated table's order.
// - RegisterAgent(): registers one agent's interfaces with its provider broker.
// - IsolateAgentManagerImpl: the service "ferrane.IsolateAgentManagerService" of
//   a deployment started with lifetime control. It loads, starts, suspends and
//   unloads agents one by one, and tells the isolate broker which agents may
//   take calls:
//
//     state    set      calls taken                       Load     Start    Suspend  Unload
//     stopped  neither  none                              loaded   alive    (logs)   (logs)
//     loaded   loaded   only with an agent lifecycle ctx  (logs)   alive    (logs)   stopped
//     alive    alive    all                               (logs)   (logs)   loaded   stopped
//
//   Requests in the wrong state are logged at INFO on "core/broker" and succeed.
#pragma once

#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dockui/framework/broker.h"
#include "ferrane/agent_manager.ferrane.h"

namespace ferrane {

using InterfaceFactory = std::function<std::vector<AnnotatedInterface>(
    const std::shared_ptr<IsolateInternalBroker>& isolateBroker, const IsolateId& isolateId)>;

class InterfaceFactories {
 public:
  void add(AgentId agent, InterfaceFactory factory) { entries_.emplace_back(std::move(agent), std::move(factory)); }
  // The factory of `agent`, or null.
  const InterfaceFactory* find(const AgentId& agent) const;
  const std::vector<std::pair<AgentId, InterfaceFactory>>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }

 private:
  std::vector<std::pair<AgentId, InterfaceFactory>> entries_;
};

// For a list of agents, their factories (agents without one have no entry).
using InterfaceFactoriesFunction = std::function<InterfaceFactories(const std::vector<AgentId>& agents)>;

// One generated library of an agent: its entries for a provider broker (its
// getRegisteredInterfaceFactories over a new agent-scope injector for that
// broker, which the generated exportInterfaces does).
using LibraryExports = std::function<std::vector<AnnotatedInterface>(const std::shared_ptr<Broker>& providerBroker)>;

// ChainAgentLibraries()
//
// The InterfaceFactory of an agent made of several generated libraries: it
// takes (creating it) the provider broker {agent, isolateId} from the isolate
// broker and returns the libraries' entries in the given order.
InterfaceFactory ChainAgentLibraries(AgentId agent, std::vector<LibraryExports> libraries);

// RegisterAgent()
//
// Gets (creating it) the provider broker {agent, isolateId} of `isolateBroker`,
// calls `factory` with `isolateBroker` and `isolateId`, and registers each
// annotated interface it returns there, in order. A failing factory or
// registration throws; what was registered before stays registered.
void RegisterAgent(const std::shared_ptr<IsolateInternalBroker>& isolateBroker, const AgentId& agent,
                   const InterfaceFactory& factory, const IsolateId& isolateId);

class IsolateAgentManagerImpl final : public IsolateAgentManagerService, public AgentLiveness {
 public:
  // "agent:ferrane.IsolateAgentManagerService".
  static AgentId OwnAgentId();

  IsolateAgentManagerImpl(std::weak_ptr<IsolateInternalBroker> broker, InterfaceFactories factories,
                          IsolateId isolateId);

  bool isAgentAlive(const AgentId& agent) const override { return alive_.count(agent) != 0; }
  bool isAgentSuspended(const AgentId& agent) const override { return loaded_.count(agent) != 0; }

  toolkit::Future<void> loadAgent(CalleeContext& context, Ref<AgentManagerRequest> request) override;
  toolkit::Future<void> startAgents(CalleeContext& context, Ref<MultiAgentManagerRequest> request) override;
  toolkit::Future<void> suspendAgent(CalleeContext& context, Ref<AgentManagerRequest> request) override;
  toolkit::Future<void> unloadAgents(CalleeContext& context, Ref<MultiAgentManagerRequest> request) override;

 private:
  void load(const AgentId& agent);
  std::shared_ptr<IsolateInternalBroker> broker() const;

  std::weak_ptr<IsolateInternalBroker> broker_;
  InterfaceFactories factories_;
  IsolateId isolateId_;
  std::unordered_set<AgentId, IdHash, IdEqual> loaded_;
  std::unordered_set<AgentId, IdHash, IdEqual> alive_;
};

// RegisterIsolateAgentManager()
//
// Makes the agent manager of `broker` for the isolate `isolateId`: exports
// "ferrane.IsolateAgentManagerService" under the manager's own provider (with
// the isolate's IsolateId), registers the service there (not exported a second
// time) and installs the manager as the broker's judge of agent liveness.
std::shared_ptr<IsolateAgentManagerImpl> RegisterIsolateAgentManager(
    const std::shared_ptr<LifetimeControlIsolateInternalBroker>& broker, InterfaceFactories factories,
    const std::string& isolateId);

// The IsolateId of an isolate of this app ({id, LANG_VANTLE}).
IsolateId MakeIsolateId(const std::string& id);

}  // namespace ferrane
